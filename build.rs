//! Compiles the C++ core into `libquorvel_core.a` and links it into the macro.
//!
//! No crates: the package must build offline with only a Rust toolchain and a
//! C++17 compiler. The core's sources are found, not listed: the `.cpp` files
//! under `src/core`, the same files `CMake` globs, so the two builds cannot
//! drift apart (of these, build.rs compiles the ones the macro reaches).
//!
//! Compile strategy (the core is built once per clean build, and the macro
//! runs on every build of the user's crate, so both costs count):
//! - Unity builds. Every source is `#include`d into a few generated
//!   translation units, so the standard headers are parsed once per unit
//!   instead of once per source. With `NUM_JOBS` = 1 there is one unit; with
//!   more jobs the sources are dealt into up to `NUM_JOBS` units of similar
//!   compile cost (never more than `MAX_UNITS`: each unit parses the headers
//!   again).
//! - Optimisation. Cargo builds proc macros at opt-level 0 in both the dev
//!   and the release profile, but an unoptimised core expands about five
//!   times slower than one built with `-Og`. At opt-level 0 the level follows
//!   the parallelism: with `OPTIMISE_JOBS` jobs or more, `-Og` spread over as
//!   many units costs about the wall time of an unoptimised build; with fewer
//!   jobs the core is built at `-O0`, where compile time is all that counts
//!   (`-O2` would take twice as long as `-Og` for a further third of speed).
//!   An opt-level set by the user (`[profile.*.build-override]`) is honoured
//!   as it is.
//! - Only what the macro can reach. A source with a header of its own
//!   (`x.cpp` beside `x.h`) is built only when a built source includes that
//!   header; sources without one (the C entry, the parser's parts) always
//!   are. What this leaves out (the lexer, its Unicode tables, the tree dump)
//!   serves the tests and tools, which CMake builds from every source.
//! - Compiler. `CXX` when set. Otherwise at `-O0` clang++ when it is there
//!   (it compiles unoptimised code fastest), and for optimised code the
//!   first of `c++`, `g++`, `clang++` (g++ optimises faster than clang++).
//!
//! The script itself is written plainly (loops, no threads, few closures):
//! cargo compiles it unoptimised before anything else can start, so its own
//! compile time is part of every clean build.

use std::env;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};
use std::time::SystemTime;

const CORE_DIR: &str = "src/core";
const LIB_NAME: &str = "quorvel_core";
/// The source of the one C entry, where the macro's code starts.
const ENTRY_SOURCE: &str = "ffi/c_entry.cpp";

/// Set to `1` at build time, compiles the core's fault-injection hook in
/// (tests/injected_failure.rs); normal builds never contain it.
const FAULT_INJECTION_ENV: &str = "QUORVEL_FAULT_INJECTION";

/// Flags every core object is built with (the optimisation level comes from
/// `opt_flag`). Exceptions stay enabled: the core uses std containers, and
/// the C entry turns `bad_alloc` into an error.
const BASE_FLAGS: [&str; 5] = [
    "-std=c++17",
    "-fPIC",
    "-fvisibility=hidden",
    "-ffunction-sections",
    "-fdata-sections",
];

/// The most translation units the core is split into: past this the headers
/// parsed again by every unit cost more than the parallelism saves.
const MAX_UNITS: usize = 16;

/// From this many jobs on, an opt-level-0 build compiles the core at `-Og`.
const OPTIMISE_JOBS: usize = 8;

/// A program plus the arguments that came with it in the environment
/// (`CXX="ccache g++"` is a program and one argument).
struct Tool {
    program: String,
    args: Vec<String>,
}

/// One generated translation unit: the sources it includes, its own file
/// and the object it compiles to.
struct Unit {
    members: Vec<PathBuf>,
    weight: u64,
    source: PathBuf,
    object: PathBuf,
}

/// A compile of one unit in progress, its diagnostics going to a file.
struct Running {
    unit: usize,
    child: Child,
    log: PathBuf,
}

fn main() {
    let root = PathBuf::from(env_or_fail("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env_or_fail("OUT_DIR"));
    let target = env_or_fail("TARGET");
    if target.contains("msvc") {
        fail("quorvel's core needs a GCC-compatible C++ compiler; MSVC targets are not supported");
    }

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    collect_files(&root.join(CORE_DIR), &mut sources, &mut headers);
    if sources.is_empty() {
        fail("no C++ sources under src/core");
    }
    emit_rerun_lines(&target, &sources, &headers);
    let sources = reachable_sources(&root.join(CORE_DIR), &sources);

    let jobs = job_count();
    let opt = opt_flag(jobs);
    let cxx = find_compiler(&target, opt);
    let flags = compile_flags(&root, &target, opt);
    let units = plan_units(&out_dir, &sources, jobs.clamp(1, MAX_UNITS));

    let command_line = describe_command(&cxx, &flags);
    let stamp = out_dir.join("quorvel_core.cmd");
    let flags_changed = fs::read_to_string(&stamp).unwrap_or_default() != command_line;
    let newest_header = newest_mtime(&headers);
    let mut stale = Vec::new();
    for (i, unit) in units.iter().enumerate() {
        write_unit_source(unit);
        if flags_changed || object_is_stale(unit, newest_header) {
            stale.push(i);
        }
    }

    compile_in_parallel(&cxx, &flags, &units, &stale, jobs);
    write_or_fail(&stamp, &command_line);

    let archive = out_dir.join(format!("lib{LIB_NAME}.a"));
    if !stale.is_empty() || !archive.exists() {
        create_archive(&target, &archive, &units);
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    if let Some(runtime) = cxx_runtime(&target) {
        println!("cargo:rustc-link-lib={runtime}");
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: quorvel build: {message}");
    std::process::exit(1);
}

fn env_or_fail(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => fail(&format!("cargo did not set {name}")),
    }
}

/// `NAME_<target>` in both spellings (with `-` and with `_`), then `NAME`, as
/// the usual C build tools look them up.
fn target_env_names(name: &str, target: &str) -> [String; 3] {
    [
        format!("{name}_{target}"),
        format!("{name}_{}", target.replace('-', "_")),
        name.to_string(),
    ]
}

/// The value of the first of `names` that is set and not blank.
fn first_env(names: &[String]) -> Option<String> {
    for name in names {
        if let Ok(value) = env::var(name) {
            if !value.trim().is_empty() {
                return Some(value);
            }
        }
    }
    None
}

fn emit_rerun_lines(target: &str, sources: &[PathBuf], headers: &[PathBuf]) {
    println!("cargo:rerun-if-changed=build.rs");
    // The directory itself too, so that adding a source or header is noticed.
    println!("cargo:rerun-if-changed={CORE_DIR}");
    for file in sources.iter().chain(headers) {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    for var in ["CXX", "CXXFLAGS", "AR"] {
        for name in target_env_names(var, target) {
            println!("cargo:rerun-if-env-changed={name}");
        }
    }
    println!("cargo:rerun-if-env-changed=CXXSTDLIB");
    println!("cargo:rerun-if-env-changed={FAULT_INJECTION_ENV}");
}

/// The C++ sources and every other file below `dir` (walked with an explicit
/// stack), each list sorted.
fn collect_files(dir: &Path, sources: &mut Vec<PathBuf>, others: &mut Vec<PathBuf>) {
    let mut pending = vec![dir.to_path_buf()];
    while let Some(current) = pending.pop() {
        let entries = match fs::read_dir(&current) {
            Ok(entries) => entries,
            Err(e) => fail(&format!("cannot read {}: {e}", current.display())),
        };
        for entry in entries.flatten() {
            let path = entry.path();
            if path.is_dir() {
                pending.push(path);
            } else if path.extension().is_some_and(|e| e == "cpp" || e == "cc") {
                sources.push(path);
            } else {
                others.push(path);
            }
        }
    }
    sources.sort();
    others.sort();
}

/// The files a source or header includes with `#include "..."`, resolved
/// against the core's directory (the include path), then the file's own.
fn quoted_includes(core: &Path, file: &Path) -> Vec<PathBuf> {
    let text = fs::read_to_string(file).unwrap_or_default();
    let mut found = Vec::new();
    for line in text.lines() {
        let Some(rest) = line.trim_start().strip_prefix("#include \"") else {
            continue;
        };
        let Some(end) = rest.find('"') else { continue };
        let name = &rest[..end];
        let in_core = core.join(name);
        if in_core.is_file() {
            found.push(in_core);
        } else if let Some(dir) = file.parent() {
            if dir.join(name).is_file() {
                found.push(dir.join(name));
            }
        }
    }
    found
}

/// The sources to build: see "Only what the macro can reach" above.
fn reachable_sources(core: &Path, sources: &[PathBuf]) -> Vec<PathBuf> {
    let mut built = vec![false; sources.len()];
    let mut headers_of = Vec::new();
    let mut pending = Vec::new();
    for (i, source) in sources.iter().enumerate() {
        let header = source.with_extension("h");
        if header.is_file() && *source != core.join(ENTRY_SOURCE) {
            headers_of.push(Some(header));
        } else {
            headers_of.push(None);
            built[i] = true;
            pending.push(source.clone());
        }
    }
    let mut seen: Vec<PathBuf> = Vec::new();
    while let Some(file) = pending.pop() {
        for included in quoted_includes(core, &file) {
            if seen.contains(&included) {
                continue;
            }
            for i in 0..sources.len() {
                if !built[i] && headers_of[i].as_ref() == Some(&included) {
                    built[i] = true;
                    pending.push(sources[i].clone());
                }
            }
            seen.push(included.clone());
            pending.push(included);
        }
    }
    let mut out = Vec::new();
    for i in 0..sources.len() {
        if built[i] {
            out.push(sources[i].clone());
        }
    }
    out
}

fn split_tool(value: &str) -> Tool {
    let mut words = value.split_whitespace();
    let program = words.next().unwrap_or_default().to_string();
    let mut args = Vec::new();
    for word in words {
        args.push(word.to_string());
    }
    Tool { program, args }
}

fn runs(tool: &Tool) -> bool {
    let status = Command::new(&tool.program)
        .args(&tool.args)
        .arg("--version")
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status();
    matches!(status, Ok(s) if s.success())
}

/// `CXX_<target>` / `CXX` when set. Otherwise, for `-O0`, clang++ when it
/// runs (its unoptimised builds are the fastest); else the first of `c++`,
/// `g++`, `clang++` that runs.
fn find_compiler(target: &str, opt: &str) -> Tool {
    if let Some(value) = first_env(&target_env_names("CXX", target)) {
        let tool = split_tool(&value);
        if !runs(&tool) {
            fail(&format!("the C++ compiler `{value}` from CXX does not run"));
        }
        return tool;
    }
    let order = if opt == "-O0" {
        ["clang++", "c++", "g++"]
    } else {
        ["c++", "g++", "clang++"]
    };
    for name in order {
        let tool = split_tool(name);
        if runs(&tool) {
            return tool;
        }
    }
    fail("no C++17 compiler found: install g++ or clang++, or set CXX")
}

fn job_count() -> usize {
    if let Some(n) = env::var("NUM_JOBS").ok().and_then(|v| v.parse::<usize>().ok()) {
        if n > 0 {
            return n;
        }
    }
    std::thread::available_parallelism().map_or(1, std::num::NonZero::get)
}

/// The optimisation flag for a build with `jobs` jobs (see the strategy at
/// the top of this file).
fn opt_flag(jobs: usize) -> &'static str {
    match env::var("OPT_LEVEL").as_deref() {
        Ok("1") => "-O1",
        Ok("2" | "3") => "-O2",
        Ok("s" | "z") => "-Os",
        _ if jobs >= OPTIMISE_JOBS => "-Og",
        _ => "-O0",
    }
}

fn compile_flags(root: &Path, target: &str, opt: &str) -> Vec<String> {
    let mut flags = Vec::new();
    for flag in BASE_FLAGS {
        flags.push(flag.to_string());
    }
    flags.push(opt.to_string());
    flags.push("-I".to_string());
    flags.push(root.join(CORE_DIR).display().to_string());
    // Test builds only: the core's fault-injection hook (src/core/entry.cpp).
    if env::var(FAULT_INJECTION_ENV).is_ok_and(|v| v == "1") {
        flags.push("-DQUORVEL_FAULT_INJECTION".to_string());
    }
    // The user's flags come last so that they can override ours (`-O0 -g`).
    let names = target_env_names("CXXFLAGS", target);
    for name in names.iter().rev() {
        if let Ok(value) = env::var(name) {
            for word in value.split_whitespace() {
                flags.push(word.to_string());
            }
        }
    }
    flags
}

/// A rough compile cost of one source: its `(` count (calls, conditions and
/// declarations, where tables of data have few) plus a fixed share for the
/// file itself.
fn compile_weight(path: &Path) -> u64 {
    let text = fs::read(path).unwrap_or_default();
    let mut parens = 0;
    for byte in text {
        if byte == b'(' {
            parens += 1;
        }
    }
    parens + 20
}

/// Deals the sources into `count` units of similar compile cost: the
/// heaviest source first, each to the unit with the least so far. Members of
/// a unit keep the order of their paths.
fn plan_units(out_dir: &Path, sources: &[PathBuf], count: usize) -> Vec<Unit> {
    let mut weighted: Vec<(u64, &PathBuf)> = Vec::new();
    for source in sources {
        weighted.push((compile_weight(source), source));
    }
    // Heaviest first; equal weights in path order.
    weighted.sort_by(|a, b| b.0.cmp(&a.0).then(a.1.cmp(b.1)));
    let dir = out_dir.join("unity");
    let mut units = Vec::new();
    for i in 0..count.min(sources.len()) {
        units.push(Unit {
            members: Vec::new(),
            weight: 0,
            source: dir.join(format!("core_{i}.cpp")),
            object: dir.join(format!("core_{i}.o")),
        });
    }
    for (weight, source) in weighted {
        let mut lightest = 0;
        for i in 1..units.len() {
            if units[i].weight < units[lightest].weight {
                lightest = i;
            }
        }
        units[lightest].weight += weight;
        units[lightest].members.push(source.clone());
    }
    for unit in &mut units {
        unit.members.sort();
    }
    units
}

/// The unit's text: one `#include` per member source.
fn unit_text(unit: &Unit) -> String {
    let mut text = String::from("// Generated by quorvel's build.rs: one translation unit of the core.\n");
    for member in &unit.members {
        text.push_str(&format!("#include \"{}\"\n", member.display()));
    }
    text
}

/// Writes the unit's source unless it already holds the same text, so that
/// an unchanged unit keeps its time stamp and its object stays up to date.
fn write_unit_source(unit: &Unit) {
    let text = unit_text(unit);
    if fs::read_to_string(&unit.source).unwrap_or_default() == text {
        return;
    }
    if let Some(dir) = unit.source.parent() {
        if let Err(e) = fs::create_dir_all(dir) {
            fail(&format!("cannot create {}: {e}", dir.display()));
        }
    }
    write_or_fail(&unit.source, &text);
}

fn describe_command(cxx: &Tool, flags: &[String]) -> String {
    let mut words = vec![cxx.program.clone()];
    words.extend_from_slice(&cxx.args);
    words.extend_from_slice(flags);
    words.join("\n")
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

fn newest_mtime(paths: &[PathBuf]) -> Option<SystemTime> {
    let mut newest = None;
    for path in paths {
        let time = mtime(path);
        if time > newest {
            newest = time;
        }
    }
    newest
}

/// An object is up to date when it is newer than its unit, than every
/// source the unit includes and than every header of the core (a coarse
/// rule, but it never misses a change).
fn object_is_stale(unit: &Unit, newest_header: Option<SystemTime>) -> bool {
    let Some(object_time) = mtime(&unit.object) else {
        return true;
    };
    let newest_input = newest_mtime(&unit.members).max(mtime(&unit.source));
    newest_input.max(newest_header) >= Some(object_time)
}

fn start_compile(cxx: &Tool, flags: &[String], units: &[Unit], index: usize) -> Result<Running, String> {
    let unit = &units[index];
    let log = unit.object.with_extension("log");
    let log_file = File::create(&log).map_err(|e| format!("cannot create {}: {e}", log.display()))?;
    let child = Command::new(&cxx.program)
        .args(&cxx.args)
        .args(flags)
        .arg("-c")
        .arg(&unit.source)
        .arg("-o")
        .arg(&unit.object)
        .stdout(Stdio::null())
        .stderr(Stdio::from(log_file))
        .spawn()
        .map_err(|e| format!("cannot run `{}`: {e}", cxx.program))?;
    Ok(Running {
        unit: index,
        child,
        log,
    })
}

/// Waits for a compile; warnings are passed on to cargo, failures returned.
fn finish_compile(mut running: Running, units: &[Unit]) -> Result<(), String> {
    let unit = &units[running.unit];
    let status = running.child.wait();
    let diagnostics = fs::read_to_string(&running.log).unwrap_or_default();
    match status {
        Ok(s) if s.success() => {
            for line in diagnostics.lines() {
                println!("cargo:warning={line}");
            }
            Ok(())
        }
        Ok(_) => {
            // A half-written object must not look up to date next time.
            let _ = fs::remove_file(&unit.object);
            Err(format!("compiling {} failed:\n{diagnostics}", unit.source.display()))
        }
        Err(e) => Err(format!("compiling {}: cannot wait for the compiler: {e}", unit.source.display())),
    }
}

/// Compiles the `stale` units with up to `jobs` compilers at once (child
/// processes, no threads); reports every failure, not only the first.
fn compile_in_parallel(cxx: &Tool, flags: &[String], units: &[Unit], stale: &[usize], jobs: usize) {
    let mut errors = Vec::new();
    let mut running: Vec<Running> = Vec::new();
    for &index in stale {
        if running.len() >= jobs.max(1) {
            // The oldest compile first: units are of similar size.
            if let Err(message) = finish_compile(running.remove(0), units) {
                errors.push(message);
            }
        }
        match start_compile(cxx, flags, units, index) {
            Ok(r) => running.push(r),
            Err(message) => errors.push(message),
        }
    }
    for r in running {
        if let Err(message) = finish_compile(r, units) {
            errors.push(message);
        }
    }
    if !errors.is_empty() {
        for message in &errors {
            eprintln!("{message}");
        }
        fail(&format!("{} translation unit(s) of the core failed to compile", errors.len()));
    }
}

fn create_archive(target: &str, archive: &Path, units: &[Unit]) {
    let ar = first_env(&target_env_names("AR", target)).unwrap_or_else(|| "ar".to_string());
    let ar = split_tool(&ar);
    // `ar` adds to an existing archive; start afresh so removed sources go.
    let _ = fs::remove_file(archive);
    let mut command = Command::new(&ar.program);
    command.args(&ar.args).arg("crs").arg(archive);
    for unit in units {
        command.arg(&unit.object);
    }
    let output = match command.output() {
        Ok(output) => output,
        Err(e) => fail(&format!("cannot run `{}`: {e}", ar.program)),
    };
    if !output.status.success() {
        fail(&format!(
            "`{}` failed to create {}:\n{}",
            ar.program,
            archive.display(),
            String::from_utf8_lossy(&output.stderr)
        ));
    }
}

/// The C++ runtime to link: `CXXSTDLIB` when set (empty means none), else
/// libc++ where it is the system's runtime, libstdc++ elsewhere.
fn cxx_runtime(target: &str) -> Option<String> {
    if let Ok(value) = env::var("CXXSTDLIB") {
        let value = value.trim();
        return if value.is_empty() { None } else { Some(value.to_string()) };
    }
    let uses_libcxx = target.contains("apple") || target.contains("freebsd") || target.contains("openbsd");
    Some(if uses_libcxx { "c++" } else { "stdc++" }.to_string())
}

fn write_or_fail(path: &Path, contents: &str) {
    if let Err(e) = fs::write(path, contents) {
        fail(&format!("cannot write {}: {e}", path.display()));
    }
}
