//! Running a build plan: finding the C++ compiler, compiling translation
//! units one after the other, and archiving their objects into a static
//! library. The macro's build script (build.rs) and the expander's
//! (tools/expand/build.rs) both build through this module, each with its own
//! list of sources.
//!
//! One compiler runs at a time, under the job token cargo gives every build
//! script, so no further tokens are asked of cargo's jobserver.
//!
//! Written plainly (loops, no threads, few closures, `&str` where std would
//! take a generic argument): cargo compiles build scripts unoptimised before
//! anything else can start, and every generic function instantiated here is
//! compiled into the script again.

use std::env;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

use crate::plan::{self, Style, Tool};
use crate::units::{self, Unit};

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
    /// The `INCLUDE` value for its processes, if the environment lacks one.
    pub include: Option<String>,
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
    let flags_changed = read_text(&stamp) != command_line;
    let newest_header = units::newest_mtime(headers);
    let mut compiled = 0;
    let mut failed = 0;
    for unit in units {
        or_fail(units::write_unit_source(unit));
        if flags_changed || units::object_is_stale(unit, newest_header) {
            compiled += 1;
            // Every unit is tried, so that one build shows every failure.
            if let Err(message) = compile_unit(compiler, flags, unit) {
                eprintln!("{message}");
                failed += 1;
            }
        }
    }
    if failed > 0 {
        fail(&format!(
            "{failed} translation unit(s) of the core failed to compile"
        ));
    }
    if let Err(e) = fs::write(&stamp, &command_line) {
        fail(&format!("cannot write {}: {e}", stamp.display()));
    }

    let archive = out_dir.join(plan::archive_file_name(target));
    if compiled > 0 || !archive.exists() {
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
    match lookup(name) {
        Some(value) => value,
        None => fail(&format!("cargo did not set {name}")),
    }
}

/// The environment variable `name`, if it is set and Unicode (the lookup
/// the plan's functions are given).
pub fn lookup(name: &str) -> Option<String> {
    env::var(name).ok()
}

/// The file's text; empty when it cannot be read.
fn read_text(path: &Path) -> String {
    fs::read_to_string(path).unwrap_or_default()
}

/// A command for `program` with `args`, its input closed.
fn command(program: &str, args: &[String]) -> Command {
    let mut command = Command::new(program);
    add_args(&mut command, args);
    command.stdin(Stdio::null());
    command
}

fn add_args(command: &mut Command, args: &[String]) {
    for arg in args {
        command.arg(arg.as_str());
    }
}

fn add_include(command: &mut Command, compiler: &Compiler) {
    if let Some(include) = &compiler.include {
        command.env("INCLUDE", include.as_str());
    }
}

/// Whether `tool` runs with `--version` and succeeds (the GCC dialect's
/// compilers do), and if so whether its version text names the Free
/// Software Foundation, as GCC's does and clang's does not.
fn version_says_gcc(tool: &Tool) -> Option<bool> {
    let mut command = command(&tool.program, &tool.args);
    command.arg("--version").stderr(Stdio::null());
    let output = command.output().ok()?;
    if output.status.success() {
        let text = String::from_utf8_lossy(&output.stdout);
        Some(plan::contains(&text, "Free Software Foundation"))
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
    for dir in env::split_paths(&dirs) {
        if dir.join(program).is_file() || exists_as_exe(&dir, program) {
            return true;
        }
    }
    false
}

/// Windows finds `cl` as `cl.exe`.
#[cfg(any(windows, quorvel_windows_check))]
fn exists_as_exe(dir: &Path, program: &str) -> bool {
    dir.join(format!("{program}.exe")).is_file()
}

#[cfg(not(any(windows, quorvel_windows_check)))]
fn exists_as_exe(_dir: &Path, _program: &str) -> bool {
    false
}

/// `None` when the compiler does not run; else whether it is GCC.
fn probe(tool: &Tool, style: Style) -> Option<bool> {
    match style {
        Style::Gnu => version_says_gcc(tool),
        Style::Msvc => {
            if exists_on_path(&tool.program) {
                Some(false)
            } else {
                None
            }
        }
    }
}

fn found(tool: Tool, style: Style, gcc: bool) -> Compiler {
    Compiler {
        tool,
        style,
        gcc,
        include: None,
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
        return found(tool, style, gcc);
    }
    for name in plan::default_compilers(target) {
        let tool = plan::split_tool(name);
        let style = plan::style_of(name);
        if let Some(gcc) = probe(&tool, style) {
            return found(tool, style, gcc);
        }
    }
    if plan::is_msvc(target) {
        if let Some(compiler) = installed_msvc(target, lookup) {
            return compiler;
        }
    }
    fail(&plan::missing_compiler_message(target))
}

/// The MSVC that the Visual Studio installer knows. Only a Windows host runs
/// the installer's tools, so elsewhere the search is not compiled in; the
/// test command type-checks it on other hosts too (`--cfg
/// quorvel_windows_check`).
#[cfg(any(windows, quorvel_windows_check))]
fn installed_msvc(target: &str, lookup: plan::Env) -> Option<Compiler> {
    let host = lookup("HOST").unwrap_or_else(|| target.to_string());
    let msvc = crate::msvc::find(target, &host, lookup)?;
    let mut compiler = found(plan::split_tool(&msvc.cl), Style::Msvc, false);
    compiler.include = msvc.include;
    Some(compiler)
}

#[cfg(not(any(windows, quorvel_windows_check)))]
fn installed_msvc(_target: &str, _lookup: plan::Env) -> Option<Compiler> {
    None
}

/// The program, its arguments and `flags`, `separator` between the words.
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
    match path.file_name() {
        Some(name) => name.to_string_lossy().into_owned(),
        None => path.display().to_string(),
    }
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

/// Compiles one unit, its diagnostics going to a log file beside its
/// object: warnings are passed on to cargo, a failure is returned with the
/// compiler's diagnostics.
fn compile_unit(compiler: &Compiler, flags: &[String], unit: &Unit) -> Result<(), String> {
    let log = unit.object.with_extension("log");
    let log_file = match File::create(&log) {
        Ok(file) => file,
        Err(e) => return Err(format!("cannot create {}: {e}", log.display())),
    };
    // cl.exe prints the name of each source on stdout; the log keeps both
    // streams so that a failure shows everything.
    let log_copy = match log_file.try_clone() {
        Ok(file) => file,
        Err(e) => return Err(format!("cannot reopen {}: {e}", log.display())),
    };
    // The compiler runs in the unit's folder and is given the unit and its
    // object by file name, so that the command line is the same in every
    // output directory (a compiler cache keys on it).
    let folder = unit.source.parent().unwrap_or(Path::new("."));
    let source = file_name(&unit.source);
    let object = file_name(&unit.object);
    let mut command = Command::new(program_path(&compiler.tool.program));
    command.current_dir(folder);
    add_args(&mut command, &compiler.tool.args);
    add_args(&mut command, flags);
    add_args(
        &mut command,
        &plan::compile_args(compiler.style, &source, &object),
    );
    add_include(&mut command, compiler);
    command
        .stdin(Stdio::null())
        .stdout(Stdio::from(log_copy))
        .stderr(Stdio::from(log_file));
    let status = match command.status() {
        Ok(status) => status,
        Err(e) => return Err(format!("cannot run `{}`: {e}", compiler.tool.program)),
    };
    let diagnostics = read_text(&log);
    if !status.success() {
        // A half-written object must not look up to date next time.
        let _ = fs::remove_file(&unit.object);
        return Err(format!(
            "compiling {} failed:\n{diagnostics}",
            unit.source.display()
        ));
    }
    // cl.exe names the source it compiles; that is no warning.
    let echo = match compiler.style {
        Style::Msvc => source.as_str(),
        Style::Gnu => "",
    };
    pass_on_warnings(&diagnostics, echo);
    Ok(())
}

/// Prints every line of a successful compile's `diagnostics` that is not
/// blank and not `echo` as a cargo warning. The lines are those of
/// `str::lines` (split at `\n`, a `\r` before it dropped).
fn pass_on_warnings(diagnostics: &str, echo: &str) {
    let bytes = diagnostics.as_bytes();
    let mut start = 0;
    while start < bytes.len() {
        let mut end = start;
        while end < bytes.len() && bytes[end] != b'\n' {
            end += 1;
        }
        let next = end + 1;
        if end < bytes.len() && end > start && bytes[end - 1] == b'\r' {
            end -= 1;
        }
        let line = &diagnostics[start..end];
        let trimmed = plan::trimmed(line);
        if !trimmed.is_empty() && trimmed != echo {
            println!("cargo:warning={line}");
        }
        start = next;
    }
}

fn create_archive(target: &str, compiler: &Compiler, archive: &Path, units: &[Unit]) {
    let archiver = plan::archiver(target, &compiler.tool, &lookup);
    // `ar` adds to an existing archive; start afresh so removed sources go.
    let _ = fs::remove_file(archive);
    let mut objects = Vec::new();
    for unit in units {
        objects.push(unit.object.display().to_string());
    }
    let args = plan::archive_args(&archiver, &archive.display().to_string(), &objects);
    let mut command = command(&archiver.program, &archiver.args);
    add_args(&mut command, &args);
    add_include(&mut command, compiler);
    let output = match command.output() {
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
