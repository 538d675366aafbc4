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
//! Unity builds: the sources are `#include`d into a fixed number of
//! generated translation units of similar compile cost, so the standard
//! headers are parsed once per unit instead of once per source.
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
    pub members: Vec<PathBuf>,
    /// The include directory the members are named from in the unit's text
    /// (none: by their full paths).
    pub include_root: Option<PathBuf>,
    pub weight: u64,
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
    for name in MACRO_FOLDERS {
        if name == folder {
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

/// Whether `a` comes before `b` when dealing sources: heavier first, equal
/// weights in path order.
fn deals_before(a: &(u64, &PathBuf), b: &(u64, &PathBuf)) -> bool {
    a.0 > b.0 || (a.0 == b.0 && a.1 < b.1)
}

/// Sorts `weighted` heaviest first, equal weights in path order (an
/// insertion sort, for the reason given at [`sort_paths`]).
fn sort_heaviest_first(weighted: &mut [(u64, &PathBuf)]) {
    for i in 1..weighted.len() {
        let mut j = i;
        while j > 0 && deals_before(&weighted[j], &weighted[j - 1]) {
            weighted.swap(j, j - 1);
            j -= 1;
        }
    }
}

/// The sources the macro builds: all of `sources` (found below `core`), each
/// of which must lie under one of [`MACRO_FOLDERS`].
pub fn macro_sources(core: &Path, sources: &[PathBuf]) -> Result<Vec<PathBuf>, String> {
    let mut out = Vec::new();
    for source in sources {
        let in_folder = match first_folder(core, source) {
            Some(folder) => is_macro_folder(folder),
            None => false,
        };
        if !in_folder {
            let mut folders = String::new();
            for name in MACRO_FOLDERS {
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
        out.push(source.clone());
    }
    Ok(out)
}

/// A rough compile cost of one source: its `(` count (calls, conditions and
/// declarations, where tables of data have few) plus a fixed share for the
/// file itself.
fn compile_weight(path: &Path) -> u64 {
    let text = fs::read(path).unwrap_or_default();
    let mut parens = 0;
    for byte in text {
        if byte == b'(' {
            parens += 1;
        }
    }
    parens + 20
}

/// Deals the sources into `count` units of similar compile cost: the
/// heaviest source first, each to the unit with the least so far. Members of
/// a unit keep the order of their paths. The unit's text names its members
/// by their paths below `include_root` (on the include path), or by their
/// full paths without one.
pub fn plan_units(
    out_dir: &Path,
    include_root: Option<&Path>,
    sources: &[PathBuf],
    count: usize,
    object_extension: &str,
) -> Vec<Unit> {
    let mut weighted: Vec<(u64, &PathBuf)> = Vec::new();
    for source in sources {
        weighted.push((compile_weight(source), source));
    }
    sort_heaviest_first(&mut weighted);
    let dir = out_dir.join("unity");
    let mut units = Vec::new();
    for i in 0..count.min(sources.len()) {
        units.push(Unit {
            members: Vec::new(),
            include_root: include_root.map(Path::to_path_buf),
            weight: 0,
            source: dir.join(format!("core_{i}.cpp")),
            object: dir.join(format!("core_{i}.{object_extension}")),
        });
    }
    for (weight, source) in weighted {
        let mut lightest = 0;
        for i in 1..units.len() {
            if units[i].weight < units[lightest].weight {
                lightest = i;
            }
        }
        units[lightest].weight += weight;
        units[lightest].members.push(source.clone());
    }
    for unit in &mut units {
        sort_paths(&mut unit.members);
    }
    units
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
        let time = mtime(path);
        if time > newest {
            newest = time;
        }
    }
    newest
}

/// An object is up to date when it is newer than its unit, than every
/// source the unit includes and than every header of the core (a coarse
/// rule, but it never misses a change).
pub fn object_is_stale(unit: &Unit, newest_header: Option<SystemTime>) -> bool {
    let Some(object_time) = mtime(&unit.object) else {
        return true;
    };
    let newest_input = newest_mtime(&unit.members).max(mtime(&unit.source));
    newest_input.max(newest_header) >= Some(object_time)
}
