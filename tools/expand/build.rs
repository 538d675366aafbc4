//! Compiles the C++ core and quorvel-expand's own C++ into a static library
//! for the binary, with the macro's build plan: the same modules under
//! `build_script/` pick the compiler, its flags and the archiver, put the
//! core's sources and the tool's into a unity translation unit each and
//! compile the two one after the other.
//!
//! The tool needs the whole core, the code that only tests and tools use
//! included, so every source of the core's folders is built (the macro's
//! build keeps only what the macro reaches). Its own sources form a unit of
//! their own: they are not written to share one with the core's.

#[path = "../../build_script/compile.rs"]
mod compile;
#[cfg(any(windows, quorvel_windows_check))]
#[path = "../../build_script/msvc.rs"]
mod msvc;
#[path = "../../build_script/plan.rs"]
mod plan;
// Shared with the macro's build, which also picks the sources it reaches.
#[allow(dead_code)]
#[path = "../../build_script/units.rs"]
mod units;

use std::fs;
use std::path::{Path, PathBuf};

use compile::{env_or_fail, fail, lookup, or_fail};
use plan::CompileInputs;

/// The repository, from this package's folder.
const REPOSITORY: &str = "../..";

/// The folders of the core whose every C++ source is built; a folder that is
/// not there is skipped. The first is the include path of all sources.
const CORE_DIRS: [&str; 2] = ["src/core", "src/devkit"];

/// The include path of the code only tests and tools use, which its users
/// name as `devkit/NAME.h`.
const DEVKIT_INCLUDE_DIR: &str = "src";

/// The tool's own C++ sources; the headers beside them count for rebuilds.
const TOOL_DIR: &str = "tools";
const TOOL_SOURCES: [&str; 1] = ["tools/expand_tool.cpp"];

/// The core's sources and headers, and the tool's sources and headers.
struct Files {
    core_sources: Vec<PathBuf>,
    tool_sources: Vec<PathBuf>,
    headers: Vec<PathBuf>,
}

fn main() {
    let manifest = PathBuf::from(env_or_fail("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env_or_fail("OUT_DIR"));
    let target = env_or_fail("TARGET");
    let root = manifest.join(REPOSITORY);

    let files = find_files(&root);
    emit_rerun_lines(&root, &target, &files);

    let compiler = compile::find_compiler(&target, &lookup);
    // Unset, like any level the plan does not know, means opt-level 0.
    let opt_level = lookup("OPT_LEVEL").unwrap_or_default();
    let features = lookup("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
    let include_dir = root.join(CORE_DIRS[0]).display().to_string();
    let inputs = CompileInputs {
        target: &target,
        opt_level: &opt_level,
        crt_static: plan::crt_static(&features),
        include_dir: &include_dir,
        gcc: compiler.gcc,
        fault_injection: false,
    };
    let mut flags = plan::compile_flags(compiler.style, &inputs, &lookup);
    if root.join(CORE_DIRS[1]).is_dir() {
        plan::add_include_flags(
            &mut flags,
            compiler.style,
            &root.join(DEVKIT_INCLUDE_DIR).display().to_string(),
        );
    }
    let extension = plan::object_extension(compiler.style);
    let core_unit = units::plan_unit(
        &out_dir.join("core"),
        Some(&root.join(CORE_DIRS[0])),
        files.core_sources,
        extension,
    );
    let tool_unit = units::plan_unit(
        &out_dir.join("tool"),
        // Not below an include directory: the tool's sources are named in full.
        None,
        files.tool_sources,
        extension,
    );
    let units = [core_unit, tool_unit];

    compile::build_archive(&target, &compiler, &flags, &units, &files.headers, &out_dir);
    for line in plan::link_lines(&target, &out_dir, &lookup) {
        println!("{line}");
    }
}

fn find_files(root: &Path) -> Files {
    let mut files = Files {
        core_sources: Vec::new(),
        tool_sources: Vec::new(),
        headers: Vec::new(),
    };
    for dir in CORE_DIRS {
        let dir = root.join(dir);
        if dir.is_dir() {
            or_fail(units::collect_files(
                &dir,
                &mut files.core_sources,
                &mut files.headers,
            ));
        }
    }
    if files.core_sources.is_empty() {
        fail(&format!(
            "no C++ sources under {} (quorvel-expand builds from the quorvel repository)",
            root.join(CORE_DIRS[0]).display()
        ));
    }
    files.core_sources.sort();
    for source in TOOL_SOURCES {
        let source = root.join(source);
        if !source.is_file() {
            fail(&format!("{} is missing", source.display()));
        }
        files.tool_sources.push(source);
    }
    or_fail(tool_headers(&root.join(TOOL_DIR), &mut files.headers));
    files
}

/// The headers directly in the tools' folder (not below it: the packages'
/// build folders are there).
fn tool_headers(dir: &Path, headers: &mut Vec<PathBuf>) -> Result<(), String> {
    let entries = fs::read_dir(dir).map_err(|e| format!("cannot read {}: {e}", dir.display()))?;
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_file() && path.extension().is_some_and(|e| e == "h") {
            headers.push(path);
        }
    }
    Ok(())
}

fn emit_rerun_lines(root: &Path, target: &str, files: &Files) {
    println!("cargo:rerun-if-changed=build.rs");
    println!(
        "cargo:rerun-if-changed={}",
        root.join("build_script").display()
    );
    // The core's folders themselves too, so that adding a source or header
    // is noticed (not the tools' folder: this package's build folder is in it).
    for dir in CORE_DIRS {
        println!("cargo:rerun-if-changed={}", root.join(dir).display());
    }
    let all = files.core_sources.iter().chain(&files.tool_sources);
    for file in all.chain(&files.headers) {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    for name in plan::tracked_env_vars(target) {
        println!("cargo:rerun-if-env-changed={name}");
    }
}
