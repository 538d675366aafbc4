//! Running a build plan: finding the C++ compiler, compiling translation
//! units as many at once as cargo's jobserver allows, and archiving their
//! objects into a static library. The macro's build script (build.rs) and
//! the expander's (tools/expand/build.rs) both build through this module,
//! each with its own list of sources.
//!
//! Written plainly (loops, no threads, few closures): cargo compiles build
//! scripts unoptimised before anything else can start.

use std::env;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};
use std::time::Duration;

use crate::jobserver::{self, Slots};
use crate::msvc;
use crate::plan::{self, Style, Tool};
use crate::units::{self, Unit};

/// How long one wait for a job token or a compiler lasts before the build
/// looks at its compilers again.
const POLL: Duration = Duration::from_millis(10);

/// The name of the file, in the output directory, that holds the command
/// line the objects were compiled with: a change rebuilds them all.
const STAMP_FILE: &str = "quorvel_core.cmd";

/// The compiler to run: the tool, its dialect and what its processes need
/// in their environment (`INCLUDE` for an MSVC found through vswhere).
pub struct Compiler {
    pub tool: Tool,
    pub style: Style,
    /// GCC, not clang: it takes GCC's own optimisation flags.
    pub gcc: bool,
    pub envs: Vec<(String, String)>,
}

/// A compile of one unit in progress, its diagnostics going to a file.
struct Running {
    unit: usize,
    child: Child,
    log: PathBuf,
}

/// Compiles the units whose objects are out of date (all of them when the
/// command line changed since the last build) and archives every unit's
/// object into the static library in `out_dir`. Fails the build with every
/// compiler's diagnostics when a unit does not compile.
pub fn build_archive(
    target: &str,
    compiler: &Compiler,
    flags: &[String],
    units: &[Unit],
    headers: &[PathBuf],
    out_dir: &Path,
) {
    let command_line = describe_command(&compiler.tool, flags, "\n");
    let stamp = out_dir.join(STAMP_FILE);
    let flags_changed = fs::read_to_string(&stamp).unwrap_or_default() != command_line;
    let newest_header = units::newest_mtime(headers);
    let mut stale = Vec::new();
    for (i, unit) in units.iter().enumerate() {
        or_fail(units::write_unit_source(unit));
        if flags_changed || units::object_is_stale(unit, newest_header) {
            stale.push(i);
        }
    }

    if let Err(errors) = compile_units(compiler, flags, units, &stale) {
        for message in &errors {
            eprintln!("{message}");
        }
        fail(&format!(
            "{} translation unit(s) of the core failed to compile",
            errors.len()
        ));
    }
    or_fail(
        fs::write(&stamp, &command_line)
            .map_err(|e| format!("cannot write {}: {e}", stamp.display())),
    );

    let archive = out_dir.join(plan::archive_file_name(target));
    if !stale.is_empty() || !archive.exists() {
        create_archive(target, compiler, &archive, units);
    }
}

pub fn fail(message: &str) -> ! {
    eprintln!("error: quorvel build: {message}");
    std::process::exit(1);
}

pub fn or_fail<T>(result: Result<T, String>) -> T {
    match result {
        Ok(value) => value,
        Err(message) => fail(&message),
    }
}

pub fn env_or_fail(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => fail(&format!("cargo did not set {name}")),
    }
}

/// What `tool` prints for `--version` when it runs and succeeds (the GCC
/// dialect's compilers do).
fn version_text(tool: &Tool) -> Option<String> {
    let output = Command::new(&tool.program)
        .args(&tool.args)
        .arg("--version")
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .ok()?;
    if output.status.success() {
        Some(String::from_utf8_lossy(&output.stdout).into_owned())
    } else {
        None
    }
}

/// Whether `program` is a file, or is found on the `PATH` (MSVC's compilers
/// have no `--version`; running `cl.exe` bare would only print its banner).
fn exists_on_path(program: &str) -> bool {
    let path = Path::new(program);
    if path.components().count() > 1 {
        return path.is_file();
    }
    let Some(dirs) = env::var_os("PATH") else {
        return false;
    };
    // Windows finds `cl` as `cl.exe`.
    let with_exe = format!("{program}.exe");
    for dir in env::split_paths(&dirs) {
        if dir.join(program).is_file() || (cfg!(windows) && dir.join(&with_exe).is_file()) {
            return true;
        }
    }
    false
}

/// `None` when the compiler does not run; else whether it is GCC (its
/// version text names the Free Software Foundation, clang's does not).
fn probe(tool: &Tool, style: Style) -> Option<bool> {
    match style {
        Style::Gnu => version_text(tool).map(|text| text.contains("Free Software Foundation")),
        Style::Msvc => exists_on_path(&tool.program).then_some(false),
    }
}

/// The compiler from `CXX` and its variants, else the first default that is
/// installed, else (MSVC targets) the one the Visual Studio installer knows.
pub fn find_compiler(target: &str, lookup: plan::Env) -> Compiler {
    if let Some(tool) = plan::compiler_from_env(target, lookup) {
        let style = plan::style_of(&tool.program);
        let Some(gcc) = probe(&tool, style) else {
            let words = describe_command(&tool, &[], " ");
            fail(&format!(
                "the C++ compiler `{words}` named by CXX (or a variant) does not run"
            ));
        };
        return Compiler {
            tool,
            style,
            gcc,
            envs: Vec::new(),
        };
    }
    for name in plan::default_compilers(target) {
        let tool = plan::split_tool(name);
        let style = plan::style_of(name);
        if let Some(gcc) = probe(&tool, style) {
            return Compiler {
                tool,
                style,
                gcc,
                envs: Vec::new(),
            };
        }
    }
    // Only a Windows host runs the Visual Studio installer's tools; elsewhere
    // the search is left out of the build script's code altogether.
    if cfg!(windows) && plan::is_msvc(target) {
        let host = lookup("HOST").unwrap_or_else(|| target.to_string());
        if let Some(found) = msvc::find(target, &host, lookup) {
            let mut envs = Vec::new();
            if let Some(include) = found.include {
                envs.push(("INCLUDE".to_string(), include));
            }
            return Compiler {
                tool: plan::split_tool(&found.cl),
                style: Style::Msvc,
                gcc: false,
                envs,
            };
        }
    }
    fail(&plan::missing_compiler_message(target))
}

/// The program, its arguments and `flags`, `separator` between the words
/// (plain loops: the build script is compiled unoptimised on every clean
/// build, and each generic helper it uses is compiled into it again).
fn describe_command(tool: &Tool, flags: &[String], separator: &str) -> String {
    let mut text = tool.program.clone();
    for word in &tool.args {
        text.push_str(separator);
        text.push_str(word);
    }
    for word in flags {
        text.push_str(separator);
        text.push_str(word);
    }
    text
}

fn file_name(path: &Path) -> String {
    path.file_name().map_or_else(
        || path.display().to_string(),
        |n| n.to_string_lossy().into_owned(),
    )
}

/// The compiler's program as a child in another folder finds it: a relative
/// path with a folder in it (`./bin/c++`) made absolute from the build's
/// own folder; a bare name is looked up on the `PATH` as before.
fn program_path(program: &str) -> PathBuf {
    let path = Path::new(program);
    if path.is_relative() && path.components().count() > 1 {
        if let Ok(here) = env::current_dir() {
            return here.join(path);
        }
    }
    path.to_path_buf()
}

fn start_compile(
    compiler: &Compiler,
    flags: &[String],
    units: &[Unit],
    index: usize,
) -> Result<Running, String> {
    let unit = &units[index];
    let log = unit.object.with_extension("log");
    let log_file =
        File::create(&log).map_err(|e| format!("cannot create {}: {e}", log.display()))?;
    // The compiler runs in the unit's folder and is given the unit and its
    // object by file name, so that the command line is the same in every
    // output directory (a compiler cache keys on it).
    let folder = unit.source.parent().unwrap_or(Path::new("."));
    let source = file_name(&unit.source);
    let object = file_name(&unit.object);
    let child = Command::new(program_path(&compiler.tool.program))
        .current_dir(folder)
        .args(&compiler.tool.args)
        .args(flags)
        .args(plan::compile_args(compiler.style, &source, &object))
        .envs(compiler.envs.iter().map(|(k, v)| (k, v)))
        .stdin(Stdio::null())
        // cl.exe prints the name of each source on stdout; the log keeps
        // both streams so that a failure shows everything.
        .stdout(Stdio::from(
            log_file
                .try_clone()
                .map_err(|e| format!("cannot reopen {}: {e}", log.display()))?,
        ))
        .stderr(Stdio::from(log_file))
        .spawn()
        .map_err(|e| format!("cannot run `{}`: {e}", compiler.tool.program))?;
    Ok(Running {
        unit: index,
        child,
        log,
    })
}

/// A compile that ended: warnings are passed on to cargo, a failure is
/// returned with the compiler's diagnostics.
fn compile_result(
    running: &Running,
    status: std::process::ExitStatus,
    units: &[Unit],
    style: Style,
) -> Result<(), String> {
    let unit = &units[running.unit];
    let diagnostics = fs::read_to_string(&running.log).unwrap_or_default();
    if status.success() {
        for line in diagnostics.lines() {
            // cl.exe names the source it compiles; that is no warning.
            let echo = style == Style::Msvc
                && unit
                    .source
                    .file_name()
                    .is_some_and(|n| n.to_string_lossy() == line.trim());
            if !echo && !line.trim().is_empty() {
                println!("cargo:warning={line}");
            }
        }
        return Ok(());
    }
    // A half-written object must not look up to date next time.
    let _ = fs::remove_file(&unit.object);
    Err(format!(
        "compiling {} failed:\n{diagnostics}",
        unit.source.display()
    ))
}

/// Compiles the `stale` units, as many at once as cargo's job tokens allow
/// (child processes, no threads); reports every failure, not only the
/// first. The jobserver tokens are all given back before this returns.
fn compile_units(
    compiler: &Compiler,
    flags: &[String],
    units: &[Unit],
    stale: &[usize],
) -> Result<(), Vec<String>> {
    let parallelism = std::thread::available_parallelism().map_or(1, std::num::NonZeroUsize::get);
    let limit = plan::job_limit(env::var("NUM_JOBS").ok().as_deref(), parallelism);
    let client = jobserver::client_from_makeflags(env::var("CARGO_MAKEFLAGS").ok().as_deref());
    let mut slots = Slots::new(client, limit);
    let mut errors = Vec::new();
    let mut pending = stale.to_vec();
    pending.reverse();
    let mut running: Vec<Running> = Vec::new();
    while !pending.is_empty() || !running.is_empty() {
        let mut finished = reap_finished(&mut running, units, compiler.style, &mut errors);
        for _ in 0..finished {
            slots.release(!pending.is_empty());
        }
        if let Some(&next) = pending.last() {
            if slots.acquire(POLL) {
                pending.pop();
                match start_compile(compiler, flags, units, next) {
                    Ok(r) => running.push(r),
                    Err(message) => {
                        errors.push(message);
                        slots.release(!pending.is_empty());
                    }
                }
                finished += 1;
            }
        }
        if finished == 0 && pending.is_empty() {
            std::thread::sleep(POLL);
        }
    }
    drop(slots);
    if errors.is_empty() {
        Ok(())
    } else {
        Err(errors)
    }
}

/// Collects the compiles that ended; returns how many did.
fn reap_finished(
    running: &mut Vec<Running>,
    units: &[Unit],
    style: Style,
    errors: &mut Vec<String>,
) -> usize {
    let mut finished = 0;
    let mut i = 0;
    while i < running.len() {
        let status = match running[i].child.try_wait() {
            Ok(Some(status)) => Ok(status),
            Ok(None) => {
                i += 1;
                continue;
            }
            Err(e) => Err(e),
        };
        let done = running.swap_remove(i);
        finished += 1;
        let result = match status {
            Ok(status) => compile_result(&done, status, units, style),
            Err(e) => Err(format!(
                "compiling {}: cannot wait for the compiler: {e}",
                units[done.unit].source.display()
            )),
        };
        if let Err(message) = result {
            errors.push(message);
        }
    }
    finished
}

fn create_archive(target: &str, compiler: &Compiler, archive: &Path, units: &[Unit]) {
    let lookup = |name: &str| env::var(name).ok();
    let archiver = plan::archiver(target, &compiler.tool, &lookup);
    // `ar` adds to an existing archive; start afresh so removed sources go.
    let _ = fs::remove_file(archive);
    let mut objects = Vec::new();
    for unit in units {
        objects.push(unit.object.display().to_string());
    }
    let args = plan::archive_args(&archiver, &archive.display().to_string(), &objects);
    let output = Command::new(&archiver.program)
        .args(&archiver.args)
        .args(&args)
        .envs(compiler.envs.iter().map(|(k, v)| (k, v)))
        .stdin(Stdio::null())
        .output();
    let output = match output {
        Ok(output) => output,
        Err(e) => fail(&format!(
            "cannot run the archiver `{}`: {e}",
            archiver.program
        )),
    };
    if !output.status.success() {
        fail(&format!(
            "`{}` failed to create {}:\n{}{}",
            archiver.program,
            archive.display(),
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        ));
    }
}
