//! The build script's decisions for every target family, checked on any
//! machine: the same files build.rs includes, called with a target and a
//! table of environment variables.

// Parts of these modules serve build.rs only (the probing, the search
// through vswhere.exe).
#[allow(dead_code)]
#[path = "../build_script/msvc.rs"]
mod msvc;
#[allow(dead_code)]
#[path = "../build_script/plan.rs"]
mod plan;
#[allow(dead_code)]
#[path = "../build_script/units.rs"]
mod units;

use std::collections::HashMap;
use std::fs;
use std::path::{Path, PathBuf};

use plan::{CompileInputs, Style};

fn env_of(pairs: &[(&str, &str)]) -> HashMap<String, String> {
    pairs
        .iter()
        .map(|(k, v)| (k.to_string(), v.to_string()))
        .collect()
}

/// The whole plan for `target` under `vars`, one line per decision.
fn render_plan(target: &str, vars: &[(&str, &str)]) -> String {
    let table = env_of(vars);
    let env = |name: &str| table.get(name).cloned();
    let compiler = plan::compiler_from_env(target, &env)
        .unwrap_or_else(|| plan::split_tool(plan::default_compilers(target)[0]));
    let style = plan::style_of(&compiler.program);
    let features = table
        .get("CARGO_CFG_TARGET_FEATURE")
        .cloned()
        .unwrap_or_default();
    let inputs = CompileInputs {
        target,
        opt_level: table.get("OPT_LEVEL").map_or("0", |s| s.as_str()),
        crt_static: features.split(',').any(|f| f == "crt-static"),
        include_dir: "inc",
        gcc: false,
        fault_injection: false,
    };
    let object = format!("u.{}", plan::object_extension(style));
    let archiver = plan::archiver(target, &compiler, &env);
    let archive = plan::archive_file_name(target);
    let mut lines = vec![
        format!("compiler: {} {}", compiler.program, compiler.args.join(" "))
            .trim_end()
            .to_string(),
        format!(
            "flags: {}",
            plan::compile_flags(style, &inputs, &env).join(" ")
        ),
        format!(
            "compile: {}",
            plan::compile_args(style, "u.cpp", &object).join(" ")
        ),
        format!(
            "archive: {} {}",
            archiver.program,
            plan::archive_args(&archiver, &archive, std::slice::from_ref(&object)).join(" ")
        ),
    ];
    for line in plan::link_lines(target, Path::new("/out"), &env) {
        lines.push(format!("link: {line}"));
    }
    lines.join("\n")
}

/// A target, its environment, and the plan expected for them.
type PlanCase<'a> = (&'a str, &'a [(&'a str, &'a str)], &'a str);

const LINUX: &str = "x86_64-unknown-linux-gnu";
const MSVC: &str = "x86_64-pc-windows-msvc";
const MINGW: &str = "x86_64-pc-windows-gnu";
const MACOS: &str = "aarch64-apple-darwin";

#[test]
fn plan_for_each_target_family() {
    let cases: &[PlanCase] = &[
        (
            LINUX,
            &[],
            "compiler: c++\n\
             flags: -std=c++17 -fPIC -fvisibility=hidden -ffunction-sections -fdata-sections -Og -I inc\n\
             compile: -c u.cpp -o u.o\n\
             archive: ar crs libquorvel_core.a u.o\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core\n\
             link: cargo:rustc-link-lib=stdc++",
        ),
        (
            MSVC,
            &[],
            "compiler: cl.exe\n\
             flags: /nologo /std:c++17 /EHsc /MD /utf-8 /O1 /Iinc\n\
             compile: /c u.cpp /Fou.obj\n\
             archive: lib.exe /NOLOGO /OUT:quorvel_core.lib u.obj\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core",
        ),
        (
            MSVC,
            &[("CARGO_CFG_TARGET_FEATURE", "fxsr,crt-static,sse"), ("OPT_LEVEL", "3")],
            "compiler: cl.exe\n\
             flags: /nologo /std:c++17 /EHsc /MT /utf-8 /O2 /Iinc\n\
             compile: /c u.cpp /Fou.obj\n\
             archive: lib.exe /NOLOGO /OUT:quorvel_core.lib u.obj\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core",
        ),
        (
            MSVC,
            &[("CXX", "clang-cl"), ("CXXFLAGS", "/W4")],
            "compiler: clang-cl\n\
             flags: /nologo /std:c++17 /EHsc /MD /utf-8 /O1 /Iinc /W4\n\
             compile: /c u.cpp /Fou.obj\n\
             archive: llvm-lib.exe /NOLOGO /OUT:quorvel_core.lib u.obj\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core",
        ),
        (
            MSVC,
            &[("CXX", r"C:\VS\VC\Tools\MSVC\14.38\bin\HostX64\x64\cl.exe")],
            "compiler: C:\\VS\\VC\\Tools\\MSVC\\14.38\\bin\\HostX64\\x64\\cl.exe\n\
             flags: /nologo /std:c++17 /EHsc /MD /utf-8 /O1 /Iinc\n\
             compile: /c u.cpp /Fou.obj\n\
             archive: C:\\VS\\VC\\Tools\\MSVC\\14.38\\bin\\HostX64\\x64\\lib.exe /NOLOGO /OUT:quorvel_core.lib u.obj\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core",
        ),
        (
            MINGW,
            &[("OPT_LEVEL", "s")],
            "compiler: c++\n\
             flags: -std=c++17 -ffunction-sections -fdata-sections -Os -I inc\n\
             compile: -c u.cpp -o u.o\n\
             archive: ar crs libquorvel_core.a u.o\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core\n\
             link: cargo:rustc-link-lib=stdc++",
        ),
        (
            MACOS,
            &[("OPT_LEVEL", "1")],
            "compiler: c++\n\
             flags: -std=c++17 -fPIC -fvisibility=hidden -ffunction-sections -fdata-sections -O1 -I inc\n\
             compile: -c u.cpp -o u.o\n\
             archive: ar crs libquorvel_core.a u.o\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core\n\
             link: cargo:rustc-link-lib=c++",
        ),
        (
            LINUX,
            &[("CXX", "ccache clang++"), ("CXXFLAGS", "-O0 -g"), ("AR", "llvm-ar"), ("CXXSTDLIB", "c++")],
            "compiler: ccache clang++\n\
             flags: -std=c++17 -fPIC -fvisibility=hidden -ffunction-sections -fdata-sections -Og -I inc -O0 -g\n\
             compile: -c u.cpp -o u.o\n\
             archive: llvm-ar crs libquorvel_core.a u.o\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core\n\
             link: cargo:rustc-link-lib=c++",
        ),
        (
            LINUX,
            &[("CXXSTDLIB", " ")],
            "compiler: c++\n\
             flags: -std=c++17 -fPIC -fvisibility=hidden -ffunction-sections -fdata-sections -Og -I inc\n\
             compile: -c u.cpp -o u.o\n\
             archive: ar crs libquorvel_core.a u.o\n\
             link: cargo:rustc-link-search=native=/out\n\
             link: cargo:rustc-link-lib=static=quorvel_core",
        ),
    ];
    for (target, vars, expected) in cases {
        assert_eq!(
            render_plan(target, vars),
            *expected,
            "target {target}, variables {vars:?}"
        );
    }
}

#[test]
fn variables_are_looked_up_target_first_then_host_then_plain() {
    let all = [
        ("CXX_x86_64-unknown-linux-gnu", "dashed"),
        ("CXX_x86_64_unknown_linux_gnu", "underscored"),
        ("HOST_CXX", "host"),
        ("CXX", "plain"),
    ];
    // Remove the names one by one from the front: the next one wins.
    for skip in 0..all.len() {
        let table = env_of(&all[skip..]);
        let env = |name: &str| table.get(name).cloned();
        let chosen = plan::compiler_from_env(LINUX, &env).map(|t| t.program);
        assert_eq!(chosen.as_deref(), Some(all[skip].1));
    }
    // Blank values do not count; the same order holds for the flags and
    // the archiver.
    let table = env_of(&[
        ("HOST_CXX", "  "),
        ("CXX", "g++"),
        ("CXXFLAGS", "-Wall"),
        ("HOST_CXXFLAGS", "-O1"),
        ("AR", "ar"),
        ("AR_x86_64_unknown_linux_gnu", "gcc-ar"),
    ]);
    let env = |name: &str| table.get(name).cloned();
    assert_eq!(
        plan::compiler_from_env(LINUX, &env)
            .map(|t| t.program)
            .as_deref(),
        Some("g++")
    );
    assert_eq!(
        plan::env_value("CXXFLAGS", LINUX, &env).as_deref(),
        Some("-O1")
    );
    let gxx = plan::split_tool("g++");
    assert_eq!(plan::archiver(LINUX, &gxx, &env).program, "gcc-ar");
    let tracked = plan::tracked_env_vars(MSVC);
    for name in [
        "CXX_x86_64-pc-windows-msvc",
        "HOST_CXXFLAGS",
        "AR_x86_64_pc_windows_msvc",
        "CXXSTDLIB",
    ] {
        assert!(tracked.iter().any(|t| t == name), "{name} is not tracked");
    }
}

#[test]
fn compiler_dialect_and_defaults() {
    let cases = [
        ("cl", Style::Msvc),
        ("CL.EXE", Style::Msvc),
        (r"C:\Tools\bin\cl.exe", Style::Msvc),
        ("clang-cl", Style::Msvc),
        ("/usr/bin/clang-cl-14", Style::Msvc),
        ("clang++", Style::Gnu),
        ("x86_64-w64-mingw32-g++-posix", Style::Gnu),
        ("/opt/bin/c++", Style::Gnu),
    ];
    for (program, style) in cases {
        assert_eq!(plan::style_of(program), style, "{program}");
    }
    assert_eq!(plan::default_compilers(MSVC), ["cl.exe", "clang-cl.exe"]);
    for target in [LINUX, MINGW, MACOS] {
        assert_eq!(plan::default_compilers(target), ["c++", "g++", "clang++"]);
    }
}

#[test]
fn the_plans_string_loops_read_as_std_reads() {
    // The plan's own loops stand in for `str::contains`, `str::trim`,
    // `str::split_whitespace` and a split at commas; they must find what
    // those find, Unicode whitespace included.
    let spaced = [
        "",
        "   ",
        "g++",
        "  ccache   g++ -DX=1\t",
        "\u{a0}clang++\u{2003}-O0\u{3000}",
        "\ncl.exe\r\n",
        "é ü",
        "\u{85}x\u{85}",
    ];
    for text in spaced {
        assert_eq!(plan::trimmed(text), text.trim(), "{text:?}");
        let mut words = Vec::new();
        plan::add_words(&mut words, text);
        let expected: Vec<&str> = text.split_whitespace().collect();
        assert_eq!(words, expected, "{text:?}");
        let tool = plan::split_tool(text);
        assert_eq!(
            tool.program,
            expected.first().copied().unwrap_or(""),
            "{text:?}"
        );
        assert_eq!(tool.args, expected.get(1..).unwrap_or(&[]), "{text:?}");
    }
    let texts = [
        "",
        "a",
        "-windows",
        "x86_64-pc-windows-gnu",
        "gcc (GCC) 12.2.0\nCopyright (C) 2022 Free Software Foundation, Inc.\n",
        "Ünïcode-apple-",
    ];
    let parts = [
        "",
        "-windows",
        "-apple-",
        "Free Software Foundation",
        "gnu",
        "a",
        "Ü",
        "x86_64-pc-windows-gnu!",
    ];
    for text in texts {
        for part in parts {
            assert_eq!(
                plan::contains(text, part),
                text.contains(part),
                "{text:?} / {part:?}"
            );
        }
    }
    let features = [
        ("", false),
        ("crt-static", true),
        ("fxsr,sse,crt-static", true),
        ("crt-static,sse2", true),
        ("fxsr,crt-static-x,sse2", false),
        ("xcrt-static", false),
        ("crt-stati", false),
        (",", false),
    ];
    for (value, expected) in features {
        assert_eq!(plan::crt_static(value), expected, "{value:?}");
    }
}

#[test]
fn opt_levels() {
    let levels = [
        ("0", "-Og", "/O1"),
        ("1", "-O1", "/O1"),
        ("2", "-O2", "/O2"),
        ("3", "-O2", "/O2"),
        ("s", "-Os", "/O1"),
        ("z", "-Os", "/O1"),
    ];
    for (level, gnu, msvc) in levels {
        assert_eq!(plan::opt_flag(Style::Gnu, level), gnu, "opt-level {level}");
        assert_eq!(
            plan::opt_flag(Style::Msvc, level),
            msvc,
            "opt-level {level}"
        );
    }
}

#[test]
fn missing_compiler_message_says_what_to_install_everywhere() {
    for target in [LINUX, MSVC] {
        let message = plan::missing_compiler_message(target);
        for needle in [
            "apt-get install g++",
            "dnf install gcc-c++",
            "xcode-select --install",
            "Visual Studio",
            "CXX",
        ] {
            assert!(
                message.contains(needle),
                "{target}: no {needle:?} in\n{message}"
            );
        }
    }
}

#[test]
fn msvc_paths_below_the_installation() {
    let vs = r"C:\Program Files\Microsoft Visual Studio\2022\BuildTools";
    assert_eq!(
        msvc::vswhere_path(r"C:\Program Files (x86)"),
        r"C:\Program Files (x86)\Microsoft Visual Studio\Installer\vswhere.exe"
    );
    assert_eq!(
        msvc::cl_path(vs, "14.38.33130", "x64", "x64"),
        format!(r"{vs}\VC\Tools\MSVC\14.38.33130\bin\HostX64\x64\cl.exe")
    );
    assert_eq!(
        msvc::cl_path(vs, "14.38.33130", "arm64", "arm64"),
        format!(r"{vs}\VC\Tools\MSVC\14.38.33130\bin\HostARM64\arm64\cl.exe")
    );
    let arches = [
        (MSVC, Some("x64")),
        ("i686-pc-windows-msvc", Some("x86")),
        ("aarch64-pc-windows-msvc", Some("arm64")),
        ("riscv64-x", None),
    ];
    for (target, arch) in arches {
        assert_eq!(msvc::msvc_arch(target), arch, "{target}");
    }
    let args = msvc::vswhere_args("arm64").join(" ");
    assert!(
        args.contains("-requires Microsoft.VisualStudio.Component.VC.Tools.ARM64"),
        "{args}"
    );
    let sdks = ["10.0.19041.0", "10.0.22621.0", "10.0.9999.0", "wdf"].map(String::from);
    assert_eq!(msvc::newest_sdk(&sdks).as_deref(), Some("10.0.22621.0"));
    assert_eq!(msvc::newest_sdk(&["wdf".to_string()]), None);
    let kits = r"C:\Program Files (x86)\Windows Kits\10\Include";
    assert_eq!(
        msvc::include_value(vs, "14.38", kits, "10.0.22621.0"),
        format!(
            r"{vs}\VC\Tools\MSVC\14.38\include;{kits}\10.0.22621.0\ucrt;{kits}\10.0.22621.0\shared;{kits}\10.0.22621.0\um"
        )
    );
}

#[test]
fn the_macro_builds_the_named_folders_of_the_core_and_nothing_else() {
    let core = Path::new("/pkg/src/core");
    let paths = |names: &[&str]| -> Vec<PathBuf> { names.iter().map(|n| core.join(n)).collect() };
    let shipped = paths(&[
        "analysis/bound.cpp",
        "expand/expand.cpp",
        "ffi/c_entry.cpp",
        "front/parse.cpp",
        "syntax/parser_core.cpp",
    ]);
    assert_eq!(units::check_macro_sources(core, &shipped), Ok(()));
    // A source beside the folders or in a folder of another name is an
    // error that names it, not a file quietly left out of the macro.
    for stray in ["entry.cpp", "devkit/lexer.cpp", "syntax2/x.cpp"] {
        let mut sources = shipped.clone();
        sources.push(core.join(stray));
        let error = units::check_macro_sources(core, &sources).unwrap_err();
        assert!(
            error.starts_with(&core.join(stray).display().to_string())
                && error.contains("syntax, front, analysis, expand, ffi"),
            "{error}"
        );
    }
}

#[test]
fn the_core_in_the_repository_is_its_named_folders_and_needs_no_devkit() {
    // This test's package lives in tests/, one folder below the repository.
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("..");
    let core = root.join("src/core");
    let (mut sources, mut others) = (Vec::new(), Vec::new());
    units::collect_files(&core, &mut sources, &mut others).expect("read src/core");
    units::check_macro_sources(&core, &sources).expect("every source in a named folder");
    for folder in units::MACRO_FOLDERS {
        assert!(
            sources.iter().any(|s| s.starts_with(core.join(folder))),
            "no source in {folder}"
        );
    }
    // The macro compiles without the tests' and tools' code.
    for file in sources.iter().chain(&others) {
        let text = fs::read_to_string(file).unwrap_or_default();
        assert!(
            !text.contains("#include \"devkit/"),
            "{} includes a devkit header",
            file.display()
        );
    }
}

#[test]
fn a_unit_names_its_sources_below_the_include_root_or_in_full() {
    let root = Path::new("/repo/src/core");
    let sources = vec![
        root.join("syntax/tree.cpp"),
        root.join("ffi/wire.cpp"),
        PathBuf::from("/repo/tools/expand_tool.cpp"),
    ];
    // (include root, the unit's include lines)
    let cases: [(Option<&Path>, [&str; 3]); 2] = [
        (
            Some(root),
            [
                "ffi/wire.cpp",
                "syntax/tree.cpp",
                "/repo/tools/expand_tool.cpp",
            ],
        ),
        (
            None,
            [
                "/repo/src/core/ffi/wire.cpp",
                "/repo/src/core/syntax/tree.cpp",
                "/repo/tools/expand_tool.cpp",
            ],
        ),
    ];
    for (include_root, names) in cases {
        for out in ["/target-a/out", "/elsewhere/target-b/debug/out"] {
            let unit = units::plan_unit(Path::new(out), include_root, sources.clone(), "o");
            assert_eq!(unit.source, Path::new(out).join("unity/core_0.cpp"));
            assert_eq!(unit.object, Path::new(out).join("unity/core_0.o"));
            let mut expected = String::from(
                "// Generated by quorvel's build.rs: one translation unit of the core.\n",
            );
            // Members in path order, whatever the output directory.
            for name in names {
                expected.push_str(&format!("#include \"{name}\"\n"));
            }
            assert_eq!(units::unit_text(&unit), expected, "{out}");
        }
    }
}

#[test]
fn gcc_at_og_also_inlines_static_functions_called_once() {
    // (GCC, opt-level, the flag is there): clang warns about the flag, and
    // -O1 and above have it on already.
    let cases = [
        (true, "0", true),
        (false, "0", false),
        (true, "1", false),
        (true, "3", false),
        (true, "s", false),
    ];
    let env = |_: &str| None;
    for (gcc, opt_level, expected) in cases {
        let inputs = CompileInputs {
            target: LINUX,
            opt_level,
            crt_static: false,
            include_dir: "inc",
            gcc,
            fault_injection: false,
        };
        let flags = plan::compile_flags(Style::Gnu, &inputs, &env);
        let has = flags.iter().any(|f| f == "-finline-functions-called-once");
        assert_eq!(has, expected, "gcc {gcc}, opt-level {opt_level}: {flags:?}");
        if has {
            let at = flags.iter().position(|f| f == "-Og").expect("-Og");
            assert_eq!(flags[at + 1], "-finline-functions-called-once");
        }
    }
}

#[test]
fn paths_sort_as_the_standard_sort_orders_them() {
    // Path order compares components, so `a/b` comes before `a-b` although
    // `-` is below `/` in bytes.
    let cases: [&[&str]; 5] = [
        &[],
        &["one"],
        &["b", "a", "c", "a"],
        &["a-b", "a/b", "a", "a/b/c", "a.b", "A"],
        &[
            "syntax/tree.cpp",
            "ffi/wire.cpp",
            "expand/expand.cpp",
            "syntax/parser_core.cpp",
            "analysis/bound.cpp",
            "ffi/c_entry.cpp",
        ],
    ];
    for names in cases {
        let mut paths: Vec<PathBuf> = names.iter().map(PathBuf::from).collect();
        let mut expected = paths.clone();
        expected.sort();
        units::sort_paths(&mut paths);
        assert_eq!(paths, expected, "{names:?}");
    }
}

#[test]
fn the_one_unit_holds_every_source_in_path_order() {
    let dir = std::env::temp_dir().join(format!("quorvel-unit-{}", std::process::id()));
    fs::create_dir_all(dir.join("sub")).expect("create the fixture folder");
    // Given out of order, one in a subfolder: the unit takes them all, in
    // path order.
    let sources: Vec<PathBuf> = ["e", "sub/c", "a", "d", "b"]
        .iter()
        .map(|name| {
            let path = dir.join(format!("{name}.cpp"));
            fs::write(&path, "int f();\n").expect("write a fixture source");
            path
        })
        .collect();
    let unit = units::plan_unit(Path::new("/out"), Some(&dir), sources.clone(), "obj");
    let members: Vec<String> = unit
        .members
        .iter()
        .map(|m| m.strip_prefix(&dir).unwrap().display().to_string())
        .collect();
    assert_eq!(members, ["a.cpp", "b.cpp", "d.cpp", "e.cpp", "sub/c.cpp"]);
    assert_eq!(unit.object, Path::new("/out/unity/core_0.obj"));
    let (mut found, mut others) = (Vec::new(), Vec::new());
    units::collect_files(&dir, &mut found, &mut others).expect("read the fixture folder");
    let mut sorted = sources.clone();
    sorted.sort();
    assert_eq!(found, sorted);
    fs::remove_dir_all(&dir).expect("remove the fixture folder");
}
