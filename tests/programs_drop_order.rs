//! Arguments are moved into the future: they are dropped when the future
//! completes (or is dropped), in the order a native `async fn` drops them.
// The native twins `return` as the annotated methods do.
#![allow(clippy::needless_return)]

mod common;

use common::{block_on, poll_once, yield_now, Guard, Log};
use quorvel::quorvel;
use std::task::Poll;

struct Sink {
    log: Log,
}

#[quorvel]
trait Consume {
    fn log(&self) -> &Log;

    async fn pair(&self, a: Guard, b: Guard) -> String;

    /// Named, ignored, destructured and `mut` parameters, and a local.
    async fn mixed(
        &self,
        first: Guard,
        _: Guard,
        (x, y): (Guard, Guard),
        mut last: Guard,
    ) -> String {
        self.log().push("body");
        let _local = self.log().guard("local");
        yield_now().await;
        last.name.push('!');
        format!("{}{}{}{}", first.name(), x.name(), y.name(), last.name())
    }

    /// Leaves early with `?` and with `return`.
    async fn early(&self, keep: Guard, fail: bool) -> Result<String, String> {
        self.log().push("body");
        let checked: Result<(), String> = if fail { Err("failed".into()) } else { Ok(()) };
        checked?;
        yield_now().await;
        return Ok(keep.name().to_string());
    }
}

#[quorvel]
impl Consume for Sink {
    fn log(&self) -> &Log {
        &self.log
    }

    async fn pair(&self, a: Guard, b: Guard) -> String {
        self.log.push("body");
        yield_now().await;
        format!("{}{}", a.name(), b.name())
    }
}

// The same bodies as native async functions: the reference order.

async fn native_pair(sink: &Sink, a: Guard, b: Guard) -> String {
    sink.log.push("body");
    yield_now().await;
    format!("{}{}", a.name(), b.name())
}

async fn native_mixed(
    sink: &Sink,
    first: Guard,
    _: Guard,
    (x, y): (Guard, Guard),
    mut last: Guard,
) -> String {
    sink.log.push("body");
    let _local = sink.log.guard("local");
    yield_now().await;
    last.name.push('!');
    format!("{}{}{}{}", first.name(), x.name(), y.name(), last.name())
}

async fn native_early(sink: &Sink, keep: Guard, fail: bool) -> Result<String, String> {
    sink.log.push("body");
    let checked: Result<(), String> = if fail { Err("failed".into()) } else { Ok(()) };
    checked?;
    yield_now().await;
    return Ok(keep.name().to_string());
}

fn sink() -> Sink {
    Sink { log: Log::new() }
}

#[test]
fn arguments_are_dropped_when_the_future_completes() {
    let s = sink();
    let consume: &dyn Consume = &s;
    let mut future = consume.pair(s.log.guard("a"), s.log.guard("b"));
    // Returning the future ran nothing and dropped nothing.
    assert!(s.log.events().is_empty());
    // Suspended at its await, the future still owns both arguments.
    assert!(poll_once(&mut future).is_pending());
    assert_eq!(s.log.events(), ["body"]);
    assert_eq!(poll_once(&mut future), Poll::Ready("ab".to_string()));
    assert_eq!(s.log.events(), ["body", "drop b", "drop a"]);

    let native = sink();
    assert_eq!(
        block_on(native_pair(
            &native,
            native.log.guard("a"),
            native.log.guard("b")
        )),
        "ab"
    );
    assert_eq!(s.log.events(), native.log.events());
}

#[test]
fn drop_order_of_every_parameter_kind_matches_native_async_fn() {
    let run = |s: &Sink, native: bool| {
        let g = |name: &str| s.log.guard(name);
        let future: std::pin::Pin<Box<dyn std::future::Future<Output = String> + '_>> = if native {
            Box::pin(native_mixed(
                s,
                g("first"),
                g("ignored"),
                (g("x"), g("y")),
                g("last"),
            ))
        } else {
            s.mixed(g("first"), g("ignored"), (g("x"), g("y")), g("last"))
        };
        assert!(s.log.events().is_empty());
        assert_eq!(block_on(future), "firstxylast!");
        s.log.events()
    };
    let (ours, native) = (sink(), sink());
    let ours = run(&ours, false);
    assert_eq!(ours, run(&native, true));
    // Locals first, then the parameters from the last to the first; the
    // ignored parameter lives as long as the others.
    assert_eq!(
        ours,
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
        let (ours, native) = (sink(), sink());
        let mut future = ours.early(ours.log.guard("keep"), fail);
        assert!(ours.log.events().is_empty());
        let result = loop {
            if let Poll::Ready(result) = poll_once(&mut future) {
                break result;
            }
            assert_eq!(ours.log.events(), ["body"]);
        };
        let expected = block_on(native_early(&native, native.log.guard("keep"), fail));
        assert_eq!(result, expected);
        assert_eq!(ours.log.events(), ["body", "drop keep"]);
        assert_eq!(ours.log.events(), native.log.events());
    }
}

#[test]
fn a_future_dropped_unpolled_drops_its_arguments() {
    let (ours, native) = (sink(), sink());
    let g = |s: &Sink, name: &str| s.log.guard(name);
    let future = ours.mixed(
        g(&ours, "first"),
        g(&ours, "ignored"),
        (g(&ours, "x"), g(&ours, "y")),
        g(&ours, "last"),
    );
    assert!(ours.log.events().is_empty());
    drop(future);
    let future = native_mixed(
        &native,
        g(&native, "first"),
        g(&native, "ignored"),
        (g(&native, "x"), g(&native, "y")),
        g(&native, "last"),
    );
    drop(future);
    // Nothing ran, and every argument is gone.
    assert_eq!(ours.log.events().len(), 5);
    assert!(!ours.log.events().contains(&"body".to_string()));
    assert_eq!(ours.log.events(), native.log.events());
}

// ---- Owning receivers -------------------------------------------------------------

struct Owned {
    name: &'static str,
    log: Log,
}

impl Drop for Owned {
    fn drop(&mut self) {
        self.log.push(format!("drop self {}", self.name));
    }
}

#[quorvel]
trait Finish {
    async fn finish(self, extra: Guard) -> &'static str
    where
        Self: Sized;

    async fn finish_boxed(self: Box<Self>, extra: Guard) -> &'static str;
}

#[quorvel]
impl Finish for Owned {
    async fn finish(self, extra: Guard) -> &'static str {
        yield_now().await;
        self.log.push(format!("body {}", extra.name()));
        self.name
    }

    async fn finish_boxed(self: Box<Self>, extra: Guard) -> &'static str {
        yield_now().await;
        self.log.push(format!("body {}", extra.name()));
        self.name
    }
}

#[test]
fn owning_receivers_are_dropped_with_the_arguments() {
    let log = Log::new();
    let owned = Owned {
        name: "plain",
        log: log.clone(),
    };
    let future = owned.finish(log.guard("extra"));
    assert!(log.events().is_empty());
    assert_eq!(block_on(future), "plain");
    assert_eq!(
        log.events(),
        ["body extra", "drop extra", "drop self plain"]
    );

    let log = Log::new();
    let boxed: Box<dyn Finish> = Box::new(Owned {
        name: "boxed",
        log: log.clone(),
    });
    let future = boxed.finish_boxed(log.guard("extra"));
    assert!(log.events().is_empty());
    assert_eq!(block_on(future), "boxed");
    assert_eq!(
        log.events(),
        ["body extra", "drop extra", "drop self boxed"]
    );
}
