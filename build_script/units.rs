//! The core's sources and the translation units they are built in.
//!
//! The sources are found, not listed: the macro builds every `.cpp` file
//! under the named folders of `src/core` ([`MACRO_FOLDERS`]), the same files
//! `CMake` globs for its core library, so the two builds cannot drift apart.
//! `src/core` holds nothing else: a source outside those folders fails the
//! build instead of being left out unseen. What only the tests and tools use
//! (the lexer, its Unicode tables, the tree dump, the shape checker, the
//! reader of the core's answers) lives in `src/devkit`, outside the package.
//!
//! A unity build: the sources are `#include`d into one generated
//! translation unit, so the standard headers are parsed once instead of once
//! per source. Every further unit would parse them and instantiate the same
//! templates again: more units cost CPU time and save wall time only where
//! jobs are idle. One takes about a third less CPU than three (g++ -Og),
//! which is what counts on a machine with few cores, where the core's
//! compile competes with the rest of the user's dependency graph; with many
//! cores the core compiles beside the other crates either way.
//!
//! A unit's text and its compile line do not name the output directory: the
//! unit includes its sources by their paths below the include directory, and
//! the compiler runs in the unit's folder with relative file names, so that
//! a compiler cache (ccache, sccache) hits across target directories.

use std::fs;
use std::path::{Path, PathBuf};
use std::time::SystemTime;

/// The folders of `src/core` the macro is built from: the syntax layer, the
/// front end (reading the attribute and the item), the questions about
/// receivers, lifetimes and bounds, the expansion, and the entry with its C
/// boundary.
pub const MACRO_FOLDERS: [&str; 5] = ["syntax", "front", "analysis", "expand", "ffi"];

/// One generated translation unit: the sources it includes, its own file
/// and the object it compiles to.
pub struct Unit {
    /// In path order.
    pub members: Vec<PathBuf>,
    /// The include directory the members are named from in the unit's text
    /// (none: by their full paths).
    pub include_root: Option<PathBuf>,
    pub source: PathBuf,
    pub object: PathBuf,
}

/// The C++ sources and every other file below `dir` (walked with an explicit
/// stack), each list sorted.
pub fn collect_files(
    dir: &Path,
    sources: &mut Vec<PathBuf>,
    others: &mut Vec<PathBuf>,
) -> Result<(), String> {
    let mut pending = Vec::new();
    pending.push(dir.to_path_buf());
    while let Some(current) = pending.pop() {
        let entries = match fs::read_dir(&current) {
            Ok(entries) => entries,
            Err(e) => return Err(format!("cannot read {}: {e}", current.display())),
        };
        for entry in entries {
            // An entry that cannot be read is left out, as before.
            let Ok(entry) = entry else {
                continue;
            };
            let path = entry.path();
            if path.is_dir() {
                pending.push(path);
            } else if is_source(&path) {
                sources.push(path);
            } else {
                others.push(path);
            }
        }
    }
    sort_paths(sources);
    sort_paths(others);
    Ok(())
}

/// A C++ source: `.cpp` or `.cc`.
fn is_source(path: &Path) -> bool {
    match path.extension() {
        Some(extension) => extension == "cpp" || extension == "cc",
        None => false,
    }
}

/// The first folder of `source` below `core`, if it has a Unicode name.
fn first_folder<'a>(core: &Path, source: &'a Path) -> Option<&'a str> {
    let relative = source.strip_prefix(core).ok()?;
    relative.components().next()?.as_os_str().to_str()
}

fn is_macro_folder(folder: &str) -> bool {
    for name in &MACRO_FOLDERS {
        if *name == folder {
            return true;
        }
    }
    false
}

/// Sorts `paths` in place, as `slice::sort` would. An insertion sort: the
/// lists are a few dozen paths, and the standard sort's generic code would
/// be compiled into the build script once per element type, which every
/// clean build pays for before anything else starts.
pub fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j] < paths[j - 1] {
            paths.swap(j, j - 1);
            j -= 1;
        }
    }
}

/// Checks that every one of `sources` (found below `core`), all of which the
/// macro builds, lies under one of [`MACRO_FOLDERS`].
pub fn check_macro_sources(core: &Path, sources: &[PathBuf]) -> Result<(), String> {
    for source in sources {
        let in_folder = match first_folder(core, source) {
            Some(folder) => is_macro_folder(folder),
            None => false,
        };
        if !in_folder {
            let mut folders = String::new();
            for name in &MACRO_FOLDERS {
                if !folders.is_empty() {
                    folders.push_str(", ");
                }
                folders.push_str(name);
            }
            return Err(format!(
                "{} is not in one of the core's folders ({folders}): the macro builds only those",
                source.display()
            ));
        }
    }
    Ok(())
}

/// The translation unit of `sources`, in `out_dir/unity`: its members in
/// path order, named in its text by their paths below `include_root` (on the
/// include path), or by their full paths without one.
pub fn plan_unit(
    out_dir: &Path,
    include_root: Option<&Path>,
    sources: Vec<PathBuf>,
    object_extension: &str,
) -> Unit {
    let mut members = sources;
    sort_paths(&mut members);
    let dir = out_dir.join("unity");
    Unit {
        members,
        include_root: include_root.map(Path::to_path_buf),
        source: dir.join("core_0.cpp"),
        object: dir.join(format!("core_0.{object_extension}")),
    }
}

/// The unit's text: one `#include` per member source, by its path below
/// the include root with `/` separators (the same text in every output
/// directory); a member outside the root by its full path.
pub fn unit_text(unit: &Unit) -> String {
    let mut text =
        String::from("// Generated by quorvel's build.rs: one translation unit of the core.\n");
    for member in &unit.members {
        text.push_str("#include \"");
        text.push_str(&include_name(unit.include_root.as_deref(), member));
        text.push_str("\"\n");
    }
    text
}

/// How a unit names `member`: by its path below `root` with `/`
/// separators, else by its full path.
fn include_name(root: Option<&Path>, member: &Path) -> String {
    let relative = match root {
        Some(root) => member.strip_prefix(root),
        None => return member.display().to_string(),
    };
    let Ok(relative) = relative else {
        return member.display().to_string();
    };
    let mut name = String::new();
    for part in relative.components() {
        if !name.is_empty() {
            name.push('/');
        }
        name.push_str(&part.as_os_str().to_string_lossy());
    }
    name
}

/// Writes the unit's source unless it already holds the same text, so that
/// an unchanged unit keeps its time stamp and its object stays up to date.
pub fn write_unit_source(unit: &Unit) -> Result<(), String> {
    let text = unit_text(unit);
    if fs::read_to_string(&unit.source).unwrap_or_default() == text {
        return Ok(());
    }
    if let Some(dir) = unit.source.parent() {
        if let Err(e) = fs::create_dir_all(dir) {
            return Err(format!("cannot create {}: {e}", dir.display()));
        }
    }
    match fs::write(&unit.source, text) {
        Ok(()) => Ok(()),
        Err(e) => Err(format!("cannot write {}: {e}", unit.source.display())),
    }
}

fn mtime(path: &Path) -> Option<SystemTime> {
    match fs::metadata(path) {
        Ok(metadata) => metadata.modified().ok(),
        Err(_) => None,
    }
}

pub fn newest_mtime(paths: &[PathBuf]) -> Option<SystemTime> {
    let mut newest = None;
    for path in paths {
        if let Some(time) = mtime(path) {
            if !is_before(Some(time), newest) {
                newest = Some(time);
            }
        }
    }
    newest
}

/// Whether `time` is before `than` (a missing time counts as earliest, as
/// `Option`'s order has it; matched by hand rather than through the generic
/// comparison of options).
fn is_before(time: Option<SystemTime>, than: Option<SystemTime>) -> bool {
    match (time, than) {
        (Some(time), Some(than)) => time < than,
        (None, Some(_)) => true,
        (_, None) => false,
    }
}

/// An object is up to date when it is newer than its unit, than every
/// source the unit includes and than every header of the core (a coarse
/// rule, but it never misses a change).
pub fn object_is_stale(unit: &Unit, newest_header: Option<SystemTime>) -> bool {
    let Some(object_time) = mtime(&unit.object) else {
        return true;
    };
    let object_time = Some(object_time);
    !is_before(newest_mtime(&unit.members), object_time)
        || !is_before(mtime(&unit.source), object_time)
        || !is_before(newest_header, object_time)
}
