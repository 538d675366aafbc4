//! The build plan of the C++ core: which compiler and archiver to run, with
//! which arguments, and what cargo is told to link, as pure functions of the
//! target and the environment. build.rs carries the plan out;
//! tests/build_plan.rs checks it for every target family on any machine.
//!
//! The conventions are those of Rust's C/C++ build tooling: a tool or flag
//! variable is looked up as `VAR_<target>`, `VAR_<target_with_underscores>`,
//! `HOST_VAR`, then `VAR`. A proc macro is always built for the host, so
//! `HOST_VAR` comes before a plain `VAR`, which may name a cross compiler
//! when cargo runs with `--target`.
//!
//! The build is the same whatever `-j` is: the compiler preference, the
//! flags for an opt-level and the one translation unit never depend on
//! the number of jobs.
//!
//! Plain loops and `&str` functions rather than std's generic string and
//! iterator helpers: each generic function instantiated here is compiled
//! into the build script, which cargo compiles unoptimised on every clean
//! build before anything else can start.

use std::path::Path;

/// Looks up an environment variable (`std::env::var` in build.rs, a table
/// in the tests).
pub type Env<'a> = &'a dyn Fn(&str) -> Option<String>;

/// The library the core is archived into.
pub const LIB_NAME: &str = "quorvel_core";

/// A program plus the arguments that came with it in the environment
/// (`CXX="ccache g++"` is a program and one argument). The comparisons
/// and the printing are the tests' only: derived code is expanded and
/// checked on every compile of the build script.
#[cfg_attr(test, derive(Debug, PartialEq, Eq))]
pub struct Tool {
    pub program: String,
    pub args: Vec<String>,
}

/// The command-line dialect of a compiler: GCC's (g++, clang++) or MSVC's
/// (cl.exe, clang-cl).
#[derive(Clone, Copy)]
#[cfg_attr(test, derive(Debug, PartialEq, Eq))]
pub enum Style {
    Gnu,
    Msvc,
}

/// What the compile flags depend on besides the target and the environment.
pub struct CompileInputs<'a> {
    pub target: &'a str,
    /// Cargo's `OPT_LEVEL` for the build script (for a proc macro the
    /// build-dependency profile's, normally "0").
    pub opt_level: &'a str,
    /// The target feature `crt-static` is on (MSVC: link the static CRT).
    pub crt_static: bool,
    pub include_dir: &'a str,
    /// The compiler is GCC. clang takes the same options but warns about
    /// those of GCC's optimisation flags it lacks.
    pub gcc: bool,
    /// Test builds only: compile the core's fault-injection hook in.
    pub fault_injection: bool,
}

/// `VAR_<target>`, `VAR_<target_with_underscores>`, `HOST_VAR`, `VAR`: the
/// names a tool or flag variable is looked up under, first match wins.
pub fn env_names(var: &str, target: &str) -> Vec<String> {
    let mut names = Vec::new();
    add_env_names(&mut names, var, target);
    names
}

fn add_env_names(names: &mut Vec<String>, var: &str, target: &str) {
    names.push(joined(&[var, "_", target]));
    names.push(joined(&[var, "_", &underscored(target)]));
    names.push(joined(&["HOST_", var]));
    names.push(var.to_string());
}

/// The parts one after the other (plain pushes: each `format!` is code of
/// its own in the build script, which cargo compiles before anything else).
pub fn joined(parts: &[&str]) -> String {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    text
}

/// `target` with `_` for every `-` (a loop: `str::replace` would be one
/// more generic function compiled into the build script).
fn underscored(target: &str) -> String {
    let mut out = String::with_capacity(target.len());
    for c in target.chars() {
        out.push(if c == '-' { '_' } else { c });
    }
    out
}

/// The value of the first name of `env_names(var, target)` that is set and
/// not blank.
pub fn env_value(var: &str, target: &str, env: Env) -> Option<String> {
    for name in &env_names(var, target) {
        if let Some(value) = env(name) {
            if !trimmed(&value).is_empty() {
                return Some(value);
            }
        }
    }
    None
}

/// Every variable the plan reads, for `cargo:rerun-if-env-changed`.
pub fn tracked_env_vars(target: &str) -> Vec<String> {
    let mut names = Vec::new();
    for var in &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        add_env_names(&mut names, var, target);
    }
    names
}

pub fn split_tool(value: &str) -> Tool {
    let mut args = Vec::new();
    add_words(&mut args, value);
    let program = if args.is_empty() {
        String::new()
    } else {
        args.remove(0)
    };
    Tool { program, args }
}

/// Adds the words of `text` to `out`: the runs of characters between
/// whitespace, as `str::split_whitespace` gives them (a loop over the
/// characters: the standard splitter is generic code compiled into the
/// script).
pub fn add_words(out: &mut Vec<String>, text: &str) {
    let mut start = 0;
    let mut in_word = false;
    for (i, c) in text.char_indices() {
        if c.is_whitespace() {
            if in_word {
                out.push(text[start..i].to_string());
                in_word = false;
            }
        } else if !in_word {
            start = i;
            in_word = true;
        }
    }
    if in_word {
        out.push(text[start..].to_string());
    }
}

/// `text` without its leading and trailing whitespace, as `str::trim`
/// gives it (one loop over the characters, for the reason given at
/// [`add_words`]).
pub fn trimmed(text: &str) -> &str {
    let mut start = text.len();
    let mut end = 0;
    for (i, c) in text.char_indices() {
        if !c.is_whitespace() {
            if start > i {
                start = i;
            }
            end = i + c.len_utf8();
        }
    }
    if end == 0 {
        ""
    } else {
        &text[start..end]
    }
}

pub fn is_msvc(target: &str) -> bool {
    target.ends_with("-msvc")
}

fn is_windows(target: &str) -> bool {
    contains(target, "-windows")
}

/// Targets whose system C++ runtime is libc++.
fn uses_libcxx(target: &str) -> bool {
    contains(target, "-apple-") || contains(target, "freebsd") || contains(target, "openbsd")
}

/// Whether `part` occurs in `text`, as `str::contains` finds it (a byte
/// loop: the standard search is generic code compiled into the script).
pub fn contains(text: &str, part: &str) -> bool {
    let (text, part) = (text.as_bytes(), part.as_bytes());
    let mut start = 0;
    while start + part.len() <= text.len() {
        if &text[start..start + part.len()] == part {
            return true;
        }
        start += 1;
    }
    false
}

/// Whether cargo's comma-separated `CARGO_CFG_TARGET_FEATURE` names the
/// feature `crt-static`.
pub fn crt_static(features: &str) -> bool {
    let bytes = features.as_bytes();
    let mut start = 0;
    let mut end = 0;
    while end <= bytes.len() {
        if end == bytes.len() || bytes[end] == b',' {
            if &features[start..end] == "crt-static" {
                return true;
            }
            start = end + 1;
        }
        end += 1;
    }
    false
}

/// The last part of a program's path, after its last `/` or `\`.
fn base_name(program: &str) -> &str {
    let bytes = program.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    &program[start..]
}

/// The compiler named by `CXX` and its variants, if any.
pub fn compiler_from_env(target: &str, env: Env) -> Option<Tool> {
    env_value("CXX", target, env).map(|value| split_tool(&value))
}

/// The compilers tried, in this order, when no variable names one. The
/// order is fixed: the first that is installed is used whatever the job
/// count. g++ comes before clang++ where both are there (`c++` is the
/// system's own choice): at the opt-level used for proc macros it builds the
/// core about as fast and the core it builds expands faster.
pub fn default_compilers(target: &str) -> &'static [&'static str] {
    if is_msvc(target) {
        &["cl.exe", "clang-cl.exe"]
    } else {
        &["c++", "g++", "clang++"]
    }
}

/// The dialect of `program`, from its file name: `cl` and `clang-cl`
/// (with or without `.exe` or a version suffix) take MSVC's options.
pub fn style_of(program: &str) -> Style {
    let name = base_name(program).to_ascii_lowercase();
    let stem = name.strip_suffix(".exe").unwrap_or(&name);
    if stem == "cl" || stem.starts_with("clang-cl") {
        Style::Msvc
    } else {
        Style::Gnu
    }
}

/// The optimisation flag for cargo's `OPT_LEVEL`. Level 0, which cargo
/// gives proc macros in both its dev and release profiles, still optimises
/// lightly: `-Og` costs little compile time over `-O0` and the macro then
/// expands about twice as fast on every build of the user's crate.
pub fn opt_flag(style: Style, opt_level: &str) -> &'static str {
    match (style, opt_level) {
        (Style::Gnu, "1") => "-O1",
        (Style::Gnu, "2" | "3") => "-O2",
        (Style::Gnu, "s" | "z") => "-Os",
        (Style::Gnu, _) => "-Og",
        (Style::Msvc, "2" | "3") => "/O2",
        (Style::Msvc, _) => "/O1",
    }
}

/// Every flag of a compile except the source and the object.
pub fn compile_flags(style: Style, inputs: &CompileInputs, env: Env) -> Vec<String> {
    let mut flags: Vec<String> = Vec::new();
    match style {
        Style::Gnu => {
            flags.push("-std=c++17".to_string());
            if !is_windows(inputs.target) {
                // Position-independent code for the macro's shared library;
                // hidden symbols so that only the C entry is exported.
                flags.push("-fPIC".to_string());
                flags.push("-fvisibility=hidden".to_string());
            }
            flags.push("-ffunction-sections".to_string());
            flags.push("-fdata-sections".to_string());
            let opt = opt_flag(style, inputs.opt_level);
            flags.push(opt.to_string());
            if inputs.gcc && opt == "-Og" {
                // `-Og` leaves out what `-O1` has here: folding a static
                // function called once into its caller means fewer
                // functions to compile (about 5 % less CPU for the core) and
                // fewer calls at run time (about 10 % faster expansion).
                flags.push("-finline-functions-called-once".to_string());
            }
            add_include_flags(&mut flags, style, inputs.include_dir);
            if inputs.fault_injection {
                flags.push("-DQUORVEL_FAULT_INJECTION".to_string());
            }
        }
        Style::Msvc => {
            flags.push("/nologo".to_string());
            flags.push("/std:c++17".to_string());
            flags.push("/EHsc".to_string());
            // The C runtime Rust links on this target: the DLL one unless
            // the target feature crt-static asks for the static one.
            flags.push(if inputs.crt_static { "/MT" } else { "/MD" }.to_string());
            // The sources are UTF-8 (a few comments are not ASCII).
            flags.push("/utf-8".to_string());
            flags.push(opt_flag(style, inputs.opt_level).to_string());
            add_include_flags(&mut flags, style, inputs.include_dir);
            if inputs.fault_injection {
                flags.push("/DQUORVEL_FAULT_INJECTION".to_string());
            }
        }
    }
    // The user's flags come last so that they can override ours (`-O0 -g`).
    if let Some(value) = env_value("CXXFLAGS", inputs.target, env) {
        add_words(&mut flags, &value);
    }
    flags
}

/// Adds the flags that put `dir` on the include path.
pub fn add_include_flags(flags: &mut Vec<String>, style: Style, dir: &str) {
    match style {
        Style::Gnu => {
            flags.push("-I".to_string());
            flags.push(dir.to_string());
        }
        Style::Msvc => flags.push(joined(&["/I", dir])),
    }
}

/// The arguments that compile `source` into `object`.
pub fn compile_args(style: Style, source: &str, object: &str) -> Vec<String> {
    let mut args = Vec::new();
    match style {
        Style::Gnu => {
            args.push("-c".to_string());
            args.push(source.to_string());
            args.push("-o".to_string());
            args.push(object.to_string());
        }
        Style::Msvc => {
            args.push("/c".to_string());
            args.push(source.to_string());
            args.push(joined(&["/Fo", object]));
        }
    }
    args
}

pub fn object_extension(style: Style) -> &'static str {
    match style {
        Style::Gnu => "o",
        Style::Msvc => "obj",
    }
}

/// The archive's file name, as rustc looks for `static=quorvel_core`.
pub fn archive_file_name(target: &str) -> String {
    if is_msvc(target) {
        joined(&[LIB_NAME, ".lib"])
    } else {
        joined(&["lib", LIB_NAME, ".a"])
    }
}

/// `AR` and its variants when set; otherwise the archiver that comes with
/// the compiler: `lib.exe` beside `cl.exe` (or from the `PATH`),
/// `llvm-lib` for clang-cl, `ar` for the GCC dialect.
pub fn archiver(target: &str, compiler: &Tool, env: Env) -> Tool {
    if let Some(value) = env_value("AR", target, env) {
        return split_tool(&value);
    }
    match style_of(&compiler.program) {
        Style::Gnu => split_tool("ar"),
        Style::Msvc => {
            let name = base_name(&compiler.program);
            let (dir, _) = compiler
                .program
                .split_at(compiler.program.len() - name.len());
            let lib = if name.to_ascii_lowercase().starts_with("clang-cl") {
                "llvm-lib.exe"
            } else {
                "lib.exe"
            };
            split_tool(&joined(&[dir, lib]))
        }
    }
}

/// The archiver's arguments: a fresh archive of `objects`. The archive
/// dialect follows the archiver: `lib.exe` and `llvm-lib` take MSVC's.
pub fn archive_args(archiver: &Tool, archive: &str, objects: &[String]) -> Vec<String> {
    let name = base_name(&archiver.program).to_ascii_lowercase();
    let stem = name.strip_suffix(".exe").unwrap_or(&name);
    let mut args = Vec::new();
    if stem == "lib" || stem.starts_with("llvm-lib") {
        args.push("/NOLOGO".to_string());
        args.push(joined(&["/OUT:", archive]));
    } else {
        args.push("crs".to_string());
        args.push(archive.to_string());
    }
    for object in objects {
        args.push(object.clone());
    }
    args
}

/// The C++ runtime to link: `CXXSTDLIB` and its variants when set (blank
/// means none), none on MSVC (the compiler's objects name their runtime
/// libraries themselves), libc++ where it is the system's runtime, libstdc++
/// elsewhere.
pub fn cxx_runtime(target: &str, env: Env) -> Option<String> {
    for name in &env_names("CXXSTDLIB", target) {
        if let Some(value) = env(name) {
            let value = trimmed(&value);
            return if value.is_empty() {
                None
            } else {
                Some(value.to_string())
            };
        }
    }
    if is_msvc(target) {
        None
    } else if uses_libcxx(target) {
        Some("c++".to_string())
    } else {
        Some("stdc++".to_string())
    }
}

/// What build.rs prints for cargo once the archive is in `out_dir`.
pub fn link_lines(target: &str, out_dir: &Path, env: Env) -> Vec<String> {
    let mut lines = Vec::new();
    lines.push(format!(
        "cargo:rustc-link-search=native={}",
        out_dir.display()
    ));
    lines.push(joined(&["cargo:rustc-link-lib=static=", LIB_NAME]));
    if let Some(runtime) = cxx_runtime(target, env) {
        lines.push(joined(&["cargo:rustc-link-lib=", &runtime]));
    }
    lines
}

/// The one error for a machine without a usable C++ compiler.
pub fn missing_compiler_message(target: &str) -> String {
    let named = if is_msvc(target) {
        "cl.exe or clang-cl.exe"
    } else {
        "c++, g++ or clang++"
    };
    format!(
        "no C++17 compiler found (looked for {named}, and for the variables CXX, HOST_CXX, \
         CXX_{target}). quorvel's core is C++ and needs one to build. Install it with:\n\
         \x20 Debian/Ubuntu: sudo apt-get install g++\n\
         \x20 Fedora:        sudo dnf install gcc-c++\n\
         \x20 macOS:         xcode-select --install\n\
         \x20 Windows:       the Visual Studio Build Tools with the \"Desktop development with C++\" \
         workload (the one rustup asks for), then build from a Developer Command Prompt or let \
         quorvel find it through vswhere.exe\n\
         or set CXX to a C++17 compiler."
    )
}
