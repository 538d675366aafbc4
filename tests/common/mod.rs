//! Support shared by the `programs_*` tests: a tiny executor, a compile-time
//! `Send` check and a drop log.
//!
//! Each test binary uses only part of this module.
#![allow(dead_code)]

use std::future::Future;
use std::pin::pin;
use std::sync::{Arc, Mutex};
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

/// Wakes the thread that runs `block_on` by unparking it.
struct ThreadWaker(Thread);

impl Wake for ThreadWaker {
    fn wake(self: Arc<Self>) {
        self.0.unpark();
    }

    fn wake_by_ref(self: &Arc<Self>) {
        self.0.unpark();
    }
}

/// Polls `future` on the current thread until it is ready, parking the
/// thread between polls.
pub fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = pin!(future);
    let waker = Waker::from(Arc::new(ThreadWaker(thread::current())));
    let mut cx = Context::from_waker(&waker);
    loop {
        match future.as_mut().poll(&mut cx) {
            Poll::Ready(value) => return value,
            Poll::Pending => thread::park(),
        }
    }
}

/// A waker that does nothing (`Waker::noop` is newer than the crate's
/// rust-version).
struct NoopWaker;

// The lint crate, which builds these programs too, has no rust-version of
// its own; this one is the macro's.
#[clippy::msrv = "1.70"]
impl Wake for NoopWaker {
    fn wake(self: Arc<Self>) {}
}

/// Polls `future` once with a waker that does nothing.
pub fn poll_once<F: Future + Unpin>(future: &mut F) -> Poll<F::Output> {
    let waker = Waker::from(Arc::new(NoopWaker));
    let mut cx = Context::from_waker(&waker);
    std::pin::Pin::new(future).poll(&mut cx)
}

/// A future that is pending on its first poll (waking its task at once) and
/// ready on the second: an `.await` on it is a real suspension point, so
/// whatever a body holds across it is part of the future's state.
pub struct YieldOnce(bool);

pub fn yield_now() -> YieldOnce {
    YieldOnce(false)
}

impl Future for YieldOnce {
    type Output = ();

    fn poll(mut self: std::pin::Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.0 {
            Poll::Ready(())
        } else {
            self.0 = true;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

/// Compiles only when the argument's type is `Send`.
pub fn assert_send<T: Send>(_: &T) {}

/// A shared record of events, in the order they happened.
#[derive(Clone, Default)]
pub struct Log(Arc<Mutex<Vec<String>>>);

impl Log {
    pub fn new() -> Self {
        Self::default()
    }

    pub fn push(&self, event: impl Into<String>) {
        self.0.lock().unwrap().push(event.into());
    }

    pub fn events(&self) -> Vec<String> {
        self.0.lock().unwrap().clone()
    }

    /// A value that writes `drop NAME` into this log when it is dropped.
    pub fn guard(&self, name: &str) -> Guard {
        Guard {
            name: name.to_string(),
            log: self.clone(),
        }
    }
}

/// Records `drop NAME` in its log when dropped.
pub struct Guard {
    pub name: String,
    log: Log,
}

impl Guard {
    pub fn name(&self) -> &str {
        &self.name
    }
}

impl Drop for Guard {
    fn drop(&mut self) {
        self.log.push(format!("drop {}", self.name));
    }
}
