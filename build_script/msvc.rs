//! Finding MSVC's C++ compiler outside a developer prompt. Every user of a
//! `*-windows-msvc` target has MSVC's build tools (rustc links with them),
//! but a plain shell has neither `cl.exe` on its `PATH` nor the `INCLUDE`
//! variable it needs. The Visual Studio installer's `vswhere.exe`, at its
//! documented location, names the installation; the tools and headers have
//! fixed places below it and below the Windows SDK.
//!
//! The paths are built as strings with `\`, the separator of the one system
//! they are used on, so that the tests can check them on any machine.

use std::process::Command;

/// `vswhere.exe` below `%ProgramFiles(x86)%`.
pub fn vswhere_path(program_files_x86: &str) -> String {
    format!("{program_files_x86}\\Microsoft Visual Studio\\Installer\\vswhere.exe")
}

/// MSVC's name of a target's architecture, as its tool directories use it.
pub fn msvc_arch(target: &str) -> Option<&'static str> {
    let arch = target.split('-').next().unwrap_or_default();
    match arch {
        "x86_64" => Some("x64"),
        "i586" | "i686" => Some("x86"),
        "aarch64" | "arm64ec" => Some("arm64"),
        "thumbv7a" => Some("arm"),
        _ => None,
    }
}

/// The installer component that holds the compiler for `arch`.
fn tools_component(arch: &str) -> &'static str {
    if arch == "arm64" || arch == "arm" {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    }
}

/// vswhere's arguments that print the newest installation with the C++
/// tools for `arch`.
pub fn vswhere_args(arch: &str) -> Vec<String> {
    let args = [
        "-latest",
        "-products",
        "*",
        "-requires",
        tools_component(arch),
        "-property",
        "installationPath",
        "-utf8",
        "-nologo",
    ];
    args.iter().map(|a| a.to_string()).collect()
}

/// The file naming the default tools version of an installation.
pub fn tools_version_file(install: &str) -> String {
    format!("{install}\\VC\\Auxiliary\\Build\\Microsoft.VCToolsVersion.default.txt")
}

/// `cl.exe` of an installation, for a compiler running on `host_arch` and
/// building for `target_arch`.
pub fn cl_path(install: &str, version: &str, host_arch: &str, target_arch: &str) -> String {
    let host = match host_arch {
        "x64" => "HostX64",
        "arm64" => "HostARM64",
        _ => "HostX86",
    };
    format!("{install}\\VC\\Tools\\MSVC\\{version}\\bin\\{host}\\{target_arch}\\cl.exe")
}

/// The newest Windows SDK version among the directory names under the
/// SDK's `Include` directory (`10.0.22621.0`, ...).
pub fn newest_sdk(names: &[String]) -> Option<String> {
    let mut best: Option<(Vec<u32>, &String)> = None;
    for name in names {
        if !name.starts_with("10.") {
            continue;
        }
        let key: Vec<u32> = name.split('.').map(|p| p.parse().unwrap_or(0)).collect();
        let newer = match &best {
            Some((best_key, _)) => key > *best_key,
            None => true,
        };
        if newer {
            best = Some((key, name));
        }
    }
    best.map(|(_, name)| name.clone())
}

/// The `INCLUDE` value for the compiler: its own headers, then the SDK's
/// C runtime, shared and user-mode headers.
pub fn include_value(install: &str, version: &str, kits_include: &str, sdk: &str) -> String {
    format!(
        "{install}\\VC\\Tools\\MSVC\\{version}\\include;\
         {kits_include}\\{sdk}\\ucrt;\
         {kits_include}\\{sdk}\\shared;\
         {kits_include}\\{sdk}\\um"
    )
}

/// What was found: the compiler, and the `INCLUDE` value its processes need
/// when the environment has none.
pub struct Found {
    pub cl: String,
    pub include: Option<String>,
}

/// Asks vswhere for the installation and checks that its compiler is there.
/// `env` looks up the environment of the build script.
pub fn find(target: &str, host: &str, env: &dyn Fn(&str) -> Option<String>) -> Option<Found> {
    let program_files = env("ProgramFiles(x86)").or_else(|| env("ProgramFiles"))?;
    let target_arch = msvc_arch(target)?;
    let host_arch = msvc_arch(host).unwrap_or("x64");
    let output = Command::new(vswhere_path(&program_files))
        .args(vswhere_args(target_arch))
        .output()
        .ok()?;
    if !output.status.success() {
        return None;
    }
    let install = String::from_utf8_lossy(&output.stdout)
        .lines()
        .next()?
        .trim()
        .to_string();
    let version = std::fs::read_to_string(tools_version_file(&install))
        .ok()?
        .trim()
        .to_string();
    let cl = cl_path(&install, &version, host_arch, target_arch);
    if !std::path::Path::new(&cl).is_file() {
        return None;
    }
    let include = if env("INCLUDE").is_some() {
        None
    } else {
        let kits_include = format!("{program_files}\\Windows Kits\\10\\Include");
        let names = dir_names(&kits_include);
        newest_sdk(&names).map(|sdk| include_value(&install, &version, &kits_include, &sdk))
    };
    Some(Found { cl, include })
}

fn dir_names(dir: &str) -> Vec<String> {
    let mut names = Vec::new();
    if let Ok(entries) = std::fs::read_dir(dir) {
        for entry in entries.flatten() {
            names.push(entry.file_name().to_string_lossy().into_owned());
        }
    }
    names
}
