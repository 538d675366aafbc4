//! Annotated traits and impls of every shape. Nothing here is clever: each
//! item is what a careful user writes, so any lint that fires comes from
//! what the macro generated.
#![deny(rust_2018_idioms, unused_qualifications)]

pub mod bodies;
pub mod forms;
pub mod generics;
pub mod patterns;
pub mod receivers;
pub mod send;

use std::future::Future;
use std::pin::{pin, Pin};
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

/// The boxed future type the macro produces, named by hand: `Future` and
/// `Pin` are in scope, so a generated path that could be shorter would be
/// reported by `unused_qualifications`.
pub type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

struct ThreadWaker(Thread);

impl Wake for ThreadWaker {
    fn wake(self: Arc<Self>) {
        self.0.unpark();
    }
}

/// Runs `future` to completion on the current thread.
pub fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = pin!(future);
    let waker = Waker::from(Arc::new(ThreadWaker(thread::current())));
    let mut cx = Context::from_waker(&waker);
    loop {
        if let Poll::Ready(value) = future.as_mut().poll(&mut cx) {
            return value;
        }
        thread::park();
    }
}

/// Pending once, then ready: a real suspension point.
#[derive(Default)]
pub struct YieldOnce(bool);

impl Future for YieldOnce {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.0 {
            Poll::Ready(())
        } else {
            self.0 = true;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

/// Runs a boxed future of the kind the macro produces.
#[must_use]
pub fn run_boxed<T>(future: BoxFuture<'_, T>) -> T {
    block_on(future)
}
