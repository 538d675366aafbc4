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

// ---- Every parameter form against a native `async fn` ------------------------------

/// A guard and the guards that a pattern leaves unbound.
struct Pair {
    first: Guard,
    #[allow(dead_code)]
    second: Guard,
}

trait Logged: Sync {
    fn log(&self) -> &Log;

    /// Logs that the body started; whether it is to return at once.
    fn started(&self, stop: bool) -> bool {
        self.log().push("body");
        stop
    }
}

/// Suspends once, then logs that the body resumed.
async fn resume(log: &Log) {
    yield_now().await;
    log.push("resumed");
}

impl Logged for Sink {
    fn log(&self) -> &Log {
        &self.log
    }
}

/// The same methods twice: under the attribute, and as native `async fn`s.
/// Each logs when its body starts and when it resumes after an await, and
/// returns early when `stop` is set.
macro_rules! ours_and_native {
    ($($method:tt)*) => {
        #[quorvel]
        trait Ours: Logged {
            $($method)*
        }

        trait Native: Logged {
            $($method)*
        }

        #[quorvel]
        impl Ours for Sink {}

        impl Native for Sink {}
    };
}

ours_and_native! {
    async fn ident(&self, a: Guard, stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        a.name().to_string()
    }

    async fn muts(&self, mut a: Guard, stop: bool) -> String {
        a.name.push('!');
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        a.name().to_string()
    }

    #[allow(clippy::toplevel_ref_arg)]
    async fn by_ref(&self, ref a: Guard, stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        a.name().to_string()
    }

    async fn wild(&self, _: Guard, stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        "wild".into()
    }

    async fn tuple(&self, (a, _): (Guard, Guard), stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        a.name().to_string()
    }

    async fn fields(&self, Pair { first, .. }: Pair, stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        first.name().to_string()
    }

    async fn nested(&self, ((a, _), [b, _]): ((Guard, Guard), [Guard; 2]), stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", a.name(), b.name())
    }

    async fn slice(&self, [first, .., last]: [Guard; 3], stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", first.name(), last.name())
    }

    async fn ref_mut(&self, (ref mut a, _): (Guard, Guard), stop: bool) -> String {
        a.name.push('!');
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        a.name().to_string()
    }

    // Patterns whose bindings take the whole argument.

    async fn whole_tuple(&self, (a, b): (Guard, Guard), stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", a.name(), b.name())
    }

    async fn whole_muts(&self, (mut a, b): (Guard, Guard), stop: bool) -> String {
        a.name.push('!');
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", a.name(), b.name())
    }

    async fn whole_fields(&self, Pair { first, second }: Pair, stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", first.name(), second.name())
    }

    async fn whole_nested(
        &self,
        ((a, b), [c, d]): ((Guard, Guard), [Guard; 2]),
        stop: bool,
    ) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}{}{}", a.name(), b.name(), c.name(), d.name())
    }

    async fn whole_rest(&self, [first, rest @ ..]: [Guard; 3], stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", first.name(), rest.len())
    }

    async fn whole_refs(&self, (ref mut a, ref b): (Guard, Guard), stop: bool) -> String {
        a.name.push('!');
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", a.name(), b.name())
    }

    async fn whole_ref_and_move(&self, (ref a, b): (Guard, Guard), stop: bool) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", a.name(), b.name())
    }

    async fn cfgs(
        &self,
        #[cfg(all())] a: Guard,
        #[cfg(any())] b: Guard,
        #[cfg(all())] (c, _): (Guard, Guard),
        stop: bool,
    ) -> String {
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}", a.name(), c.name())
    }

    async fn several(
        &self,
        a: Guard,
        _: Guard,
        (b, _): (Guard, Guard),
        mut c: Guard,
        stop: bool,
    ) -> String {
        c.name.push('!');
        if self.started(stop) {
            return "stopped".into();
        }
        resume(self.log()).await;
        format!("{}{}{}", a.name(), b.name(), c.name())
    }
}

type Call =
    for<'a> fn(&'a Sink, bool) -> std::pin::Pin<Box<dyn std::future::Future<Output = String> + 'a>>;

/// `(name, ours, native)` for each method, called with fresh guards named
/// after their place; `$s` is the sink the calls run on.
macro_rules! calls {
    ($s:ident => $($name:ident($($arg:expr),*);)*) => {
        vec![$((
            stringify!($name),
            (|$s: &Sink, stop: bool| Box::pin(Ours::$name($s, $($arg,)* stop)) as _) as Call,
            (|$s: &Sink, stop: bool| Box::pin(Native::$name($s, $($arg,)* stop)) as _) as Call,
        )),*]
    };
}

fn every_form() -> Vec<(&'static str, Call, Call)> {
    calls! { s =>
        ident(s.log.guard("a"));
        muts(s.log.guard("a"));
        by_ref(s.log.guard("a"));
        wild(s.log.guard("w"));
        tuple((s.log.guard("a"), s.log.guard("rest")));
        fields(Pair { first: s.log.guard("first"), second: s.log.guard("rest") });
        nested((
            (s.log.guard("a"), s.log.guard("rest1")),
            [s.log.guard("b"), s.log.guard("rest2")],
        ));
        slice([s.log.guard("first"), s.log.guard("middle"), s.log.guard("last")]);
        ref_mut((s.log.guard("a"), s.log.guard("rest")));
        whole_tuple((s.log.guard("a"), s.log.guard("b")));
        whole_muts((s.log.guard("a"), s.log.guard("b")));
        whole_fields(Pair { first: s.log.guard("first"), second: s.log.guard("second") });
        whole_nested((
            (s.log.guard("a"), s.log.guard("b")),
            [s.log.guard("c"), s.log.guard("d")],
        ));
        whole_rest([s.log.guard("first"), s.log.guard("r1"), s.log.guard("r2")]);
        whole_refs((s.log.guard("a"), s.log.guard("b")));
        whole_ref_and_move((s.log.guard("a"), s.log.guard("b")));
        cfgs(s.log.guard("a"), (s.log.guard("c"), s.log.guard("rest")));
        several(
            s.log.guard("a"),
            s.log.guard("w"),
            (s.log.guard("b"), s.log.guard("rest")),
            s.log.guard("c")
        );
    }
}

#[derive(Clone, Copy, Debug, PartialEq)]
enum Run {
    /// Polled to completion.
    Complete,
    /// Polled to completion through an early `return`.
    Early,
    /// Dropped while suspended at its await.
    Suspended,
    /// Dropped without ever being polled.
    Unpolled,
}

/// The events of one call, with the moments the caller sees (each poll,
/// the result, the drop of the future) logged between the method's own.
fn events(call: Call, run: Run) -> Vec<String> {
    let sink = sink();
    let mut future = call(&sink, run == Run::Early);
    sink.log.push("created");
    match run {
        Run::Complete | Run::Early => loop {
            match poll_once(&mut future) {
                Poll::Ready(result) => {
                    sink.log.push(format!("ready {result}"));
                    break;
                }
                Poll::Pending => sink.log.push("pending"),
            }
        },
        Run::Suspended => {
            assert!(poll_once(&mut future).is_pending());
            sink.log.push("dropping");
        }
        Run::Unpolled => sink.log.push("dropping"),
    }
    drop(future);
    sink.log.events()
}

#[test]
fn every_parameter_form_drops_when_and_in_the_order_a_native_async_fn_does() {
    let mut differ = Vec::new();
    for (name, ours, native) in every_form() {
        for run in [Run::Complete, Run::Early, Run::Suspended, Run::Unpolled] {
            let (ours, native) = (events(ours, run), events(native, run));
            if ours != native {
                differ.push(format!(
                    "{name} {run:?}:\n  ours   {ours:?}\n  native {native:?}"
                ));
            }
        }
    }
    assert!(differ.is_empty(), "{}", differ.join("\n"));
}

#[test]
fn the_parts_a_pattern_leaves_unbound_live_until_the_future_completes() {
    let forms = every_form();
    let find = |name: &str| forms.iter().find(|f| f.0 == name).expect("a form").1;
    // Dropped with the other arguments, after the body, last to first.
    assert_eq!(
        events(find("tuple"), Run::Complete),
        [
            "created",
            "body",
            "pending",
            "resumed",
            "drop a",
            "drop rest",
            "ready a"
        ]
    );
    assert_eq!(
        events(find("slice"), Run::Early),
        [
            "created",
            "body",
            "drop last",
            "drop first",
            "drop middle",
            "ready stopped"
        ]
    );
    assert_eq!(
        events(find("fields"), Run::Suspended),
        ["created", "body", "dropping", "drop first", "drop rest"]
    );
}
