//! `Send` bounds per receiver, and `?Send` traits holding `Rc`.

use crate::YieldOnce;
use quorvel::quorvel;
use std::cell::{Cell, RefCell};
use std::rc::Rc;

/// Changes itself; implementable by types that are `Send` but not `Sync`.
#[quorvel]
pub trait Mutating {
    /// One step.
    async fn step(&mut self) -> u32;

    /// Two steps.
    async fn step_twice(&mut self) -> u32 {
        let first = self.step().await;
        first + self.step().await
    }

    /// One step on a boxed value.
    async fn finish(mut self: Box<Self>) -> u32 {
        self.step().await
    }
}

/// `Send` but not `Sync`.
#[derive(Debug, Default)]
pub struct CellJob {
    count: Cell<u32>,
}

#[quorvel]
impl Mutating for CellJob {
    async fn step(&mut self) -> u32 {
        YieldOnce::default().await;
        self.count.set(self.count.get() + 1);
        self.count.get()
    }
}

/// A store whose futures need not be `Send`.
#[quorvel(?Send)]
pub trait LocalStore {
    /// Adds a value, returning the new length.
    async fn push(&self, value: u8) -> usize;

    /// Adds every value, holding an `Rc` across awaits.
    async fn push_all(&self, values: Rc<Vec<u8>>) -> usize {
        let mut last = 0;
        for &value in values.iter() {
            YieldOnce::default().await;
            last = self.push(value).await;
        }
        last
    }
}

/// Shared, single-threaded storage.
#[derive(Debug, Default)]
pub struct Shared {
    /// The stored values.
    pub items: Rc<RefCell<Vec<u8>>>,
}

#[quorvel(?Send)]
impl LocalStore for Shared {
    async fn push(&self, value: u8) -> usize {
        let items = Rc::clone(&self.items);
        YieldOnce::default().await;
        items.borrow_mut().push(value);
        self.items.borrow().len()
    }
}
