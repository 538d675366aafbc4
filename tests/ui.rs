//! Compile-fail cases: each `tests/ui/NAME.rs` is compiled with rustc against
//! the macro that cargo built for this test run, and its diagnostics must
//! equal `tests/ui/NAME.stderr` (paths shown as `$DIR`). Run with
//! `QUORVEL_BLESS=1` to write the `.stderr` files that differ from the
//! current output (`scripts/bless.sh` blesses every golden file at once),
//! then review them in the diff.

mod rustc_harness;

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Stdio};

use rustc_harness::{macro_dylib, rustc_command, work_dir};

#[test]
fn ui_cases_match_their_expected_diagnostics() {
    let dylib = macro_dylib();
    // This test belongs to the package in tests/.
    let case_dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("ui");
    let out_dir = work_dir("ui");
    let cases = case_files(&case_dir);
    assert!(!cases.is_empty(), "no cases in {}", case_dir.display());

    // Start every compiler first, then collect: the cases run in parallel.
    let running: Vec<(PathBuf, Child)> = cases
        .into_iter()
        .map(|case| {
            let child = start_rustc(&case, &dylib, &out_dir);
            (case, child)
        })
        .collect();

    let bless = env::var_os("QUORVEL_BLESS").is_some_and(|v| v == "1");
    let mut failures = Vec::new();
    for (case, child) in running {
        let output = child.wait_with_output().expect("wait for rustc");
        let actual = normalise(&String::from_utf8_lossy(&output.stderr), &case_dir);
        let expected_path = case.with_extension("stderr");
        let expected = fs::read_to_string(&expected_path).unwrap_or_default();
        if bless {
            // Only a changed file is written, so that the diff and the
            // files' times show what blessing changed.
            if expected != actual {
                fs::write(&expected_path, &actual).expect("write the .stderr file");
            }
            continue;
        }
        if actual != normalise(&expected, &case_dir) {
            failures.push(format!(
                "{}:\n--- expected\n{expected}\n--- actual\n{actual}",
                case.display()
            ));
        }
    }
    assert!(
        failures.is_empty(),
        "diagnostics differ (QUORVEL_BLESS=1 rewrites the .stderr files):\n\n{}",
        failures.join("\n\n")
    );
}

fn case_files(dir: &Path) -> Vec<PathBuf> {
    let mut cases: Vec<PathBuf> = fs::read_dir(dir)
        .expect("read tests/ui")
        .flatten()
        .map(|e| e.path())
        .filter(|p| p.extension().is_some_and(|e| e == "rs"))
        .collect();
    cases.sort();
    cases
}

fn start_rustc(case: &Path, dylib: &Path, out_dir: &Path) -> Child {
    rustc_command(case, "lib", dylib, out_dir)
        .stdout(Stdio::null())
        .stderr(Stdio::piped())
        .spawn()
        .expect("start rustc")
}

/// Shows the case directory as `$DIR` and drops trailing whitespace, so that
/// the expected files do not depend on where the checkout lives.
fn normalise(stderr: &str, case_dir: &Path) -> String {
    let dir = case_dir.display().to_string();
    let mut out = String::new();
    for line in stderr.replace(&dir, "$DIR").lines() {
        out.push_str(line.trim_end());
        out.push('\n');
    }
    while out.ends_with("\n\n") {
        out.pop();
    }
    out
}
