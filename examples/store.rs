//! The README's example: a `Store` trait used through `&dyn Store`. Its one
//! impl answers at once, so a single poll runs the future to its end.

use std::future::Future;
use std::pin::pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};

use quorvel::quorvel;

#[quorvel]
trait Store {
    async fn get(&self, key: u32) -> Option<String>;
}

struct Memory;

#[quorvel]
impl Store for Memory {
    async fn get(&self, key: u32) -> Option<String> {
        Some(key.to_string())
    }
}

async fn lookup(store: &dyn Store) -> Option<String> {
    store.get(7).await
}

/// Nothing to wake: the future never waits.
struct NoWake;

impl Wake for NoWake {
    fn wake(self: Arc<Self>) {}
}

fn main() {
    let store: Box<dyn Store> = Box::new(Memory);
    let waker = Waker::from(Arc::new(NoWake));
    let future = pin!(lookup(&*store));
    match future.poll(&mut Context::from_waker(&waker)) {
        Poll::Ready(value) => println!("get(7) = {value:?}"),
        Poll::Pending => unreachable!("Memory answers at once"),
    }
}
