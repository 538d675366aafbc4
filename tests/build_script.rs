//! The build script run by hand, as cargo would run it, with stand-in
//! compilers and archivers that log their arguments: MSVC-style commands for
//! a `*-windows-msvc` target, the compiler's output passed on as warnings,
//! and one compiler at a time under the job token cargo gives the script,
//! with every token of cargo's jobserver left to cargo, failures included.
#![cfg(target_os = "linux")]

use std::collections::BTreeMap;
use std::env;
use std::ffi::{c_int, OsString};
use std::fs::{self, OpenOptions};
use std::os::unix::fs::{OpenOptionsExt, PermissionsExt};
use std::os::unix::io::{AsRawFd, FromRawFd};
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::OnceLock;

// The repository root: this test belongs to the package in tests/.
const ROOT: &str = concat!(env!("CARGO_MANIFEST_DIR"), "/..");
const O_NONBLOCK: c_int = 0o4000;
const F_SETFL: c_int = 4;

extern "C" {
    fn pipe(fds: *mut c_int) -> c_int;
    fn fcntl(fd: c_int, cmd: c_int, ...) -> c_int;
    fn write(fd: c_int, buf: *const u8, count: usize) -> isize;
    fn read(fd: c_int, buf: *mut u8, count: usize) -> isize;
}

/// build.rs compiled once for this test binary.
fn build_script() -> &'static Path {
    static SCRIPT: OnceLock<PathBuf> = OnceLock::new();
    SCRIPT.get_or_init(|| {
        let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("build-script");
        fs::create_dir_all(&dir).unwrap();
        let exe = dir.join("build-script-build");
        let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
        let out = Command::new(rustc)
            .args([
                "--edition",
                "2021",
                "--crate-name",
                "build_script_build",
                "-o",
            ])
            .arg(&exe)
            .arg(Path::new(ROOT).join("build.rs"))
            .output()
            .expect("run rustc");
        assert!(
            out.status.success(),
            "build.rs does not compile:\n{}",
            String::from_utf8_lossy(&out.stderr)
        );
        exe
    })
}

/// A fresh folder of the test's own.
fn work(name: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR"))
        .join("build-script")
        .join(name);
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(dir.join("out")).unwrap();
    dir
}

fn script(path: &Path, text: &str) {
    fs::write(path, text).unwrap();
    fs::set_permissions(path, fs::Permissions::from_mode(0o755)).unwrap();
}

/// Runs the build script for `target` with only the variables cargo sets
/// and `vars`.
fn run_build_script(dir: &Path, target: &str, vars: &[(&str, String)]) -> Output {
    let mut cmd = Command::new(build_script());
    cmd.env_clear()
        .env("PATH", env::var_os("PATH").unwrap_or_default())
        .env("CARGO_MANIFEST_DIR", ROOT)
        .env("OUT_DIR", dir.join("out"))
        .env("TARGET", target)
        .env("HOST", target)
        .env("OPT_LEVEL", "0")
        .env("NUM_JOBS", "8")
        .stdin(Stdio::null());
    for (k, v) in vars {
        cmd.env(k, v);
    }
    cmd.output().expect("run the build script")
}

fn lines_of(path: &Path) -> Vec<String> {
    fs::read_to_string(path)
        .unwrap_or_default()
        .lines()
        .map(String::from)
        .collect()
}

#[test]
fn msvc_target_drives_cl_and_lib_with_msvc_arguments() {
    // A stand-in cl.exe and lib.exe: log the arguments, make the output.
    let cases = [("", "/MD"), ("crt-static", "/MT")];
    for (features, runtime) in cases {
        let dir = work(&format!("msvc{runtime}"));
        let cl = dir.join("cl.exe");
        let lib = dir.join("lib.exe");
        script(&cl, "#!/bin/sh\necho \"$*\" >> \"$STANDIN_LOG.cl\"\nfor a; do case \"$a\" in /Fo*) : > \"${a#/Fo}\";; esac; done\n");
        script(&lib, "#!/bin/sh\necho \"$*\" >> \"$STANDIN_LOG.lib\"\nfor a; do case \"$a\" in /OUT:*) : > \"${a#/OUT:}\";; esac; done\n");
        let log = dir.join("log");
        let out = run_build_script(
            &dir,
            "x86_64-pc-windows-msvc",
            &[
                ("CXX", cl.display().to_string()),
                ("AR", lib.display().to_string()),
                ("CARGO_CFG_TARGET_FEATURE", features.to_string()),
                ("STANDIN_LOG", log.display().to_string()),
            ],
        );
        let stdout = String::from_utf8_lossy(&out.stdout);
        assert!(
            out.status.success(),
            "{stdout}\n{}",
            String::from_utf8_lossy(&out.stderr)
        );

        let out_dir = dir.join("out");
        let core = Path::new(ROOT).join("src/core");
        let mut compiles = lines_of(&log.with_extension("cl"));
        compiles.sort();
        assert!(!compiles.is_empty());
        for (i, line) in compiles.iter().enumerate() {
            // Run in the unit's folder: the unit and its object by name.
            let expected = format!(
                "/nologo /std:c++17 /EHsc {runtime} /utf-8 /O1 /I{} /c core_{i}.cpp /Focore_{i}.obj",
                core.display(),
            );
            assert_eq!(*line, expected);
            assert!(out_dir
                .join("unity")
                .join(format!("core_{i}.obj"))
                .is_file());
        }
        let archives = lines_of(&log.with_extension("lib"));
        assert_eq!(archives.len(), 1, "{archives:?}");
        let lib_out = out_dir.join("quorvel_core.lib");
        assert!(
            archives[0].starts_with(&format!("/NOLOGO /OUT:{} ", lib_out.display())),
            "{}",
            archives[0]
        );
        assert_eq!(archives[0].matches(".obj").count(), compiles.len());
        assert!(lib_out.is_file());

        assert!(
            stdout.contains(&format!(
                "cargo:rustc-link-search=native={}\n",
                out_dir.display()
            )),
            "{stdout}"
        );
        assert!(
            stdout.contains("cargo:rustc-link-lib=static=quorvel_core\n"),
            "{stdout}"
        );
        // MSVC's objects name their C++ runtime themselves.
        assert!(
            !stdout.contains("stdc++") && !stdout.contains("rustc-link-lib=c++"),
            "{stdout}"
        );
    }
}

/// How cargo hands a build script its jobserver.
#[derive(Clone, Copy, Debug)]
enum Form {
    Fifo,
    Pipe,
}

/// A jobserver holding `tokens` free tokens: the flags naming it, and a
/// way to count the tokens in it afterwards.
struct Jobserver {
    flags: String,
    read_fd: c_int,
    /// The fifo or the pipe's two ends, closed when the test is done.
    _files: Vec<fs::File>,
}

impl Jobserver {
    fn new(form: Form, dir: &Path, tokens: usize) -> Jobserver {
        let (flags, read_fd, write_fd, files) = match form {
            Form::Fifo => {
                let path = dir.join("fifo");
                let status = Command::new("mkfifo")
                    .arg(&path)
                    .status()
                    .expect("run mkfifo");
                assert!(status.success());
                let file = OpenOptions::new()
                    .read(true)
                    .write(true)
                    .custom_flags(O_NONBLOCK)
                    .open(&path)
                    .unwrap();
                let fd = file.as_raw_fd();
                (
                    format!("-j --jobserver-auth=fifo:{}", path.display()),
                    fd,
                    fd,
                    vec![file],
                )
            }
            Form::Pipe => {
                let mut fds = [0 as c_int; 2];
                // SAFETY: `fds` has room for the two descriptors.
                assert_eq!(unsafe { pipe(fds.as_mut_ptr()) }, 0);
                // SAFETY: the two descriptors are new and owned here; the
                // build script inherits them, as cargo's jobs do.
                let ends =
                    unsafe { vec![fs::File::from_raw_fd(fds[0]), fs::File::from_raw_fd(fds[1])] };
                let flags = format!(
                    "-j --jobserver-fds={0},{1} --jobserver-auth={0},{1}",
                    fds[0], fds[1]
                );
                (flags, fds[0], fds[1], ends)
            }
        };
        for _ in 0..tokens {
            // SAFETY: one byte from a live buffer.
            assert_eq!(unsafe { write(write_fd, b"+".as_ptr(), 1) }, 1);
        }
        Jobserver {
            flags,
            read_fd,
            _files: files,
        }
    }

    /// Takes every token left and counts them (once the build script is
    /// done, so that making the descriptor non-blocking affects no one).
    fn drain(&self) -> usize {
        // SAFETY: sets the flags of our own descriptor.
        unsafe { fcntl(self.read_fd, F_SETFL, O_NONBLOCK) };
        let mut count = 0;
        let mut byte = 0u8;
        // SAFETY: reads one byte into `byte`.
        while unsafe { read(self.read_fd, &mut byte, 1) } == 1 {
            count += 1;
        }
        count
    }
}

/// A stand-in GNU-style compiler that logs when each compile starts and
/// ends, fails on `fail_unit` and makes its object otherwise.
fn logging_compiler(dir: &Path, fail_unit: &str) -> PathBuf {
    let cxx = dir.join("c++");
    let text = format!(
        "#!/bin/sh\n\
         [ \"$1\" = --version ] && exit 0\n\
         echo \"start $(date +%s%N)\" >> \"$STANDIN_LOG\"\n\
         sleep 0.3\n\
         echo \"end $(date +%s%N)\" >> \"$STANDIN_LOG\"\n\
         case \"$*\" in *{fail_unit}.cpp*) echo 'error: stand-in failure' >&2; exit 1;; esac\n\
         while [ $# -gt 1 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift; done\n"
    );
    script(&cxx, &text);
    let ar = dir.join("ar");
    script(&ar, "#!/bin/sh\n: > \"$2\"\n");
    cxx
}

/// Runs the build script for Linux with the logging stand-ins (see
/// `logging_compiler`) and the variable `extra`; returns its output and the
/// most compiles that ran at once.
fn run_logged(dir: &Path, fail_unit: &str, extra: (&str, String)) -> (Output, usize) {
    let cxx = logging_compiler(dir, fail_unit);
    let log = dir.join("log");
    let vars = [
        ("CXX", cxx.display().to_string()),
        ("AR", dir.join("ar").display().to_string()),
        ("STANDIN_LOG", log.display().to_string()),
        extra,
    ];
    let out = run_build_script(dir, "x86_64-unknown-linux-gnu", &vars);
    (out, most_at_once(&log))
}

/// The most compiles that ran at once, from a log of start and end times.
fn most_at_once(log: &Path) -> usize {
    let mut events = BTreeMap::new();
    for line in lines_of(log) {
        let (what, time) = line.split_once(' ').unwrap();
        let time: u128 = time.parse().unwrap();
        // Ends sort before starts at the same instant.
        *events.entry((time, what == "start")).or_insert(0i64) += 1;
    }
    let (mut now, mut most) = (0i64, 0i64);
    for ((_, is_start), n) in events {
        now += if is_start { n } else { -n };
        most = most.max(now);
    }
    most as usize
}

#[test]
fn jobserver_tokens_bound_the_compilers_and_all_come_back() {
    // (form, free tokens, unit whose compile fails)
    let cases = [
        (Form::Fifo, 1, "none"),
        (Form::Pipe, 2, "none"),
        (Form::Fifo, 3, "core_0"),
        (Form::Pipe, 1, "core_0"),
    ];
    for (form, tokens, fail_unit) in cases {
        let dir = work(&format!("jobs-{form:?}-{tokens}-{fail_unit}"));
        let server = Jobserver::new(form, &dir, tokens);
        let (out, most) = run_logged(&dir, fail_unit, ("CARGO_MAKEFLAGS", server.flags.clone()));
        let stderr = String::from_utf8_lossy(&out.stderr);
        let label = format!("{form:?} with {tokens} token(s), failing {fail_unit}");
        assert_eq!(
            out.status.success(),
            fail_unit == "none",
            "{label}:\n{stderr}"
        );
        if fail_unit != "none" {
            assert!(stderr.contains("stand-in failure"), "{label}:\n{stderr}");
        }
        // The implicit token plus those in the jobserver.
        assert!(most <= tokens + 1, "{label}: {most} compilers at once");
        assert!(most >= 1, "{label}: no compile ran");
        assert_eq!(server.drain(), tokens, "{label}: tokens lost");
    }
}

#[test]
fn one_compiler_runs_at_a_time_whatever_num_jobs() {
    let dir = work("num-jobs");
    let (out, most) = run_logged(&dir, "none", ("NUM_JOBS", "2".to_string()));
    assert!(
        out.status.success(),
        "{}",
        String::from_utf8_lossy(&out.stderr)
    );
    assert_eq!(most, 1, "{most} compilers at once with NUM_JOBS=2");
}

#[test]
fn a_second_run_compiles_only_what_is_out_of_date() {
    let dir = work("rebuilds");
    let cxx = logging_compiler(&dir, "none");
    let log = dir.join("log");
    let object = dir.join("out/unity/core_0.o");
    let vars = |flags: &str| {
        [
            ("CXX", cxx.display().to_string()),
            ("AR", dir.join("ar").display().to_string()),
            ("STANDIN_LOG", log.display().to_string()),
            ("CXXFLAGS", flags.to_string()),
        ]
    };
    // (what changed before the run, its flags, compiles expected)
    let steps = [
        ("nothing built yet", "", 1),
        ("nothing", "", 0),
        ("the object is older than the sources", "", 1),
        ("nothing", "", 0),
        ("the flags", "-DX", 1),
    ];
    for (change, flags, expected) in steps {
        if change.starts_with("the object") {
            let file = fs::File::options().write(true).open(&object).unwrap();
            file.set_modified(std::time::UNIX_EPOCH + std::time::Duration::from_secs(1))
                .unwrap();
        }
        let _ = fs::remove_file(&log);
        let out = run_build_script(&dir, "x86_64-unknown-linux-gnu", &vars(flags));
        assert!(
            out.status.success(),
            "{change}: {}",
            String::from_utf8_lossy(&out.stderr)
        );
        let compiles = lines_of(&log)
            .iter()
            .filter(|l| l.starts_with("start"))
            .count();
        assert_eq!(compiles, expected, "after a change of {change}");
        assert!(dir.join("out/libquorvel_core.a").is_file(), "{change}");
    }
}

#[test]
fn compiler_output_becomes_one_warning_per_line() {
    // (target, compiler's name, the warnings cargo must be given): lines as
    // `str::lines` splits them, blank ones left out, and for cl.exe the
    // line naming the unit it compiles (which cl.exe always prints) too.
    let output = "one\\r\\n\\r\\n  \\n\\ttwo\\ncore_0.cpp\\r\\n core_0.cpp \\nlast\\r";
    let gnu = ["one", "\ttwo", "core_0.cpp", " core_0.cpp ", "last\r"];
    let msvc = ["one", "\ttwo", "last\r"];
    let cases = [
        ("x86_64-unknown-linux-gnu", "c++", &gnu[..]),
        ("x86_64-pc-windows-msvc", "cl.exe", &msvc[..]),
    ];
    for (target, name, expected) in cases {
        let dir = work(&format!("warnings-{name}"));
        let cxx = dir.join(name);
        let text = format!(
            "#!/bin/sh\n\
             [ \"$1\" = --version ] && exit 0\n\
             printf '{output}'\n\
             for a; do case \"$a\" in /Fo*) : > \"${{a#/Fo}}\";; esac; done\n\
             while [ $# -gt 1 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift; done\n"
        );
        script(&cxx, &text);
        let ar = dir.join("ar");
        script(&ar, "#!/bin/sh\nexit 0\n");
        let vars = [
            ("CXX", cxx.display().to_string()),
            ("AR", ar.display().to_string()),
        ];
        let out = run_build_script(&dir, target, &vars);
        let stdout = String::from_utf8_lossy(&out.stdout);
        assert!(
            out.status.success(),
            "{target}: {}",
            String::from_utf8_lossy(&out.stderr)
        );
        let mut warnings = Vec::new();
        for line in stdout.split('\n') {
            if let Some(warning) = line.strip_prefix("cargo:warning=") {
                warnings.push(warning);
            }
        }
        assert_eq!(warnings, expected, "{target}");
    }
}

#[test]
fn a_missing_compiler_is_one_clear_error() {
    let dir = work("no-compiler");
    let out = run_build_script(
        &dir,
        "x86_64-unknown-linux-gnu",
        &[("CXX", dir.join("nope").display().to_string())],
    );
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert!(!out.status.success());
    assert_eq!(
        stderr.matches("error: quorvel build:").count(),
        1,
        "{stderr}"
    );
    assert!(stderr.contains("does not run"), "{stderr}");

    // Nothing on the PATH either.
    let mut cmd = Command::new(build_script());
    let out = cmd
        .env_clear()
        .env("PATH", dir.join("empty"))
        .env("CARGO_MANIFEST_DIR", ROOT)
        .env("OUT_DIR", dir.join("out"))
        .env("TARGET", "x86_64-unknown-linux-gnu")
        .output()
        .unwrap();
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert!(!out.status.success());
    assert!(
        stderr.contains("no C++17 compiler found") && stderr.contains("apt-get install g++"),
        "{stderr}"
    );
}

#[test]
fn two_output_directories_get_the_same_units_command_and_objects() {
    // A compiler cache keys on the unit's text and the compile line, and a
    // reproducible build gives the same bytes: neither may name OUT_DIR.
    let short = work("same-a");
    let long = work("same-b/in/a/deeper/folder");
    fs::create_dir_all(long.join("out")).unwrap();
    for dir in [&short, &long] {
        let out = run_build_script(dir, "x86_64-unknown-linux-gnu", &[]);
        assert!(
            out.status.success(),
            "{}",
            String::from_utf8_lossy(&out.stderr)
        );
    }
    let files = ["quorvel_core.cmd", "libquorvel_core.a"];
    let mut compared = Vec::new();
    for name in files {
        compared.push(PathBuf::from(name));
    }
    for entry in fs::read_dir(short.join("out/unity")).unwrap() {
        let name = entry.unwrap().file_name();
        let name = Path::new(&name);
        if name.extension().is_some_and(|e| e == "o" || e == "cpp") {
            compared.push(Path::new("unity").join(name));
        }
    }
    assert!(compared
        .iter()
        .any(|p| p.extension().is_some_and(|e| e == "o")));
    for file in &compared {
        let a = fs::read(short.join("out").join(file)).unwrap();
        let b = fs::read(long.join("out").join(file)).unwrap();
        assert!(
            a == b,
            "{} differs between output directories",
            file.display()
        );
        if file.extension().is_some_and(|e| e == "cpp") {
            let text = String::from_utf8(a).unwrap();
            assert!(text.contains("#include \"syntax/tree.cpp\"\n"), "{text}");
            assert!(!text.contains("#include \"/"), "{text}");
        }
    }
}
