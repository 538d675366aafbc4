//! Parameters: patterns of every kind, `impl Trait` arguments and `#[cfg]`
//! on parameters, both in trait default bodies and in impls.
// `#[cfg(any())]` and `#[cfg(all())]` are the shortest always-off and
// always-on conditions.
#![allow(clippy::non_minimal_cfg)]

mod common;

use common::{block_on, yield_now};
use quorvel::quorvel;
use std::fmt::Display;

#[derive(Clone, Copy, Debug, PartialEq)]
struct Point {
    x: i32,
    y: i32,
}

struct Wrapped(String);

/// Default bodies destructure their parameters.
#[quorvel]
trait Patterns {
    async fn tuple(&self, (a, b): (i32, i32)) -> i32 {
        yield_now().await;
        a - b
    }

    async fn fields(&self, Point { x, y: height }: Point) -> i32 {
        x * height
    }

    async fn newtype(&self, Wrapped(inner): Wrapped) -> String {
        inner
    }

    async fn ignored(&self, _: String, _unused: u8, keep: u8) -> u8 {
        keep
    }

    async fn mutable(&self, mut n: u32, mut s: String) -> (u32, String) {
        n += 1;
        s.push('!');
        yield_now().await;
        (n, s)
    }

    /// A `ref` binding becomes a binding of the moved value: the future
    /// owns its arguments, so there is no caller's place to refer to.
    async fn by_ref(&self, ref s: String, ref mut count: usize) -> usize {
        count += s.len();
        count
    }

    async fn nested(&self, (mut list, [b, c]): (Vec<u8>, [u8; 2])) -> Vec<u8> {
        list.push(b);
        list.push(c);
        list
    }

    async fn through_ref(&self, &(a, b): &(u8, u8), &Point { x, .. }: &Point) -> i32 {
        i32::from(a + b) + x
    }

    async fn binding(&self, all @ (first, _): (u8, u8)) -> (u8, (u8, u8)) {
        (first, all)
    }

    async fn slice(&self, [head, rest @ ..]: [u8; 3]) -> (u8, usize) {
        (head, rest.len())
    }

    /// Patterns that bind part of their argument (the rest lives as long as
    /// the future), with `mut` and `ref mut` bindings.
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

struct Defaults;

#[quorvel]
impl Patterns for Defaults {}

/// An impl whose parameters use other patterns than the trait's.
struct Overrides;

#[quorvel]
impl Patterns for Overrides {
    async fn tuple(&self, pair: (i32, i32)) -> i32 {
        pair.0 + pair.1
    }

    async fn fields(&self, p: Point) -> i32 {
        p.x + p.y
    }

    async fn ignored(&self, text: String, _: u8, _: u8) -> u8 {
        u8::try_from(text.len()).unwrap()
    }

    async fn mutable(&self, n: u32, s: String) -> (u32, String) {
        (n, s)
    }

    async fn nested(&self, (list, _): (Vec<u8>, [u8; 2])) -> Vec<u8> {
        list
    }

    async fn slice(&self, [.., last]: [u8; 3]) -> (u8, usize) {
        (last, 0)
    }
}

#[test]
fn patterns_in_default_bodies() {
    let p: &(dyn Patterns + Sync) = &Defaults;
    assert_eq!(block_on(p.tuple((5, 3))), 2);
    assert_eq!(block_on(p.fields(Point { x: 3, y: 4 })), 12);
    assert_eq!(block_on(p.newtype(Wrapped("in".into()))), "in");
    assert_eq!(block_on(p.ignored("x".into(), 1, 2)), 2);
    assert_eq!(block_on(p.mutable(1, "a".into())), (2, "a!".to_string()));
    assert_eq!(block_on(p.by_ref("abc".into(), 2)), 5);
    assert_eq!(block_on(p.nested((vec![1], [2, 3]))), [1, 2, 3]);
    assert_eq!(block_on(p.through_ref(&(1, 2), &Point { x: 10, y: 0 })), 13);
    assert_eq!(block_on(p.binding((7, 8))), (7, (7, 8)));
    assert_eq!(block_on(p.slice([4, 5, 6])), (4, 2));
    let point = Point { x: 3, y: 4 };
    assert_eq!(
        block_on(p.partly_bound(("a".into(), 1), ("b".into(), 2), point)),
        "a!b?3"
    );
}

#[test]
fn patterns_in_impls() {
    let p: Box<dyn Patterns + Send + Sync> = Box::new(Overrides);
    assert_eq!(block_on(p.tuple((5, 3))), 8);
    assert_eq!(block_on(p.fields(Point { x: 3, y: 4 })), 7);
    assert_eq!(block_on(p.ignored("four".into(), 1, 2)), 4);
    assert_eq!(block_on(p.mutable(1, "a".into())), (1, "a".to_string()));
    assert_eq!(block_on(p.nested((vec![1], [2, 3]))), [1]);
    assert_eq!(block_on(p.slice([4, 5, 6])), (6, 0));
    // Not overridden: the trait's default.
    assert_eq!(block_on(p.binding((1, 2))), (1, (1, 2)));
}

// ---- `impl Trait` arguments ------------------------------------------------------

#[quorvel]
trait Convert {
    async fn owned(&self, s: impl Into<String> + Send) -> String {
        let mut s: String = s.into();
        yield_now().await;
        s.push('.');
        s
    }

    async fn sum(&self, items: impl IntoIterator<Item = u32> + Send) -> u32;

    async fn show_ref(&self, value: &(impl Display + Sync)) -> String {
        yield_now().await;
        value.to_string()
    }

    async fn many(&self, a: impl Display + Send, b: Vec<impl Display + Send>) -> String {
        let rest: Vec<String> = b.iter().map(ToString::to_string).collect();
        format!("{a}:{}", rest.join("+"))
    }
}

struct Converter;

#[quorvel]
impl Convert for Converter {
    async fn sum(&self, items: impl IntoIterator<Item = u32> + Send) -> u32 {
        items.into_iter().sum()
    }

    async fn many(&self, a: impl Display + Send, b: Vec<impl Display + Send>) -> String {
        format!("{a}/{}", b.len())
    }
}

#[test]
fn impl_trait_arguments() {
    assert_eq!(block_on(Converter.owned("str")), "str.");
    assert_eq!(block_on(Converter.owned(String::from("own"))), "own.");
    assert_eq!(block_on(Converter.sum(vec![1, 2, 3])), 6);
    assert_eq!(block_on(Converter.sum(1..=4)), 10);
    assert_eq!(block_on(Converter.show_ref(&42)), "42");
    assert_eq!(block_on(Converter.many('a', vec![1, 2])), "a/2");
}

// ---- `#[cfg]` on parameters ------------------------------------------------------

#[quorvel]
trait Configured {
    async fn pick(&self, #[cfg(any())] removed: u8, #[cfg(all())] kept: u8) -> u8 {
        kept
    }

    async fn around(&self, a: u8, #[cfg(any())] removed: String, b: u8) -> u8;
}

struct Config;

#[quorvel]
impl Configured for Config {
    async fn around(&self, a: u8, #[cfg(any())] removed: String, #[cfg(all())] b: u8) -> u8 {
        a * 10 + b
    }
}

#[test]
fn cfg_on_parameters() {
    let c: &(dyn Configured + Sync) = &Config;
    assert_eq!(block_on(c.pick(3)), 3);
    assert_eq!(block_on(c.around(4, 2)), 42);
}

// ---- Parameters named like the expansion's own bindings -------------------------

/// `__ret`, the result's binding, is bound after the body and never hides a
/// parameter; `__self` is free without a receiver or without a body; the
/// generated positional names resolve apart from the user's `__arg1`.
#[quorvel]
trait Named {
    fn base(&self) -> u8;

    async fn result(&self, __ret: u8) -> u8 {
        if __ret == 0 {
            return __ret;
        }
        yield_now().await;
        __ret + self.base()
    }

    async fn result_in_pattern(&self, (__ret, b): (u8, u8)) -> u8 {
        __ret * b + self.base()
    }

    async fn no_receiver(__self: u8) -> u8
    where
        Self: Sized,
    {
        __self + 1
    }

    async fn declared(&self, __self: u8) -> u8;

    async fn positional(&self, (a, b): (u8, u8), __arg1: u8, (__arg2, _): (u8, u8)) -> u32 {
        u32::from(a) * 1000 + u32::from(b) * 100 + u32::from(__arg1) * 10 + u32::from(__arg2)
    }
}

struct Base(u8);

#[quorvel]
impl Named for Base {
    fn base(&self) -> u8 {
        self.0
    }

    async fn declared(&self, value: u8) -> u8 {
        value + self.0
    }
}

#[test]
fn parameters_may_take_the_names_the_expansion_binds_where_nothing_hides_them() {
    let n: &(dyn Named + Sync) = &Base(100);
    assert_eq!(block_on(n.result(0)), 0);
    assert_eq!(block_on(n.result(7)), 107);
    assert_eq!(block_on(n.result_in_pattern((3, 4))), 112);
    assert_eq!(block_on(Base::no_receiver(1)), 2);
    assert_eq!(block_on(n.declared(5)), 105);
    assert_eq!(block_on(n.positional((1, 2), 3, (4, 5))), 1234);
}
