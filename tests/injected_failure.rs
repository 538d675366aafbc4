//! An internal failure of the core reaches the user as one ordinary compile
//! error, "custom attribute panicked" with the core's message: no compiler
//! crash, no abort. The macro is built a second time, into a target folder
//! of its own, with `QUORVEL_FAULT_INJECTION=1`, which compiles in the
//! core's hook: an item naming `__quorvel_inject_internal_failure` fails as a
//! broken invariant would. A small crate is then compiled with rustc against
//! each build of the macro.

mod rustc_harness;

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

use rustc_harness::{assert_no_compiler_fault, macro_dylib, rustc, work_dir};

const MARKER: &str = "__quorvel_inject_internal_failure";
const MESSAGE: &str = "quorvel: internal error: injected internal failure (fault-injection build)";

/// A crate whose annotated trait names the marker (as a parameter, where
/// any build of the macro accepts it).
const CASE: &str = r#"
use quorvel::quorvel;

#[quorvel]
pub trait Store {
    async fn put(&self, __quorvel_inject_internal_failure: u8) -> u8;
}
"#;

#[test]
fn injected_internal_failure_is_one_compile_error_and_normal_builds_lack_the_hook() {
    let work = work_dir("injected-failure");
    // The macro cargo built for this test run: no hook, so the item expands.
    let normal = macro_dylib();
    assert!(
        !contains(&normal, MARKER),
        "{} contains the fault-injection hook",
        normal.display()
    );
    let out = rustc(&work, "normal", CASE, "lib", &normal, &[]);
    assert!(
        out.status.success(),
        "the normal build should expand the case:\n{}",
        String::from_utf8_lossy(&out.stderr)
    );

    // The fault-injection build: the same item fails inside the core.
    let injected = build_with_fault_injection(&work.join("target"));
    assert!(
        contains(&injected, MARKER),
        "{} lacks the hook",
        injected.display()
    );
    let out = rustc(&work, "injected", CASE, "lib", &injected, &[]);
    let stderr = String::from_utf8_lossy(&out.stderr);
    // Exit status 1 is an ordinary compile error; an internal compiler error
    // exits with 101, a crash by a signal.
    assert_eq!(
        out.status.code(),
        Some(1),
        "rustc did not fail normally:\n{stderr}"
    );
    assert_eq!(
        stderr.matches("error: custom attribute panicked").count(),
        1,
        "{stderr}"
    );
    assert!(stderr.contains(MESSAGE), "{stderr}");
    assert_no_compiler_fault(&stderr);
}

/// Corrupted answers: the fault-injection build answers an item naming
/// one of the markers with a single token of that kind, whose text is the
/// item's raw string. Each must end in the shim's one "malformed output"
/// error. Handed to the compiler's lexer, these texts would be a fatal error
/// of its own ("unterminated double quote string" and the like) and the
/// call would end as "custom attribute panicked" with no message.
#[test]
fn corrupted_answer_texts_are_the_shims_error_not_the_lexers() {
    let work = work_dir("injected-failure");
    let injected = build_with_fault_injection(&work.join("target"));
    let cases = [
        (
            "literal_quote",
            "__quorvel_inject_literal_answer",
            "\"abc",
            "literal",
        ),
        (
            "literal_comment",
            "__quorvel_inject_literal_answer",
            "/*",
            "literal",
        ),
        (
            "literal_raw",
            "__quorvel_inject_literal_answer",
            "r#\"",
            "literal",
        ),
        (
            "literal_tick",
            "__quorvel_inject_literal_answer",
            "'",
            "literal",
        ),
        (
            "literal_two",
            "__quorvel_inject_literal_answer",
            "1 /*",
            "literal",
        ),
        // Not an identifier character (a circled letter), and a name the
        // input does not hold.
        (
            "ident_symbol",
            "__quorvel_inject_ident_answer",
            "\u{24b6}",
            "identifier",
        ),
        (
            "ident_unknown",
            "__quorvel_inject_ident_answer",
            "gr\u{fc}n",
            "identifier",
        ),
    ];
    for (name, marker, text, what) in cases {
        let source = format!(
            "use quorvel::quorvel;\n\n#[quorvel]\npub trait Store {{\n    const TEXT: &'static str = r##\"{text}\"##;\n    async fn put(&self, {marker}: u8);\n}}\n"
        );
        let out = rustc(&work, name, &source, "lib", &injected, &[]);
        let stderr = String::from_utf8_lossy(&out.stderr);
        assert_eq!(out.status.code(), Some(1), "{name}:\n{stderr}");
        let message = format!("malformed output from the core: invalid {what} at record 0");
        assert!(stderr.contains(&message), "{name}:\n{stderr}");
        assert!(
            stderr.contains("aborting due to 1 previous error"),
            "{name}: other errors besides the shim's:\n{stderr}"
        );
        assert_no_compiler_fault(&stderr);
    }
}

/// Builds the macro's package with the hook into `target_dir`; returns the macro.
fn build_with_fault_injection(target_dir: &Path) -> PathBuf {
    let cargo = env::var_os("CARGO").unwrap_or_else(|| OsString::from("cargo"));
    // The macro's manifest, at the root above this test's package in tests/.
    let manifest = Path::new(env!("CARGO_MANIFEST_DIR")).join("../Cargo.toml");
    let out = Command::new(cargo)
        .args(["build", "--offline", "--lib", "--manifest-path"])
        .arg(&manifest)
        .arg("--target-dir")
        .arg(target_dir)
        .env("QUORVEL_FAULT_INJECTION", "1")
        .stdin(Stdio::null())
        .output()
        .expect("run cargo");
    assert!(
        out.status.success(),
        "cargo build with QUORVEL_FAULT_INJECTION=1 failed:\n{}",
        String::from_utf8_lossy(&out.stderr)
    );
    let name = format!(
        "{}quorvel{}",
        env::consts::DLL_PREFIX,
        env::consts::DLL_SUFFIX
    );
    let dylib = target_dir.join("debug").join(name);
    assert!(dylib.exists(), "no {}", dylib.display());
    dylib
}

/// Whether the file's bytes contain `needle`.
fn contains(path: &Path, needle: &str) -> bool {
    let bytes = fs::read(path).unwrap_or_else(|e| panic!("read {}: {e}", path.display()));
    bytes.windows(needle.len()).any(|w| w == needle.as_bytes())
}
