//! quorvel-expand: prints a Rust file with every item annotated `#[quorvel]`
//! replaced by its expansion (`quorvel-expand --help` says how). The program
//! is C++, `quorvel_expand_main` in tools/expand_tool.cpp, compiled with the
//! core by build.rs; this hands it the command line and exits with its
//! status.

use std::ffi::{c_char, c_int, CString, OsString};
use std::process::ExitCode;

extern "C" {
    /// Runs the tool on `argc` arguments in `argv` (the program name first,
    /// a null pointer after the last); returns the exit status. Catches
    /// what it throws.
    fn quorvel_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

/// The bytes of an argument as the C++ program reads them.
#[cfg(unix)]
fn arg_bytes(arg: OsString) -> Vec<u8> {
    use std::os::unix::ffi::OsStringExt;
    arg.into_vec()
}

#[cfg(not(unix))]
fn arg_bytes(arg: OsString) -> Vec<u8> {
    arg.to_string_lossy().into_owned().into_bytes()
}

fn main() -> ExitCode {
    let mut args = Vec::new();
    for arg in std::env::args_os() {
        match CString::new(arg_bytes(arg)) {
            Ok(arg) => args.push(arg),
            Err(_) => {
                eprintln!("quorvel-expand: an argument holds a NUL byte");
                return ExitCode::from(2);
            }
        }
    }
    let Ok(argc) = c_int::try_from(args.len()) else {
        eprintln!("quorvel-expand: too many arguments");
        return ExitCode::from(2);
    };
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr().cast_mut()).collect();
    argv.push(std::ptr::null_mut());
    // SAFETY: `argv` holds `argc` pointers to NUL-terminated strings that
    // outlive the call, then a null pointer, as a C `main` receives them;
    // the program does not write through them.
    let status = unsafe { quorvel_expand_main(argc, argv.as_mut_ptr()) };
    // The C++ program flushes its standard output before it returns.
    ExitCode::from(u8::try_from(status).unwrap_or(1))
}
