//! Compiles the C++ core into a static library and links it into the macro.
//!
//! No crates: the package must build offline with only a Rust toolchain and a
//! C++17 compiler. The decisions (compiler, flags, archiver, link lines) are
//! pure functions in `build_script/plan.rs`; running them (finding the
//! compiler, compiling, archiving) is `build_script/compile.rs`; the sources
//! and their translation unit are `build_script/units.rs`; finding MSVC
//! outside a developer prompt is `build_script/msvc.rs`, compiled on Windows
//! hosts only. This file picks the macro's sources and runs the plan;
//! tools/expand/build.rs runs the same plan for `quorvel-expand`.
//!
//! The script itself is written plainly (loops, no threads, few closures):
//! cargo compiles it unoptimised before anything else can start, so its own
//! compile time is part of every clean build.

#[path = "build_script/compile.rs"]
mod compile;
// Only a Windows host runs the Visual Studio installer's tools. The test
// command type-checks the module on other hosts (`--cfg quorvel_windows_check`).
#[cfg(any(windows, quorvel_windows_check))]
#[path = "build_script/msvc.rs"]
mod msvc;
#[path = "build_script/plan.rs"]
mod plan;
#[path = "build_script/units.rs"]
mod units;

use std::path::PathBuf;

use compile::{env_or_fail, fail, lookup, or_fail};
use plan::CompileInputs;

const CORE_DIR: &str = "src/core";

/// Set to `1` at build time, compiles the core's fault-injection hook in
/// (tests/injected_failure.rs); normal builds never contain it.
const FAULT_INJECTION_ENV: &str = "QUORVEL_FAULT_INJECTION";

fn main() {
    let root = PathBuf::from(env_or_fail("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env_or_fail("OUT_DIR"));
    let target = env_or_fail("TARGET");
    let core = root.join(CORE_DIR);

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    or_fail(units::collect_files(&core, &mut sources, &mut headers));
    if sources.is_empty() {
        fail("no C++ sources under src/core");
    }
    emit_rerun_lines(&target, &sources, &headers);
    or_fail(units::check_macro_sources(&core, &sources));

    let compiler = compile::find_compiler(&target, &lookup);
    // Unset, like any level the plan does not know, means opt-level 0.
    let opt_level = lookup("OPT_LEVEL").unwrap_or_default();
    let features = lookup("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
    let include_dir = core.display().to_string();
    let inputs = CompileInputs {
        target: &target,
        opt_level: &opt_level,
        crt_static: plan::crt_static(&features),
        include_dir: &include_dir,
        gcc: compiler.gcc,
        fault_injection: lookup(FAULT_INJECTION_ENV).as_deref() == Some("1"),
    };
    let flags = plan::compile_flags(compiler.style, &inputs, &lookup);
    let extension = plan::object_extension(compiler.style);
    let units = [units::plan_unit(&out_dir, Some(&core), sources, extension)];

    compile::build_archive(&target, &compiler, &flags, &units, &headers, &out_dir);
    for line in &plan::link_lines(&target, &out_dir, &lookup) {
        println!("{line}");
    }
}

fn emit_rerun_lines(target: &str, sources: &[PathBuf], headers: &[PathBuf]) {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=build_script");
    // The directory itself too, so that adding a source or header is noticed.
    println!("cargo:rerun-if-changed={CORE_DIR}");
    for file in sources {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    for file in headers {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    for name in &plan::tracked_env_vars(target) {
        println!("cargo:rerun-if-env-changed={name}");
    }
    println!("cargo:rerun-if-env-changed={FAULT_INJECTION_ENV}");
}
