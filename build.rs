//! Compiles the C++ core into `libquorvel_core.a` and links it into the macro.
//!
//! No crates: the package must build offline with only a Rust toolchain and a
//! C++17 compiler. The core's sources are every `.cpp` file under `src/core`, the
//! same files `CMake` globs, so the two builds cannot drift apart.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const CORE_DIR: &str = "src/core";
const LIB_NAME: &str = "quorvel_core";

/// Flags every core object is built with. Exceptions stay enabled: the core
/// uses std containers, and the C entry turns `bad_alloc` into an error.
const BASE_FLAGS: &[&str] = &[
    "-std=c++17",
    "-O2",
    "-fPIC",
    "-fvisibility=hidden",
    "-ffunction-sections",
    "-fdata-sections",
];

/// A program plus the arguments that came with it in the environment
/// (`CXX="ccache g++"` is a program and one argument).
struct Tool {
    program: String,
    args: Vec<String>,
}

/// One translation unit: its source and the object it compiles to.
struct Unit {
    source: PathBuf,
    object: PathBuf,
}

fn main() {
    let root = PathBuf::from(env_or_fail("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env_or_fail("OUT_DIR"));
    let target = env_or_fail("TARGET");
    if target.contains("msvc") {
        fail("quorvel's core needs a GCC-compatible C++ compiler; MSVC targets are not supported");
    }

    let core_files = files_under(&root.join(CORE_DIR));
    emit_rerun_lines(&target, &core_files);

    let sources = core_sources(&root, &core_files);
    let cxx = find_compiler(&target);
    let flags = compile_flags(&root, &target);
    let units = plan_units(&root, &out_dir, &sources);

    let command_line = describe_command(&cxx, &flags);
    let stamp = out_dir.join("quorvel_core.cmd");
    let flags_changed = fs::read_to_string(&stamp).ok().as_deref() != Some(command_line.as_str());
    let newest_header = newest_mtime(core_files.iter().filter(|p| !is_source(p)));
    let stale: Vec<&Unit> = units
        .iter()
        .filter(|u| flags_changed || object_is_stale(u, newest_header))
        .collect();

    compile_in_parallel(&cxx, &flags, &stale, job_count());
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
    env::var(name).unwrap_or_else(|_| fail(&format!("cargo did not set {name}")))
}

/// The value of the first of `names` that is set and not blank.
fn first_env(names: &[String]) -> Option<String> {
    names
        .iter()
        .filter_map(|n| env::var(n).ok())
        .find(|v| !v.trim().is_empty())
}

/// `NAME_<target>` in both spellings (with `-` and with `_`), then `NAME`, as
/// the usual C build tools look them up.
fn target_env_names(name: &str, target: &str) -> Vec<String> {
    vec![
        format!("{name}_{target}"),
        format!("{name}_{}", target.replace('-', "_")),
        name.to_string(),
    ]
}

fn emit_rerun_lines(target: &str, core_files: &[PathBuf]) {
    println!("cargo:rerun-if-changed=build.rs");
    // The directory itself too, so that adding a source or header is noticed.
    println!("cargo:rerun-if-changed={CORE_DIR}");
    for file in core_files {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    for var in ["CXX", "CXXFLAGS", "AR"] {
        for name in target_env_names(var, target) {
            println!("cargo:rerun-if-env-changed={name}");
        }
    }
    println!("cargo:rerun-if-env-changed=CXXSTDLIB");
}

/// Every file below `dir`, walked with an explicit stack, sorted.
fn files_under(dir: &Path) -> Vec<PathBuf> {
    let mut files = Vec::new();
    let mut pending = vec![dir.to_path_buf()];
    while let Some(current) = pending.pop() {
        let entries = fs::read_dir(&current)
            .unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", current.display())));
        for entry in entries.flatten() {
            let path = entry.path();
            if path.is_dir() {
                pending.push(path);
            } else {
                files.push(path);
            }
        }
    }
    files.sort();
    files
}

fn is_source(path: &Path) -> bool {
    path.extension().is_some_and(|e| e == "cpp" || e == "cc")
}

/// Every C++ source under `src/core`, relative to the package root. The
/// directory is the one list of sources: CMake globs the same files.
fn core_sources(root: &Path, core_files: &[PathBuf]) -> Vec<PathBuf> {
    let sources: Vec<PathBuf> = core_files
        .iter()
        .filter(|p| is_source(p))
        .filter_map(|p| p.strip_prefix(root).ok().map(Path::to_path_buf))
        .collect();
    if sources.is_empty() {
        fail(&format!("no C++ sources under {CORE_DIR}"));
    }
    sources
}

fn split_tool(value: &str) -> Tool {
    let mut words = value.split_whitespace().map(str::to_string);
    let program = words.next().unwrap_or_default();
    Tool {
        program,
        args: words.collect(),
    }
}

fn runs(tool: &Tool) -> bool {
    Command::new(&tool.program)
        .args(&tool.args)
        .arg("--version")
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .is_ok_and(|s| s.success())
}

/// `CXX_<target>` / `CXX` when set, else the first of `c++`, `g++`, `clang++`
/// that runs.
fn find_compiler(target: &str) -> Tool {
    if let Some(value) = first_env(&target_env_names("CXX", target)) {
        let tool = split_tool(&value);
        if !runs(&tool) {
            fail(&format!("the C++ compiler `{value}` from CXX does not run"));
        }
        return tool;
    }
    ["c++", "g++", "clang++"]
        .iter()
        .map(|name| split_tool(name))
        .find(runs)
        .unwrap_or_else(|| fail("no C++17 compiler found: install g++ or clang++, or set CXX"))
}

fn compile_flags(root: &Path, target: &str) -> Vec<String> {
    let mut flags: Vec<String> = BASE_FLAGS.iter().map(ToString::to_string).collect();
    flags.push("-I".to_string());
    flags.push(root.join(CORE_DIR).display().to_string());
    // The user's flags come last so that they can override ours (`-O0 -g`).
    let names = target_env_names("CXXFLAGS", target);
    for name in names.iter().rev() {
        if let Ok(value) = env::var(name) {
            flags.extend(value.split_whitespace().map(str::to_string));
        }
    }
    flags
}

fn plan_units(root: &Path, out_dir: &Path, sources: &[PathBuf]) -> Vec<Unit> {
    sources
        .iter()
        .map(|relative| {
            let mut object = out_dir.join("obj").join(relative).into_os_string();
            object.push(".o");
            Unit {
                source: root.join(relative),
                object: PathBuf::from(object),
            }
        })
        .collect()
}

fn describe_command(cxx: &Tool, flags: &[String]) -> String {
    let mut words = vec![cxx.program.clone()];
    words.extend(cxx.args.iter().cloned());
    words.extend(flags.iter().cloned());
    words.join("\n")
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

fn newest_mtime<'a>(paths: impl Iterator<Item = &'a PathBuf>) -> Option<SystemTime> {
    paths.filter_map(|p| mtime(p)).max()
}

/// An object is up to date when it is newer than its source and than every
/// header of the core (a coarse rule, but it never misses a change).
fn object_is_stale(unit: &Unit, newest_header: Option<SystemTime>) -> bool {
    let Some(object_time) = mtime(&unit.object) else {
        return true;
    };
    let source_time = mtime(&unit.source);
    [source_time, newest_header]
        .iter()
        .flatten()
        .any(|t| *t >= object_time)
}

fn job_count() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|v| v.parse::<usize>().ok())
        .filter(|&n| n > 0)
        .unwrap_or_else(|| thread::available_parallelism().map_or(1, std::num::NonZero::get))
}

fn compile_one(cxx: &Tool, flags: &[String], unit: &Unit) -> Result<(), String> {
    if let Some(dir) = unit.object.parent() {
        fs::create_dir_all(dir).map_err(|e| format!("cannot create {}: {e}", dir.display()))?;
    }
    let output: Output = Command::new(&cxx.program)
        .args(&cxx.args)
        .args(flags)
        .arg("-c")
        .arg(&unit.source)
        .arg("-o")
        .arg(&unit.object)
        .output()
        .map_err(|e| format!("cannot run `{}`: {e}", cxx.program))?;
    let diagnostics = String::from_utf8_lossy(&output.stderr);
    if !output.status.success() {
        // A half-written object must not look up to date next time.
        let _ = fs::remove_file(&unit.object);
        return Err(format!(
            "compiling {} failed:\n{diagnostics}",
            unit.source.display()
        ));
    }
    for line in diagnostics.lines() {
        println!("cargo:warning={line}");
    }
    Ok(())
}

/// Compiles `units` on up to `jobs` threads, each taking the next unit in
/// turn; reports every failure, not only the first.
fn compile_in_parallel(cxx: &Tool, flags: &[String], units: &[&Unit], jobs: usize) {
    let next = AtomicUsize::new(0);
    let errors = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..jobs.min(units.len()) {
            scope.spawn(|| loop {
                let index = next.fetch_add(1, Ordering::Relaxed);
                let Some(unit) = units.get(index) else { break };
                if let Err(message) = compile_one(cxx, flags, unit) {
                    errors
                        .lock()
                        .unwrap_or_else(std::sync::PoisonError::into_inner)
                        .push(message);
                }
            });
        }
    });
    let errors = errors
        .into_inner()
        .unwrap_or_else(std::sync::PoisonError::into_inner);
    if !errors.is_empty() {
        for message in &errors {
            eprintln!("{message}");
        }
        fail(&format!(
            "{} C++ source(s) of the core failed to compile",
            errors.len()
        ));
    }
}

fn create_archive(target: &str, archive: &Path, units: &[Unit]) {
    let ar = first_env(&target_env_names("AR", target)).unwrap_or_else(|| "ar".to_string());
    let ar = split_tool(&ar);
    // `ar` adds to an existing archive; start afresh so removed sources go.
    let _ = fs::remove_file(archive);
    let output = Command::new(&ar.program)
        .args(&ar.args)
        .arg("crs")
        .arg(archive)
        .args(units.iter().map(|u| &u.object))
        .output()
        .unwrap_or_else(|e| fail(&format!("cannot run `{}`: {e}", ar.program)));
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
        let value = value.trim().to_string();
        return if value.is_empty() { None } else { Some(value) };
    }
    let uses_libcxx = ["apple", "freebsd", "openbsd"]
        .iter()
        .any(|os| target.contains(os));
    Some(if uses_libcxx { "c++" } else { "stdc++" }.to_string())
}

fn write_or_fail(path: &Path, contents: &str) {
    fs::write(path, contents)
        .unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", path.display())));
}
