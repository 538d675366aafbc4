//! `Send` futures by default, with the `Self` bounds each receiver needs and
//! no more; `#[quorvel(?Send)]` for futures that hold non-`Send` values.

mod common;

use common::{assert_send, block_on, yield_now};
use quorvel::quorvel;
use std::cell::{Cell, RefCell};
use std::rc::Rc;
use std::sync::atomic::{AtomicU32, Ordering};
use std::sync::Arc;
use std::thread;

// ---- Default: every future is `Send` ----------------------------------------------

#[quorvel]
trait Job {
    async fn run(&self, input: u32) -> u32;

    /// Needs `Self: Sync`: the future holds `&Self` across an await.
    async fn run_twice(&self, input: u32) -> u32 {
        let once = self.run(input).await;
        yield_now().await;
        self.run(once).await
    }

    /// Needs `Self: Send + Sync`: the future owns an `Arc<Self>`.
    async fn run_shared(self: Arc<Self>, input: u32) -> u32 {
        yield_now().await;
        self.run(input).await
    }
}

struct Adder {
    total: AtomicU32,
}

#[quorvel]
impl Job for Adder {
    async fn run(&self, input: u32) -> u32 {
        yield_now().await;
        self.total.fetch_add(input, Ordering::SeqCst) + input
    }
}

#[test]
fn futures_of_a_send_trait_are_send() {
    let adder = Adder {
        total: AtomicU32::new(0),
    };
    let job: &(dyn Job + Sync) = &adder;
    let future = job.run_twice(2);
    assert_send(&future);
    // A `Send` future borrowing locals runs on another thread.
    let result = thread::scope(|s| s.spawn(move || block_on(future)).join().unwrap());
    assert_eq!(result, 4);

    let concrete = adder.run(1);
    assert_send(&concrete);
    assert_eq!(block_on(concrete), 5);

    let shared: Arc<dyn Job + Send + Sync> = Arc::new(Adder {
        total: AtomicU32::new(10),
    });
    // Each future owns its `Arc`: `'static` and `Send`, spawned as it is.
    let handles: Vec<_> = (0..4)
        .map(|_| {
            let future = Arc::clone(&shared).run_shared(1);
            thread::spawn(move || block_on(future))
        })
        .collect();
    let mut seen: Vec<u32> = handles.into_iter().map(|h| h.join().unwrap()).collect();
    seen.sort_unstable();
    assert_eq!(seen, [11, 12, 13, 14]);
}

#[quorvel]
trait Mutating {
    async fn step(&mut self) -> u32;

    /// Needs only `Self: Send`: the future holds `&mut Self`.
    async fn step_twice(&mut self) -> u32 {
        let first = self.step().await;
        yield_now().await;
        first + self.step().await
    }

    /// Needs only `Self: Send`: the future owns the box.
    async fn finish(self: Box<Self>) -> u32 {
        let mut this = self;
        yield_now().await;
        this.step().await
    }

    /// Needs only `Self: Send`: the future owns `self`.
    async fn into_count(mut self) -> u32
    where
        Self: Sized,
    {
        self.step().await
    }
}

/// `Send` but not `Sync`: every default body above must work for it.
struct CellJob {
    count: Cell<u32>,
}

#[quorvel]
impl Mutating for CellJob {
    async fn step(&mut self) -> u32 {
        yield_now().await;
        self.count.set(self.count.get() + 1);
        self.count.get()
    }
}

#[test]
fn send_but_not_sync_implementors() {
    let mut job = CellJob {
        count: Cell::new(0),
    };
    let future = job.step_twice();
    assert_send(&future);
    assert_eq!(
        thread::scope(|s| s.spawn(move || block_on(future)).join().unwrap()),
        3
    );

    let boxed: Box<dyn Mutating + Send> = Box::new(job);
    let future = boxed.finish();
    assert_send(&future);
    assert_eq!(thread::spawn(move || block_on(future)).join().unwrap(), 3);

    let future = CellJob {
        count: Cell::new(10),
    }
    .into_count();
    assert_send(&future);
    assert_eq!(block_on(future), 11);
}

// ---- `?Send`: futures may hold `Rc` and `RefCell` borrows across awaits -----------

#[quorvel(?Send)]
trait LocalStore {
    async fn push(&self, value: u8) -> usize;

    /// A default body holding an `Rc` across an await, on a trait whose
    /// implementors need not be `Sync`.
    async fn push_all(&self, values: Rc<Vec<u8>>) -> usize {
        let mut last = 0;
        for &value in values.iter() {
            yield_now().await;
            last = self.push(value).await;
        }
        last
    }

    async fn snapshot(&mut self) -> Vec<u8>;
}

struct Shared {
    items: Rc<RefCell<Vec<u8>>>,
}

#[quorvel(?Send)]
impl LocalStore for Shared {
    async fn push(&self, value: u8) -> usize {
        let items = Rc::clone(&self.items);
        yield_now().await;
        items.borrow_mut().push(value);
        let len = items.borrow().len();
        len
    }

    async fn snapshot(&mut self) -> Vec<u8> {
        let held = Rc::new(Cell::new(0));
        yield_now().await;
        held.set(self.items.borrow().len());
        let copy = self.items.borrow().clone();
        assert_eq!(held.get(), copy.len());
        copy
    }
}

#[test]
fn not_send_futures_hold_rc_across_await() {
    let items = Rc::new(RefCell::new(Vec::new()));
    let mut store = Shared {
        items: Rc::clone(&items),
    };
    {
        let local: &dyn LocalStore = &store;
        assert_eq!(block_on(local.push(1)), 1);
        assert_eq!(block_on(local.push_all(Rc::new(vec![2, 3]))), 3);
    }
    let boxed: &mut dyn LocalStore = &mut store;
    assert_eq!(block_on(boxed.snapshot()), [1, 2, 3]);
    assert_eq!(*items.borrow(), [1, 2, 3]);
}

/// A `Send` and `Sync` type may implement a `?Send` trait too.
struct Plain;

#[quorvel(?Send)]
impl LocalStore for Plain {
    async fn push(&self, value: u8) -> usize {
        usize::from(value)
    }

    async fn snapshot(&mut self) -> Vec<u8> {
        Vec::new()
    }
}

#[test]
fn send_types_implement_not_send_traits() {
    let boxed: Box<dyn LocalStore> = Box::new(Plain);
    assert_eq!(block_on(boxed.push_all(Rc::new(vec![4, 9]))), 9);
}
