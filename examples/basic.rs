//! A trait with `async fn` methods, annotated with `#[quorvel]`, implemented
//! twice and used through `Box<dyn Greeter>`. The futures run on a tiny
//! executor so that the example needs nothing but the standard library.

use std::future::Future;
use std::pin::pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

use quorvel::quorvel;

#[quorvel]
trait Greeter: Send + Sync {
    async fn name(&self) -> String;

    async fn greet(&self, whom: &str) -> String {
        format!("{} says hello to {whom}", self.name().await)
    }
}

struct English;

struct Shouter {
    volume: usize,
}

#[quorvel]
impl Greeter for English {
    async fn name(&self) -> String {
        "English".to_string()
    }
}

#[quorvel]
impl Greeter for Shouter {
    async fn name(&self) -> String {
        "SHOUTER".to_string()
    }

    async fn greet(&self, whom: &str) -> String {
        format!("HELLO {}{}", whom.to_uppercase(), "!".repeat(self.volume))
    }
}

/// Wakes the thread that is blocked on the future.
struct ThreadWaker(Thread);

impl Wake for ThreadWaker {
    fn wake(self: Arc<Self>) {
        self.0.unpark();
    }
}

/// Runs a future to completion on the current thread.
fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = pin!(future);
    let waker = Waker::from(Arc::new(ThreadWaker(thread::current())));
    let mut cx = Context::from_waker(&waker);
    loop {
        match future.as_mut().poll(&mut cx) {
            Poll::Ready(output) => return output,
            Poll::Pending => thread::park(),
        }
    }
}

fn main() {
    let greeters: Vec<Box<dyn Greeter>> = vec![Box::new(English), Box::new(Shouter { volume: 3 })];
    for greeter in &greeters {
        println!("{}", block_on(greeter.greet("world")));
    }
}
