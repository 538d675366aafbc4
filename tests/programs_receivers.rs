//! Every receiver form of an `async fn` method, called through `Box<dyn _>`,
//! `&dyn _`, `Pin<Box<dyn _>>`, `Arc<dyn _ + Send + Sync>` and concrete types;
//! default bodies that call other methods of the trait.
//!
//! A default body needs `Self: Sync` (`&self`) or `Self: Send` (other
//! receivers), so trait objects that call defaults carry those bounds.

mod common;

use common::{block_on, yield_now};
use quorvel::quorvel;
use std::pin::Pin;
use std::sync::Arc;
use std::thread;

#[quorvel]
trait Counter {
    /// A plain method: passes through untouched.
    fn label(&self) -> String;

    async fn get(&self) -> u32;

    async fn add(&mut self, n: u32) -> u32;

    /// Default body awaiting another method through `&mut self` twice.
    async fn add_twice(&mut self, n: u32) -> u32 {
        self.add(n).await;
        self.add(n).await
    }

    /// Default body mixing a plain and an async method through `&self`.
    async fn describe(&self) -> String {
        let value = self.get().await;
        format!("{}={value}", self.label())
    }

    async fn take(self) -> u32
    where
        Self: Sized;

    /// Default body with a `mut self` receiver that is changed in place.
    async fn take_bumped(mut self) -> u32
    where
        Self: Sized,
    {
        self.add(1).await;
        self.get().await
    }

    /// Default body owning a `Box<Self>`.
    async fn boxed(self: Box<Self>) -> u32 {
        self.get().await + 1000
    }

    async fn shared(self: Arc<Self>) -> u32;

    async fn pinned(self: Pin<&mut Self>) -> u32;
}

struct Tally {
    n: u32,
}

#[quorvel]
impl Counter for Tally {
    fn label(&self) -> String {
        "tally".to_string()
    }

    async fn get(&self) -> u32 {
        yield_now().await;
        self.n
    }

    async fn add(&mut self, n: u32) -> u32 {
        yield_now().await;
        self.n += n;
        self.n
    }

    async fn take(self) -> u32 {
        self.n
    }

    async fn shared(self: Arc<Self>) -> u32 {
        let other = Arc::clone(&self);
        yield_now().await;
        self.n + other.n
    }

    async fn pinned(self: Pin<&mut Self>) -> u32 {
        let this = self.get_mut();
        this.n *= 2;
        yield_now().await;
        this.n
    }
}

/// Overrides every default and uses `mut self` in an impl.
struct Doubler {
    n: u32,
}

#[quorvel]
impl Counter for Doubler {
    fn label(&self) -> String {
        "doubler".to_string()
    }

    async fn get(&self) -> u32 {
        self.n * 2
    }

    async fn add(&mut self, n: u32) -> u32 {
        self.n += n;
        self.get().await
    }

    async fn add_twice(&mut self, n: u32) -> u32 {
        self.add(n * 2).await
    }

    async fn describe(&self) -> String {
        format!("{} has {}", self.label(), self.n)
    }

    async fn take(mut self) -> u32 {
        self.n += 1;
        self.n
    }

    async fn take_bumped(mut self) -> u32 {
        self.n += 100;
        self.n
    }

    async fn boxed(self: Box<Self>) -> u32 {
        let Doubler { n } = *self;
        n
    }

    async fn shared(self: Arc<Self>) -> u32 {
        u32::try_from(Arc::strong_count(&self)).unwrap()
    }

    async fn pinned(mut self: Pin<&mut Self>) -> u32 {
        self.n += 1;
        self.n
    }
}

#[test]
fn borrowing_receivers_through_box_and_ref() {
    let mut boxed: Box<dyn Counter + Send + Sync> = Box::new(Tally { n: 1 });
    assert_eq!(block_on(boxed.get()), 1);
    assert_eq!(block_on(boxed.add(2)), 3);
    assert_eq!(block_on(boxed.add_twice(5)), 13);
    assert_eq!(block_on(boxed.describe()), "tally=13");

    let doubler = Doubler { n: 4 };
    let by_ref: &(dyn Counter + Sync) = &doubler;
    assert_eq!(block_on(by_ref.get()), 8);
    assert_eq!(block_on(by_ref.describe()), "doubler has 4");

    let mut doubler = doubler;
    let by_mut: &mut (dyn Counter + Send) = &mut doubler;
    assert_eq!(block_on(by_mut.add(1)), 10);
    assert_eq!(block_on(by_mut.add_twice(1)), 14);
}

#[test]
fn owning_receivers() {
    // `self` and `mut self`, defaults and overrides.
    assert_eq!(block_on(Tally { n: 7 }.take()), 7);
    assert_eq!(block_on(Tally { n: 7 }.take_bumped()), 8);
    assert_eq!(block_on(Doubler { n: 7 }.take()), 8);
    assert_eq!(block_on(Doubler { n: 7 }.take_bumped()), 107);

    // `self: Box<Self>` through `Box<dyn _>`: the default and an override.
    let all: Vec<Box<dyn Counter + Send>> =
        vec![Box::new(Tally { n: 5 }), Box::new(Doubler { n: 5 })];
    let results: Vec<u32> = all.into_iter().map(|c| block_on(c.boxed())).collect();
    assert_eq!(results, [1005, 5]);
}

#[test]
fn arc_receiver_on_another_thread() {
    let tally: Arc<dyn Counter + Send + Sync> = Arc::new(Tally { n: 20 });
    // The future owns its `Arc`, so it can be moved to and run on a thread.
    let future = Arc::clone(&tally).shared();
    let result = thread::spawn(move || block_on(future)).join().unwrap();
    assert_eq!(result, 40);

    let doubler: Arc<dyn Counter + Send + Sync> = Arc::new(Doubler { n: 0 });
    let keep = Arc::clone(&doubler);
    assert_eq!(block_on(doubler.shared()), 2);
    assert_eq!(Arc::strong_count(&keep), 1);
}

#[test]
fn pinned_receiver() {
    let mut pinned: Pin<Box<dyn Counter>> = Box::pin(Tally { n: 3 });
    assert_eq!(block_on(pinned.as_mut().pinned()), 6);
    assert_eq!(block_on(pinned.as_mut().pinned()), 12);
    assert_eq!(block_on(pinned.get()), 12);

    let mut doubler = Doubler { n: 1 };
    assert_eq!(block_on(Pin::new(&mut doubler).pinned()), 2);
    assert_eq!(doubler.n, 2);
}

/// Static dispatch through a generic function works like dynamic dispatch.
async fn run_generic<C: Counter + Send + Sync>(mut counter: C) -> (u32, String, u32) {
    let added = counter.add_twice(1).await;
    let text = counter.describe().await;
    (added, text, counter.take().await)
}

#[test]
fn receivers_under_static_dispatch() {
    assert_eq!(
        block_on(run_generic(Tally { n: 0 })),
        (2, "tally=2".to_string(), 2)
    );
    assert_eq!(
        block_on(run_generic(Doubler { n: 0 })),
        (4, "doubler has 2".to_string(), 3)
    );
}
