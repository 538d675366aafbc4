//! Patterns, `impl Trait` and `#[cfg]` in parameters.

use crate::YieldOnce;
use quorvel::quorvel;
use std::fmt::Display;

/// A point in the plane.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Point {
    /// Horizontal.
    pub x: i32,
    /// Vertical.
    pub y: i32,
}

/// Methods that destructure their parameters.
#[quorvel]
pub trait Patterns {
    /// A tuple pattern.
    async fn tuple(&self, (a, b): (i32, i32)) -> i32 {
        YieldOnce::default().await;
        a - b
    }

    /// A struct pattern with a renamed field.
    async fn fields(&self, Point { x, y: height }: Point) -> i32 {
        x * height
    }

    /// Ignored parameters.
    async fn ignored(&self, _: String, _unused: u8, keep: u8) -> u8 {
        keep
    }

    /// Mutable bindings.
    async fn mutable(&self, mut n: u32, mut s: String) -> (u32, String) {
        n += 1;
        s.push('!');
        (n, s)
    }

    /// Patterns through a reference.
    async fn through_ref(&self, &(a, b): &(u8, u8), &Point { x, .. }: &Point) -> i32 {
        i32::from(a + b) + x
    }

    /// A slice pattern with a binding.
    async fn slice(&self, [head, rest @ ..]: [u8; 3]) -> (u8, usize) {
        (head, rest.len())
    }

    /// `#[cfg]` on parameters.
    async fn configured(&self, #[cfg(any())] removed: u8, #[cfg(not(any()))] kept: u8) -> u8 {
        kept
    }

    /// Patterns that bind part of their argument (the rest lives as long
    /// as the future), with `mut` and `ref mut` bindings.
    async fn partly_bound(
        &self,
        (mut a, _): (String, u8),
        (ref mut b, _): (String, u8),
        Point { x, .. }: Point,
    ) -> String {
        a.push('!');
        b.push('?');
        format!("{a}{b}{x}")
    }
}

/// Uses every default.
#[derive(Debug)]
pub struct Defaults;

#[quorvel]
impl Patterns for Defaults {}

/// Overrides with other patterns than the trait's.
#[derive(Debug)]
pub struct Overrides;

#[quorvel]
impl Patterns for Overrides {
    async fn tuple(&self, pair: (i32, i32)) -> i32 {
        pair.0 + pair.1
    }

    async fn fields(&self, p: Point) -> i32 {
        p.x + p.y
    }

    async fn ignored(&self, text: String, _: u8, _: u8) -> u8 {
        u8::try_from(text.len()).unwrap_or(u8::MAX)
    }

    async fn slice(&self, [.., last]: [u8; 3]) -> (u8, usize) {
        (last, 0)
    }
}

/// `impl Trait` arguments.
#[quorvel]
pub trait Convert {
    /// Converts into a string.
    async fn owned(&self, s: impl Into<String> + Send) -> String {
        let mut s: String = s.into();
        YieldOnce::default().await;
        s.push('.');
        s
    }

    /// Sums any iterable.
    async fn sum(&self, items: impl IntoIterator<Item = u32> + Send) -> u32;

    /// Displays a borrowed value.
    async fn show_ref(&self, value: &(impl Display + Sync)) -> String {
        YieldOnce::default().await;
        value.to_string()
    }
}

/// Converts.
#[derive(Debug)]
pub struct Converter;

#[quorvel]
impl Convert for Converter {
    async fn sum(&self, items: impl IntoIterator<Item = u32> + Send) -> u32 {
        items.into_iter().sum()
    }
}
