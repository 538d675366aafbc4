//! Every receiver form, with default bodies and overrides.

use crate::YieldOnce;
use quorvel::quorvel;
use std::pin::Pin;
use std::sync::Arc;

/// A counter reached through every kind of receiver.
#[quorvel]
pub trait Counter {
    /// The current value.
    fn value(&self) -> u32;

    /// The current value, after a suspension.
    async fn get(&self) -> u32 {
        YieldOnce::default().await;
        self.value()
    }

    /// Adds `n`, returning the new value.
    async fn add(&mut self, n: u32) -> u32;

    /// Adds `n` twice through the other method.
    async fn add_twice(&mut self, n: u32) -> u32 {
        self.add(n).await;
        self.add(n).await
    }

    /// Consumes the counter.
    async fn into_value(self) -> u32
    where
        Self: Sized,
    {
        self.value()
    }

    /// Consumes and changes the counter.
    async fn bumped(mut self) -> u32
    where
        Self: Sized,
    {
        self.add(1).await
    }

    /// Consumes a boxed counter.
    async fn boxed(self: Box<Self>) -> u32 {
        YieldOnce::default().await;
        self.value()
    }

    /// Reads through a shared pointer.
    async fn shared(self: Arc<Self>) -> u32;

    /// Changes a pinned counter.
    async fn pinned(self: Pin<&mut Self>) -> u32;
}

/// A plain counter.
#[derive(Debug, Default)]
pub struct Tally {
    n: u32,
}

#[quorvel]
impl Counter for Tally {
    fn value(&self) -> u32 {
        self.n
    }

    async fn add(&mut self, n: u32) -> u32 {
        YieldOnce::default().await;
        self.n += n;
        self.n
    }

    async fn into_value(mut self) -> u32 {
        self.n += 10;
        self.n
    }

    async fn shared(self: Arc<Self>) -> u32 {
        let other = Arc::clone(&self);
        YieldOnce::default().await;
        self.n + other.n
    }

    async fn pinned(self: Pin<&mut Self>) -> u32 {
        let this = self.get_mut();
        this.n *= 2;
        this.n
    }
}

/// A counter that overrides the default of a consuming method.
#[derive(Debug)]
pub struct Fixed;

#[quorvel]
impl Counter for Fixed {
    fn value(&self) -> u32 {
        7
    }

    async fn get(&self) -> u32 {
        self.value() + 1
    }

    async fn add(&mut self, n: u32) -> u32 {
        n
    }

    async fn boxed(self: Box<Self>) -> u32 {
        let Self = *self;
        0
    }

    async fn shared(self: Arc<Self>) -> u32 {
        u32::try_from(Arc::strong_count(&self)).unwrap_or(u32::MAX)
    }

    async fn pinned(mut self: Pin<&mut Self>) -> u32 {
        let this: &mut Self = &mut self;
        this.value()
    }
}
