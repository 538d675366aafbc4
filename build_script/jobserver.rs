//! A client of cargo's jobserver, so that the core's compilers share the
//! `-j` budget with cargo's own jobs instead of starting beside them.
//!
//! Cargo gives a build script one job token implicitly (the build script's
//! own job) and names its jobserver in `CARGO_MAKEFLAGS`, in make's form:
//! `--jobserver-auth=R,W` (or the older `--jobserver-fds=R,W`: the file
//! descriptors of a pipe holding one byte per free token), `fifo:PATH` (a
//! named pipe of the same bytes), or on Windows the name of a semaphore.
//! Every further compiler needs a token taken from there, and every token is
//! given back: when its compiler ends and nothing is left to start, and on
//! every way out of the build, errors included (`Slots` returns them when it
//! is dropped, which build.rs does before it reports a failure).
//!
//! Without a usable jobserver at most `limit` compilers run (cargo's
//! `NUM_JOBS`).

use std::time::Duration;

/// Where the jobserver is, as `CARGO_MAKEFLAGS` names it.
#[derive(Debug, PartialEq, Eq)]
pub enum Auth {
    Pipe { read: i32, write: i32 },
    Fifo(String),
    Semaphore(String),
}

/// The jobserver named by make-style flags: the last `--jobserver-auth=`
/// or `--jobserver-fds=` word, as make itself reads them.
pub fn parse_auth(makeflags: &str) -> Option<Auth> {
    let mut value = None;
    for word in makeflags.split_whitespace() {
        if let Some(v) = word.strip_prefix("--jobserver-auth=") {
            value = Some(v);
        } else if let Some(v) = word.strip_prefix("--jobserver-fds=") {
            value = Some(v);
        }
    }
    let value = value?;
    if let Some(path) = value.strip_prefix("fifo:") {
        return if path.is_empty() {
            None
        } else {
            Some(Auth::Fifo(path.to_string()))
        };
    }
    if let Some((read, write)) = value.split_once(',') {
        return match (read.parse::<i32>(), write.parse::<i32>()) {
            (Ok(read), Ok(write)) if read >= 0 && write >= 0 => Some(Auth::Pipe { read, write }),
            _ => None,
        };
    }
    if value.is_empty() {
        None
    } else {
        Some(Auth::Semaphore(value.to_string()))
    }
}

/// The connected jobserver named by `CARGO_MAKEFLAGS`, if it can be used.
pub fn client_from_makeflags(makeflags: Option<&str>) -> Option<Client> {
    Client::connect(&parse_auth(makeflags?)?)
}

/// The compiler slots of the build: the implicit token, the tokens taken
/// from the jobserver, and how many of them are in use.
pub struct Slots {
    client: Option<Client>,
    limit: usize,
    tokens: Vec<u8>,
    running: usize,
}

impl Slots {
    pub fn new(client: Option<Client>, limit: usize) -> Slots {
        Slots {
            client,
            limit: limit.max(1),
            tokens: Vec::new(),
            running: 0,
        }
    }

    /// Takes a slot for one more compiler: a free held token at once, else
    /// one from the jobserver within `wait`. Returns false, after waiting,
    /// when there is none.
    pub fn acquire(&mut self, wait: Duration) -> bool {
        if self.running < self.limit {
            if self.running < 1 + self.tokens.len() {
                self.running += 1;
                return true;
            }
            match &self.client {
                None => {
                    self.running += 1;
                    return true;
                }
                Some(client) => {
                    if let Some(token) = client.acquire(wait) {
                        self.tokens.push(token);
                        self.running += 1;
                        return true;
                    }
                    return false;
                }
            }
        }
        std::thread::sleep(wait);
        false
    }

    /// Frees the slot of a compiler that ended. Unless `reuse` (another
    /// compile is about to start), tokens no longer needed go back to the
    /// jobserver at once.
    pub fn release(&mut self, reuse: bool) {
        self.running = self.running.saturating_sub(1);
        if !reuse {
            self.return_surplus();
        }
    }

    /// Gives back every token beyond what the running compilers need (the
    /// implicit token covers one of them).
    fn return_surplus(&mut self) {
        while self.tokens.len() > self.running.saturating_sub(1) {
            let Some(token) = self.tokens.pop() else {
                break;
            };
            if let Some(client) = &self.client {
                client.release(token);
            }
        }
    }
}

impl Drop for Slots {
    fn drop(&mut self) {
        self.running = 0;
        self.return_surplus();
    }
}

#[cfg(unix)]
pub use unix::Client;

#[cfg(windows)]
pub use windows::Client;

/// No jobserver on other hosts: `limit` alone bounds the compilers.
#[cfg(not(any(unix, windows)))]
pub struct Client;

#[cfg(not(any(unix, windows)))]
impl Client {
    fn connect(_auth: &Auth) -> Option<Client> {
        None
    }

    fn acquire(&self, _wait: Duration) -> Option<u8> {
        None
    }

    fn release(&self, _token: u8) {}
}

#[cfg(unix)]
mod unix {
    use super::Auth;
    use std::ffi::{c_int, c_short, c_void};
    use std::fs::{File, OpenOptions};
    use std::os::unix::io::AsRawFd;
    use std::time::Duration;

    #[repr(C)]
    struct PollFd {
        fd: c_int,
        events: c_short,
        revents: c_short,
    }

    #[cfg(any(target_os = "linux", target_os = "android"))]
    type NfdsT = std::ffi::c_ulong;
    #[cfg(not(any(target_os = "linux", target_os = "android")))]
    type NfdsT = std::ffi::c_uint;

    const POLLIN: c_short = 0x1;
    const F_GETFD: c_int = 1;

    extern "C" {
        fn poll(fds: *mut PollFd, nfds: NfdsT, timeout: c_int) -> c_int;
        fn read(fd: c_int, buf: *mut c_void, count: usize) -> isize;
        fn write(fd: c_int, buf: *const c_void, count: usize) -> isize;
        fn fcntl(fd: c_int, cmd: c_int, ...) -> c_int;
    }

    /// The jobserver's pipe (or fifo, opened here and closed on drop).
    pub struct Client {
        read: c_int,
        write: c_int,
        _fifo: Option<File>,
    }

    fn is_open(fd: c_int) -> bool {
        // SAFETY: F_GETFD only reads the descriptor's flags; any value of
        // `fd` is allowed.
        unsafe { fcntl(fd, F_GETFD) != -1 }
    }

    impl Client {
        pub(super) fn connect(auth: &Auth) -> Option<Client> {
            match auth {
                // The descriptors are cargo's and stay open after we are
                // done; a run outside cargo may have lost them.
                Auth::Pipe { read, write } if is_open(*read) && is_open(*write) => Some(Client {
                    read: *read,
                    write: *write,
                    _fifo: None,
                }),
                Auth::Fifo(path) => {
                    // Read and write, so that opening never waits for a peer.
                    let file = OpenOptions::new().read(true).write(true).open(path).ok()?;
                    let fd = file.as_raw_fd();
                    Some(Client {
                        read: fd,
                        write: fd,
                        _fifo: Some(file),
                    })
                }
                _ => None,
            }
        }

        /// A token, if one comes within `wait`. Waiting is a `poll` so that
        /// the caller can look after its compilers in between; the read
        /// after it can still block when another process takes the byte
        /// first, which only delays this build until the next token is free.
        pub(super) fn acquire(&self, wait: Duration) -> Option<u8> {
            let mut fds = PollFd {
                fd: self.read,
                events: POLLIN,
                revents: 0,
            };
            let ms = wait.as_millis().min(c_int::MAX as u128) as c_int;
            // SAFETY: one valid pollfd for the duration of the call.
            let ready = unsafe { poll(&mut fds, 1, ms) };
            if ready <= 0 {
                return None;
            }
            if fds.revents & POLLIN == 0 {
                // Hung up or in error: no token will come; do not spin.
                std::thread::sleep(wait);
                return None;
            }
            let mut byte = 0u8;
            // SAFETY: reads at most one byte into `byte`.
            let n = unsafe { read(self.read, (&mut byte as *mut u8).cast(), 1) };
            if n == 1 {
                Some(byte)
            } else {
                None
            }
        }

        /// Gives `token` back, retrying a write interrupted by a signal.
        pub(super) fn release(&self, token: u8) {
            loop {
                // SAFETY: writes one byte from `token`.
                let n = unsafe { write(self.write, (&token as *const u8).cast(), 1) };
                if n == 1
                    || std::io::Error::last_os_error().kind() != std::io::ErrorKind::Interrupted
                {
                    return;
                }
            }
        }
    }
}

// Also compiled on other hosts by the test command (`--cfg
// quorvel_windows_check`), which type-checks these declarations there.
#[cfg(any(windows, quorvel_windows_check))]
mod windows {
    use super::Auth;
    use std::ffi::{c_char, c_void, CString};
    use std::time::Duration;

    type Handle = *mut c_void;

    const SYNCHRONIZE: u32 = 0x0010_0000;
    const SEMAPHORE_MODIFY_STATE: u32 = 0x0002;
    const WAIT_OBJECT_0: u32 = 0;

    #[link(name = "kernel32")]
    extern "system" {
        fn OpenSemaphoreA(access: u32, inherit: i32, name: *const c_char) -> Handle;
        fn WaitForSingleObject(handle: Handle, milliseconds: u32) -> u32;
        fn ReleaseSemaphore(handle: Handle, count: i32, previous: *mut i32) -> i32;
        fn CloseHandle(handle: Handle) -> i32;
    }

    /// cargo's named semaphore: one count per free token.
    pub struct Client {
        handle: Handle,
    }

    impl Client {
        pub(super) fn connect(auth: &Auth) -> Option<Client> {
            let Auth::Semaphore(name) = auth else {
                return None;
            };
            let name = CString::new(name.as_str()).ok()?;
            // SAFETY: `name` is a NUL-terminated string live for the call.
            let handle =
                unsafe { OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, 0, name.as_ptr()) };
            if handle.is_null() {
                None
            } else {
                Some(Client { handle })
            }
        }

        pub(super) fn acquire(&self, wait: Duration) -> Option<u8> {
            let ms = wait.as_millis().min(u128::from(u32::MAX - 1)) as u32;
            // SAFETY: `handle` is an open semaphore owned by this client.
            let status = unsafe { WaitForSingleObject(self.handle, ms) };
            if status == WAIT_OBJECT_0 {
                Some(0)
            } else {
                None
            }
        }

        pub(super) fn release(&self, _token: u8) {
            // SAFETY: as above; the previous count is not asked for.
            unsafe {
                ReleaseSemaphore(self.handle, 1, std::ptr::null_mut());
            }
        }
    }

    impl Drop for Client {
        fn drop(&mut self) {
            // SAFETY: the handle is closed once, here.
            unsafe {
                CloseHandle(self.handle);
            }
        }
    }
}
