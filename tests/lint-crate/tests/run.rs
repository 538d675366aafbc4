//! Uses the annotated traits through trait objects and runs their futures,
//! so that generated code is also checked in a test target.
#![deny(rust_2018_idioms, unused_qualifications)]

use quorvel::quorvel;
use quorvel_lint_crate::bodies::{Account, Bank, Bytes, Digits, Flow, Number, RawBuffer, Recorder};
use quorvel_lint_crate::generics::{
    Borrowing, Countdown, Named, Parser, Prefixed, Render, Show, Source, UpTo, Wrapper,
};
use quorvel_lint_crate::patterns::{Convert, Converter, Defaults, Overrides, Patterns, Point};
use quorvel_lint_crate::receivers::{Counter, Fixed, Tally};
use quorvel_lint_crate::send::{CellJob, LocalStore, Mutating, Shared};
use quorvel_lint_crate::{block_on, run_boxed};
use std::borrow::Cow;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;

/// A trait declared in a test target.
#[quorvel]
trait Probe {
    async fn probe(&self, input: &str) -> usize;
}

struct Len;

#[quorvel]
impl Probe for Len {
    async fn probe(&self, input: &str) -> usize {
        input.len()
    }
}

#[test]
fn receivers() {
    let mut tally: Box<dyn Counter + Send + Sync> = Box::new(Tally::default());
    assert_eq!(block_on(tally.add_twice(2)), 4);
    assert_eq!(block_on(tally.get()), 4);
    assert_eq!(block_on(tally.boxed()), 4);
    assert_eq!(block_on(Tally::default().into_value()), 10);
    assert_eq!(block_on(Tally::default().bumped()), 1);

    let shared: Arc<dyn Counter + Send + Sync> = Arc::new(Fixed);
    assert_eq!(block_on(Arc::clone(&shared).shared()), 2);
    let mut pinned: Pin<Box<dyn Counter>> = Box::pin(Tally::default());
    assert_eq!(block_on(pinned.as_mut().pinned()), 0);
    assert_eq!(run_boxed(Len.probe("four")), 4);
}

#[test]
fn generics_and_lifetimes() {
    let render: &(dyn Render<&'static str> + Sync) = &Prefixed('#');
    assert_eq!(block_on(render.render_all(vec!["a", "b"])), "#a,#b");
    assert_eq!(block_on(Prefixed('>').render_with(1, 2, 3)), ">123");
    assert_eq!(block_on(Prefixed('-').repeat::<2>(0)), ["-0", "-0"]);

    let mut source: Box<dyn Source<Item = u8> + Send> = Box::new(Countdown(2));
    assert_eq!(block_on(source.drain()), [1, 0]);

    let text = String::from("key=value");
    let key = {
        let parser: Box<dyn Parser<'_>> = Box::new(UpTo('='));
        block_on(parser.parse(&text))
    };
    assert_eq!(key, "key");

    let owner = Named("name".to_string());
    let borrowing: &(dyn Borrowing + Sync) = &owner;
    let bytes: &[u8] = &[1];
    assert_eq!(
        block_on(borrowing.total("a", "b", Cow::Borrowed("c"), &bytes)),
        8
    );
    assert_eq!(block_on(borrowing.sum_bytes([1, 2].iter())), 3);
    assert_eq!(block_on(Named::first_word("a b")), "a");

    let shows: Vec<Box<dyn Show + Send + Sync>> =
        vec![Box::new(Wrapper(1)), Box::new(vec![Wrapper('x')])];
    let texts: Vec<String> = shows.iter().map(|s| block_on(s.show())).collect();
    assert_eq!(texts, ["<1>", "<x>"]);
}

#[test]
fn patterns() {
    let defaults: &(dyn Patterns + Sync) = &Defaults;
    assert_eq!(block_on(defaults.tuple((3, 1))), 2);
    assert_eq!(block_on(defaults.fields(Point { x: 2, y: 3 })), 6);
    assert_eq!(
        block_on(defaults.through_ref(&(1, 2), &Point { x: 1, y: 0 })),
        4
    );
    assert_eq!(block_on(defaults.configured(5)), 5);
    let overrides: Box<dyn Patterns + Send + Sync> = Box::new(Overrides);
    assert_eq!(block_on(overrides.ignored("abc".into(), 0, 0)), 3);
    assert_eq!(block_on(Converter.owned("x")), "x.");
    assert_eq!(block_on(Converter.sum(1..=3)), 6);
}

#[test]
fn bodies() {
    let mut account = block_on(Account::open("ann".into()));
    assert_eq!(block_on(account.deposit(10)), "ann has 10");
    assert_eq!(block_on(account.after_fees(vec![1])), [4]);
    assert_eq!(block_on(account.report()).1, [10, 5, 20]);
    assert_eq!(block_on(account.close()), "ann closed with 0");

    let mut recorder = Recorder::default();
    block_on(recorder.record(3));
    let flow: &(dyn Flow + Sync) = &recorder;
    assert_eq!(block_on(flow.compute()), 6);
    assert_eq!(block_on(flow.parse("0")), Err("zero".to_string()));
    assert_eq!(block_on(flow.fact(5)), 120);
    assert_eq!(block_on(flow.loop_value()), 8);

    assert_eq!(block_on(Number(42).digits()).collect::<Vec<_>>(), [4, 2]);
    let raw: Box<dyn RawBuffer + Send + Sync> = Box::new(Bytes(vec![7]));
    assert_eq!(block_on(raw.first()), Some(7));
}

#[test]
fn send_and_not_send() {
    let mut job: Box<dyn Mutating + Send> = Box::new(CellJob::default());
    assert_eq!(block_on(job.step_twice()), 3);
    assert_eq!(block_on(job.finish()), 3);

    let store: Box<dyn LocalStore> = Box::new(Shared::default());
    assert_eq!(block_on(store.push_all(Rc::new(vec![1, 2]))), 2);
}
