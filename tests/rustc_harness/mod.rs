//! Compiling a small crate with rustc against a build of the macro, for the
//! tests that need to see what the compiler itself reports.
#![allow(dead_code)]

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};

/// The proc-macro library cargo built for this run: the newest
/// `libquorvel-*.so` (or the platform's equivalent) beside the test binary.
pub fn macro_dylib() -> PathBuf {
    let exe = env::current_exe().expect("path of the test binary");
    let deps = exe.parent().expect("the deps directory");
    let prefix = format!("{}quorvel-", env::consts::DLL_PREFIX);
    fs::read_dir(deps)
        .expect("read the deps directory")
        .flatten()
        .filter(|e| {
            let name = e.file_name().to_string_lossy().into_owned();
            name.starts_with(&prefix) && name.ends_with(env::consts::DLL_SUFFIX)
        })
        .filter_map(|e| Some((e.metadata().ok()?.modified().ok()?, e.path())))
        .max()
        .map(|(_, path)| path)
        .unwrap_or_else(|| panic!("no {prefix}* in {}", deps.display()))
}

/// A work folder of the test's own under cargo's temporary directory.
pub fn work_dir(name: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    fs::create_dir_all(&dir).expect("create the work directory");
    dir
}

/// A rustc command (edition 2021, plain-text diagnostics) for `file` with the
/// macro `dylib` as the `quorvel` crate, writing into `out_dir`. `crate_type`
/// "lib" only checks (metadata); "bin" links.
pub fn rustc_command(file: &Path, crate_type: &str, dylib: &Path, out_dir: &Path) -> Command {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let mut extern_arg = OsString::from("quorvel=");
    extern_arg.push(dylib);
    let mut cmd = Command::new(rustc);
    cmd.args(["--edition", "2021", "--crate-type", crate_type])
        .args(["--error-format=human", "--color", "never"])
        .arg("--extern")
        .arg(extern_arg)
        .arg("--out-dir")
        .arg(out_dir)
        .arg(file)
        .stdin(Stdio::null());
    if crate_type == "lib" {
        cmd.args(["--emit", "metadata"]);
    }
    cmd
}

/// rustc on `source`, written to `dir/name.rs` (see `rustc_command`), with
/// `envs` added to its environment.
pub fn rustc(
    dir: &Path,
    name: &str,
    source: &str,
    crate_type: &str,
    dylib: &Path,
    envs: &[(&str, &str)],
) -> Output {
    let file = dir.join(format!("{name}.rs"));
    fs::write(&file, source).expect("write the case");
    let mut cmd = rustc_command(&file, crate_type, dylib, dir);
    for (k, v) in envs {
        cmd.env(k, v);
    }
    cmd.output().expect("run rustc")
}

/// Fails the test when rustc's diagnostics show anything worse than an
/// ordinary error: an internal compiler error, a crash, an abort.
pub fn assert_no_compiler_fault(stderr: &str) {
    for worse in [
        "internal compiler error",
        "thread 'rustc' panicked",
        "SIGSEGV",
        "SIGABRT",
        "overflowed its stack",
    ] {
        assert!(!stderr.contains(worse), "`{worse}` in:\n{stderr}");
    }
}
