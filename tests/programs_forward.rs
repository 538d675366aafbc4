//! `#[quorvel(forward)]`: the same impl written in the default form and in
//! the forwarding form gives the same results, and drops its arguments at
//! the moments a native `async fn` drops them. Every receiver and argument
//! form is here, with the methods that keep the default form under
//! `forward` (user where clauses, method type generics, `impl Trait`
//! arguments, `cfg` attributes) beside those that forward.
// The native twins `return` as the annotated methods do; the methods take
// many short-named arguments on purpose.
#![allow(
    clippy::needless_return,
    clippy::too_many_arguments,
    clippy::many_single_char_names
)]

mod common;

use common::{assert_send, block_on, poll_once, yield_now, Guard, Log};
use quorvel::quorvel;
use std::borrow::Cow;
use std::fmt::Display;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;
use std::task::Poll;

pub struct Point {
    pub x: u8,
    pub y: u8,
}

#[quorvel]
pub trait Ops: Send + Sync {
    type Out;

    fn log(&self) -> &Log;

    async fn get(&self, key: &str) -> Option<usize>;

    /// Named, ignored, destructured, `mut`, borrowed and lifetime-carrying
    /// arguments, and a local.
    async fn mixed(
        &self,
        first: Guard,
        _: Guard,
        (x, y): (Guard, Guard),
        mut last: Guard,
        s: &str,
        c: Cow<'_, str>,
        v: &mut Vec<&str>,
    ) -> String;

    /// Leaves early with `?` and with `return`.
    async fn early(&self, keep: Guard, fail: bool) -> Result<String, String>;

    async fn by_value(self, g: Guard) -> String
    where
        Self: Sized;

    async fn by_mut_value(mut self, n: u32) -> u32
    where
        Self: Sized;

    async fn add(&mut self, n: u32) -> u32;

    async fn boxed(self: Box<Self>, g: Guard) -> String;

    async fn shared(self: Arc<Self>) -> u32;

    async fn pinned(self: Pin<&mut Self>) -> u32;

    async fn explicit<'a>(&'a self, s: &'a str) -> &'a str;

    async fn make(log: Log, base: u32) -> Self
    where
        Self: Sized;

    async fn assoc(&self) -> Self::Out;

    async fn patterns(&self, point: Point, pair: [u8; 2], owned: String, count: u8) -> String;

    async fn borrowed_patterns(&self, r: &(u8, u8), ignored: &u8) -> String;

    async fn nested(&self, items: &mut Vec<String>, extra: &[&str]) -> usize;

    async fn generic<T: Display + Send>(&self, t: T) -> String
    where
        Self: Sized;

    async fn impl_arg(&self, t: impl Display + Send) -> String
    where
        Self: Sized;

    async fn config(&self, #[cfg(test)] on: u8, #[cfg(not(test))] off: u8) -> u8;

    async fn no_result(&self, g: Guard);
}

pub struct Plain {
    log: Log,
    base: u32,
}

pub struct Forwarded {
    log: Log,
    base: u32,
}

impl Plain {
    fn scale() -> u32 {
        2
    }
}

impl Forwarded {
    fn scale() -> u32 {
        2
    }
}

/// The same impl for both types, in the default form and in the forwarding
/// form.
macro_rules! both_forms {
    ($($body:tt)*) => {
        #[quorvel]
        impl Ops for Plain { $($body)* }

        #[quorvel(forward)]
        impl Ops for Forwarded { $($body)* }
    };
}

both_forms! {
    type Out = (u32, u8);

    fn log(&self) -> &Log {
        &self.log
    }

    async fn get(&self, key: &str) -> Option<usize> {
        yield_now().await;
        (!key.is_empty()).then(|| key.len() + self.base as usize)
    }

    async fn mixed(
        &self,
        first: Guard,
        _: Guard,
        (x, y): (Guard, Guard),
        mut last: Guard,
        s: &str,
        c: Cow<'_, str>,
        v: &mut Vec<&str>,
    ) -> String {
        self.log.push("body");
        let _local = self.log.guard("local");
        yield_now().await;
        last.name.push('!');
        v.push("pushed");
        format!("{}{}{}{}{s}{c}", first.name(), x.name(), y.name(), last.name())
    }

    async fn early(&self, keep: Guard, fail: bool) -> Result<String, String> {
        self.log.push("body");
        let checked: Result<(), String> = if fail { Err("failed".into()) } else { Ok(()) };
        checked?;
        yield_now().await;
        return Ok(keep.name().to_string());
    }

    async fn by_value(self, g: Guard) -> String {
        yield_now().await;
        format!("{}{}", g.name(), self.base)
    }

    async fn by_mut_value(mut self, n: u32) -> u32 {
        self.base += n;
        yield_now().await;
        self.base
    }

    async fn add(&mut self, n: u32) -> u32 {
        self.base += n * Self::scale();
        self.base
    }

    async fn boxed(self: Box<Self>, g: Guard) -> String {
        let me: Box<Self> = self;
        format!("{}{}", g.name(), me.base)
    }

    async fn shared(self: Arc<Self>) -> u32 {
        yield_now().await;
        self.base
    }

    async fn pinned(self: Pin<&mut Self>) -> u32 {
        let me = self.get_mut();
        me.base += 1;
        me.base
    }

    async fn explicit<'a>(&'a self, s: &'a str) -> &'a str {
        let label: &'a str = if self.base > 0 { s } else { "zero" };
        label
    }

    async fn make(log: Log, base: u32) -> Self {
        Self { log, base: base * Self::scale() }
    }

    async fn assoc(&self) -> Self::Out {
        let out: Self::Out = (self.base, 1);
        out
    }

    async fn patterns(
        &self,
        Point { x, y }: Point,
        [a, b]: [u8; 2],
        ref owned: String,
        mut count: u8,
    ) -> String {
        count += 1;
        format!("{x}{y}{a}{b}{owned}{count}")
    }

    async fn borrowed_patterns(&self, (c, d): &(u8, u8), _: &u8) -> String {
        format!("{c}{d}")
    }

    async fn nested(&self, items: &mut Vec<String>, extra: &[&str]) -> usize {
        items.extend(extra.iter().map(ToString::to_string));
        items.len()
    }

    async fn generic<T: Display + Send>(&self, t: T) -> String {
        format!("{t}{}", self.base)
    }

    async fn impl_arg(&self, t: impl Display + Send) -> String {
        format!("{t}{}", self.base)
    }

    async fn config(&self, #[cfg(test)] on: u8, #[cfg(not(test))] off: u8) -> u8 {
        on
    }

    async fn no_result(&self, g: Guard) {
        self.log.push(format!("body {}", g.name()));
        yield_now().await;
    }
}

/// Builds one value of each form with the same contents.
fn pair(base: u32) -> (Plain, Forwarded) {
    (
        Plain {
            log: Log::new(),
            base,
        },
        Forwarded {
            log: Log::new(),
            base,
        },
    )
}

/// Runs `call` on both forms (as `dyn Ops`) and checks that they agree on
/// the result and the logged events; returns them.
fn same<R: PartialEq + std::fmt::Debug>(
    call: impl Fn(&dyn Ops<Out = (u32, u8)>) -> R,
) -> (R, Vec<String>) {
    let (plain, forwarded) = pair(3);
    let a = call(&plain);
    let b = call(&forwarded);
    assert_eq!(a, b);
    assert_eq!(plain.log.events(), forwarded.log.events());
    (a, plain.log.events())
}

#[test]
fn both_forms_return_the_same_values() {
    assert_eq!(same(|o| block_on(o.get("key"))).0, Some(6));
    assert_eq!(same(|o| block_on(o.get(""))).0, None);
    assert_eq!(same(|o| block_on(o.explicit("s")).to_string()).0, "s");
    assert_eq!(same(|o| block_on(o.assoc())).0, (3, 1));
    let point = || Point { x: 1, y: 2 };
    let patterns = same(|o| block_on(o.patterns(point(), [3, 4], "o".to_string(), 5)));
    assert_eq!(patterns.0, "1234o6");
    assert_eq!(same(|o| block_on(o.borrowed_patterns(&(5, 6), &7))).0, "56");
    let nested = same(|o| {
        let mut items = vec!["a".to_string()];
        let len = block_on(o.nested(&mut items, &["b", "c"]));
        (len, items)
    });
    assert_eq!(nested.0 .0, 3);
    assert_eq!(nested.0 .1, ["a", "b", "c"]);
    assert_eq!(same(|o| block_on(o.config(9))).0, 9);
    let unit = same(|o| block_on(o.no_result(o.log().guard("u"))));
    assert_eq!(unit.1, ["body u", "drop u"]);

    let (mut plain, mut forwarded) = pair(3);
    assert_eq!(block_on(plain.add(2)), block_on(forwarded.add(2)));
    assert_eq!(
        block_on(plain.generic('g')),
        block_on(forwarded.generic('g'))
    );
    assert_eq!(block_on(plain.impl_arg(7)), block_on(forwarded.impl_arg(7)));
    assert_eq!(block_on(Pin::new(&mut plain).pinned()), 8);
    assert_eq!(block_on(Pin::new(&mut forwarded).pinned()), 8);
    assert_eq!(
        block_on(plain.by_mut_value(1)),
        block_on(forwarded.by_mut_value(1))
    );

    let made = (
        block_on(Plain::make(Log::new(), 5)),
        block_on(Forwarded::make(Log::new(), 5)),
    );
    assert_eq!((made.0.base, made.1.base), (10, 10));
    let (plain, forwarded) = pair(4);
    assert_eq!(block_on(Arc::new(plain).shared()), 4);
    assert_eq!(block_on(Arc::new(forwarded).shared()), 4);
}

#[test]
fn the_forwarded_futures_are_send() {
    let (_, forwarded) = pair(1);
    let log = Log::new();
    assert_send(&forwarded.get("k"));
    let mut v = vec!["v"];
    assert_send(&forwarded.mixed(
        log.guard("a"),
        log.guard("b"),
        (log.guard("c"), log.guard("d")),
        log.guard("e"),
        "s",
        Cow::Borrowed("c"),
        &mut v,
    ));
    assert_send(&Box::new(forwarded).boxed(log.guard("g")));
}

// The same body as a native async function: the reference order.
async fn native_mixed(
    log: &Log,
    first: Guard,
    _: Guard,
    (x, y): (Guard, Guard),
    mut last: Guard,
    s: &str,
    c: Cow<'_, str>,
    v: &mut Vec<&str>,
) -> String {
    log.push("body");
    let _local = log.guard("local");
    yield_now().await;
    last.name.push('!');
    v.push("pushed");
    format!(
        "{}{}{}{}{s}{c}",
        first.name(),
        x.name(),
        y.name(),
        last.name()
    )
}

async fn native_early(log: &Log, keep: Guard, fail: bool) -> Result<String, String> {
    log.push("body");
    let checked: Result<(), String> = if fail { Err("failed".into()) } else { Ok(()) };
    checked?;
    yield_now().await;
    return Ok(keep.name().to_string());
}

#[test]
fn drop_order_of_every_argument_form_matches_native_async_fn() {
    let guards = |log: &Log| {
        let g = |name: &str| log.guard(name);
        (g("first"), g("ignored"), (g("x"), g("y")), g("last"))
    };
    let (result, events) = same(|o| {
        let (first, ignored, pair, last) = guards(o.log());
        let mut v = vec!["v"];
        let mut future = o.mixed(first, ignored, pair, last, "s", Cow::Borrowed("c"), &mut v);
        // Nothing runs and nothing is dropped before the first poll.
        assert!(o.log().events().is_empty());
        assert!(poll_once(&mut future).is_pending());
        assert_eq!(o.log().events(), ["body"]);
        let result = block_on(future);
        assert_eq!(v, ["v", "pushed"]);
        result
    });
    let native = Log::new();
    let (first, ignored, pair, last) = guards(&native);
    let mut v = vec!["v"];
    let expected = block_on(native_mixed(
        &native,
        first,
        ignored,
        pair,
        last,
        "s",
        Cow::Borrowed("c"),
        &mut v,
    ));
    assert_eq!(result, expected);
    assert_eq!(events, native.events());
    assert_eq!(
        events,
        [
            "body",
            "drop local",
            "drop last!",
            "drop y",
            "drop x",
            "drop ignored",
            "drop first"
        ]
    );
}

#[test]
fn early_exits_drop_the_arguments_at_completion() {
    for fail in [false, true] {
        let (result, events) = same(|o| {
            let mut future = o.early(o.log().guard("keep"), fail);
            assert!(o.log().events().is_empty());
            loop {
                if let Poll::Ready(result) = poll_once(&mut future) {
                    break result;
                }
                assert_eq!(o.log().events(), ["body"]);
            }
        });
        let native = Log::new();
        assert_eq!(
            result,
            block_on(native_early(&native, native.guard("keep"), fail))
        );
        assert_eq!(events, native.events());
        assert_eq!(events, ["body", "drop keep"]);
    }
}

#[test]
fn a_future_dropped_unpolled_drops_its_arguments() {
    let ((), events) = same(|o| {
        let log = o.log();
        let g = |name: &str| log.guard(name);
        let mut v = vec!["v"];
        let future = o.mixed(
            g("first"),
            g("ignored"),
            (g("x"), g("y")),
            g("last"),
            "s",
            Cow::Borrowed("c"),
            &mut v,
        );
        drop(future);
    });
    let native = Log::new();
    let g = |name: &str| native.guard(name);
    let mut v = vec!["v"];
    drop(native_mixed(
        &native,
        g("first"),
        g("ignored"),
        (g("x"), g("y")),
        g("last"),
        "s",
        Cow::Borrowed("c"),
        &mut v,
    ));
    // Nothing ran, and every argument is gone.
    assert_eq!(events, native.events());
    assert!(!events.contains(&"body".to_string()));
}

#[test]
fn by_value_receivers_are_moved_into_the_future() {
    let log = Log::new();
    let (plain, forwarded) = pair(2);
    let a = block_on(plain.by_value(log.guard("g")));
    assert_eq!(a, block_on(forwarded.by_value(log.guard("g"))));
    let (plain, forwarded) = pair(2);
    let b = block_on(Box::new(plain).boxed(log.guard("b")));
    assert_eq!(b, block_on(Box::new(forwarded).boxed(log.guard("b"))));
    assert_eq!((a.as_str(), b.as_str()), ("g2", "b2"));
    assert_eq!(log.events(), ["drop g", "drop g", "drop b", "drop b"]);
}

// `?Send` in either order with `forward`: futures that hold an `Rc`.
#[quorvel(?Send)]
pub trait Local {
    async fn count(&self, extra: Rc<u32>) -> u32;
}

pub struct LocalA(Rc<u32>);
pub struct LocalB(Rc<u32>);

#[quorvel(?Send, forward)]
impl Local for LocalA {
    async fn count(&self, extra: Rc<u32>) -> u32 {
        let held = Rc::clone(&self.0);
        yield_now().await;
        *held + *extra
    }
}

#[quorvel(forward, ?Send)]
impl Local for LocalB {
    async fn count(&self, extra: Rc<u32>) -> u32 {
        let held = Rc::clone(&self.0);
        yield_now().await;
        *held + *extra
    }
}

#[test]
fn not_send_futures_forward_too() {
    let a: &dyn Local = &LocalA(Rc::new(1));
    let b: &dyn Local = &LocalB(Rc::new(1));
    assert_eq!(block_on(a.count(Rc::new(2))), 3);
    assert_eq!(block_on(b.count(Rc::new(2))), 3);
}

/// A trait whose impls mix both forms: the signatures are the same.
#[quorvel]
pub trait Named {
    async fn name(&self, prefix: &str) -> String;

    async fn into_name(self, suffix: Cow<'_, str>) -> String
    where
        Self: Sized;
}

pub enum Kind {
    One,
    Two(u8),
}

#[quorvel(forward)]
impl Named for Kind {
    async fn name(&self, prefix: &str) -> String {
        match self {
            Self::One => format!("{prefix}one"),
            Self::Two(n) => format!("{prefix}two{n}"),
        }
    }

    async fn into_name(self, suffix: Cow<'_, str>) -> String {
        let this: Self = self;
        format!("{}{suffix}", this.name("").await)
    }
}

#[quorvel]
impl Named for Point {
    async fn name(&self, prefix: &str) -> String {
        format!("{prefix}{}{}", self.x, self.y)
    }

    async fn into_name(self, suffix: Cow<'_, str>) -> String {
        format!("{}{}{suffix}", self.x, self.y)
    }
}

/// A generic impl: its lifetime, type and const parameters and its where
/// clause are the nested function's too.
pub struct Wrap<'a, T, const N: usize> {
    label: &'a str,
    items: [T; N],
}

impl<T, const N: usize> Wrap<'_, T, N> {
    fn count(&self) -> usize {
        self.items.len()
    }
}

#[quorvel(forward)]
impl<'a, T, const N: usize> Named for Wrap<'a, T, N>
where
    T: Display + Send + Sync + Clone,
{
    async fn name(&self, prefix: &str) -> String {
        let first: Option<T> = self.items.first().cloned();
        yield_now().await;
        let first = first.map(|t| t.to_string()).unwrap_or_default();
        let count = Self::count(self);
        format!("{prefix}{}{first}{N}{count}", self.label)
    }

    async fn into_name(self, suffix: Cow<'_, str>) -> String {
        let label: &'a str = self.label;
        yield_now().await;
        format!("{label}{}{suffix}", self.items.len())
    }
}

#[test]
fn a_trait_mixes_both_forms() {
    let all: Vec<Box<dyn Named>> = vec![
        Box::new(Kind::One),
        Box::new(Kind::Two(2)),
        Box::new(Point { x: 1, y: 2 }),
    ];
    let names: Vec<String> = all.iter().map(|n| block_on(n.name("-"))).collect();
    assert_eq!(names, ["-one", "-two2", "-12"]);
    let label = String::from("w");
    let wrap = Wrap {
        label: &label,
        items: ['x', 'y'],
    };
    assert_eq!(block_on(wrap.name("-")), "-wx22");
    assert_eq!(block_on(wrap.into_name(Cow::Borrowed("!"))), "w2!");
    assert_eq!(block_on(Kind::Two(3).into_name("?".into())), "two3?");
    assert_eq!(block_on(Point { x: 1, y: 2 }.into_name("?".into())), "12?");
}

/// The same trait with default bodies in both forms: under `forward` the
/// default bodies forward to functions generic over `Self`.
macro_rules! both_traits {
    ($($body:tt)*) => {
        #[quorvel]
        pub trait DefaultPlain { $($body)* }

        #[quorvel(forward)]
        pub trait DefaultForwarded { $($body)* }
    };
}

both_traits! {
    type Unit;

    fn base(&self) -> u32;

    #[must_use]
    fn seven() -> u32
    where
        Self: Sized,
    {
        7
    }

    async fn twice(&self, n: u32) -> u32 {
        yield_now().await;
        self.base() * n * 2
    }

    async fn grow(&mut self, x: &str) -> usize {
        let me: &mut Self = self;
        x.len() + me.base() as usize
    }

    async fn boxed(self: Box<Self>, g: Guard) -> String {
        yield_now().await;
        format!("{}{}", g.name(), self.base())
    }

    async fn by_value(self) -> u32
    where
        Self: Sized,
    {
        self.base() + Self::seven()
    }

    async fn assoc(&self) -> Option<Self::Unit> {
        None
    }

    async fn made() -> u32
    where
        Self: Sized,
    {
        Self::seven()
    }
}

pub struct Defaults(u32);

impl DefaultPlain for Defaults {
    type Unit = ();
    fn base(&self) -> u32 {
        self.0
    }
}

impl DefaultForwarded for Defaults {
    type Unit = ();
    fn base(&self) -> u32 {
        self.0
    }
}

#[test]
fn default_bodies_give_the_same_results_in_both_forms() {
    let mut d = Defaults(3);
    assert_eq!(block_on(DefaultPlain::twice(&d, 2)), 12);
    assert_eq!(block_on(DefaultForwarded::twice(&d, 2)), 12);
    assert_eq!(block_on(DefaultPlain::grow(&mut d, "ab")), 5);
    assert_eq!(block_on(DefaultForwarded::grow(&mut d, "ab")), 5);
    assert_eq!(block_on(DefaultPlain::assoc(&d)), None);
    assert_eq!(block_on(DefaultForwarded::assoc(&d)), None);
    assert_eq!(block_on(<Defaults as DefaultPlain>::made()), 7);
    assert_eq!(block_on(<Defaults as DefaultForwarded>::made()), 7);
    assert_eq!(block_on(DefaultPlain::by_value(Defaults(1))), 8);
    assert_eq!(block_on(DefaultForwarded::by_value(Defaults(1))), 8);
    let log = Log::new();
    let plain: Box<dyn DefaultPlain<Unit = ()> + Send + Sync> = Box::new(Defaults(4));
    let forwarded: Box<dyn DefaultForwarded<Unit = ()> + Send + Sync> = Box::new(Defaults(4));
    let mut future = forwarded.boxed(log.guard("f"));
    assert!(poll_once(&mut future).is_pending());
    assert!(log.events().is_empty());
    assert_eq!(block_on(future), "f4");
    assert_eq!(block_on(plain.boxed(log.guard("p"))), "p4");
    assert_eq!(log.events(), ["drop f", "drop p"]);
    assert_send(&DefaultForwarded::twice(&d, 1));
}

/// A generic trait's default bodies: the trait's parameters are the nested
/// function's too, beside the one standing for `Self`.
#[quorvel(forward)]
pub trait Convert<'a, X: Clone + Send + Sync> {
    fn prefix(&self) -> &'a str;

    async fn convert(&self, items: &[X], f: impl Fn(X) -> String + Send + Sync) -> String
    where
        Self: Sync,
    {
        let first: Option<X> = items.first().cloned();
        yield_now().await;
        format!("{}{}", self.prefix(), first.map(f).unwrap_or_default())
    }
}

pub struct Prefixed<'a>(&'a str);

impl<'a> Convert<'a, u8> for Prefixed<'a> {
    fn prefix(&self) -> &'a str {
        self.0
    }
}

#[test]
fn generic_default_bodies_forward() {
    let p = Prefixed("p");
    let future = p.convert(&[4, 5], |x| (x * 2).to_string());
    assert_send(&future);
    assert_eq!(block_on(future), "p8");
}
