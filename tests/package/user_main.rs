//! A user's program built against the packaged crate: a trait of async
//! methods used as `Box<dyn Trait>` and shared across threads as
//! `Arc<dyn Trait + Send + Sync>`, its futures run on a tiny executor.

use std::future::Future;
use std::pin::pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

use quorvel::quorvel;

#[quorvel]
trait Counter: Send + Sync {
    async fn count(&self, word: &str) -> usize;

    async fn twice(&self, word: &str) -> usize {
        self.count(word).await * 2
    }
}

struct Letters;

#[quorvel]
impl Counter for Letters {
    async fn count(&self, word: &str) -> usize {
        word.chars().count()
    }
}

struct Unpark(Thread);

impl Wake for Unpark {
    fn wake(self: Arc<Self>) {
        self.0.unpark();
    }
}

fn block_on<F: Future>(future: F) -> F::Output {
    let waker = Waker::from(Arc::new(Unpark(thread::current())));
    let mut cx = Context::from_waker(&waker);
    let mut future = pin!(future);
    loop {
        if let Poll::Ready(out) = future.as_mut().poll(&mut cx) {
            return out;
        }
        thread::park();
    }
}

fn main() {
    let boxed: Box<dyn Counter> = Box::new(Letters);
    assert_eq!(block_on(boxed.twice("quorvel")), 14);
    let shared: Arc<dyn Counter + Send + Sync> = Arc::new(Letters);
    let workers: Vec<_> = (0..4)
        .map(|i| {
            let shared = Arc::clone(&shared);
            thread::spawn(move || block_on(shared.count(&"x".repeat(i))))
        })
        .collect();
    let counts: Vec<usize> = workers.into_iter().map(|w| w.join().unwrap()).collect();
    assert_eq!(counts, [0, 1, 2, 3]);
    println!("user crate ok: {counts:?}");
}
