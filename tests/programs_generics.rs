//! Generic parameters, bounds, defaults, associated types and lifetimes on
//! annotated traits, their methods and their impls.

mod common;

use common::{block_on, yield_now};
use quorvel::quorvel;
use std::borrow::Cow;
use std::fmt::{Debug, Display};
use std::sync::Arc;

// ---- Generics on the trait, with a default, and on the impl ---------------------

// Default bodies capture values of type `T` in a future bounded by the
// method's lifetime, so `T` must outlive it: `'static` says so here.
#[quorvel]
trait Render<T: Display + Send + Sync + 'static = u8> {
    async fn render(&self, value: T) -> String;

    /// Default body whose argument type is the trait's parameter.
    async fn render_all(&self, values: Vec<T>) -> String {
        let mut parts = Vec::new();
        for value in values {
            parts.push(self.render(value).await);
        }
        parts.join(",")
    }
}

struct Brackets;

#[quorvel]
impl Render for Brackets {
    async fn render(&self, value: u8) -> String {
        format!("[{value}]")
    }
}

struct Prefixed<P> {
    prefix: P,
}

#[quorvel]
impl<P, T> Render<T> for Prefixed<P>
where
    P: Display + Send + Sync,
    T: Display + Send + Sync + 'static,
{
    async fn render(&self, value: T) -> String {
        yield_now().await;
        format!("{}{value}", self.prefix)
    }
}

#[test]
fn trait_generics_with_defaults() {
    // `dyn Render` is `dyn Render<u8>` through the default.
    let brackets: Box<dyn Render + Sync> = Box::new(Brackets);
    assert_eq!(block_on(brackets.render_all(vec![1, 2])), "[1],[2]");

    let words: Arc<dyn Render<&'static str> + Send + Sync> = Arc::new(Prefixed { prefix: '#' });
    assert_eq!(block_on(words.render_all(vec!["a", "b"])), "#a,#b");

    let numbers: &dyn Render<f64> = &Prefixed { prefix: "n=" };
    assert_eq!(block_on(numbers.render(1.5)), "n=1.5");
}

// ---- Generic methods, bounds in every position, const generics -------------------

#[quorvel]
trait Combine {
    fn base(&self) -> u32;

    async fn show<T: Display + Send>(&self, t: T) -> String {
        format!("{}:{t}", self.base())
    }

    async fn swap<A, B>(&self, a: A, b: B) -> (B, A)
    where
        A: Send,
        B: Send;

    /// A lifetime parameter of the method bounding another one.
    async fn longer<'a: 'b, 'b>(&self, a: &'a str, b: &'b str) -> &'b str {
        if a.len() >= b.len() {
            a
        } else {
            b
        }
    }

    async fn repeat<const N: usize>(&self) -> [u32; N] {
        [self.base(); N]
    }

    /// Bounds on a method parameter that mention the trait's `Self`.
    async fn pair_with<O: Combine + Sync>(&self, other: &O) -> u32 {
        self.base() + other.base()
    }
}

struct Ten;

#[quorvel]
impl Combine for Ten {
    fn base(&self) -> u32 {
        10
    }

    async fn swap<A: Send, B: Send>(&self, a: A, b: B) -> (B, A) {
        yield_now().await;
        (b, a)
    }
}

struct Two;

#[quorvel]
impl Combine for Two {
    fn base(&self) -> u32 {
        2
    }

    async fn show<T: Display + Send>(&self, t: T) -> String {
        format!("two shows {t}")
    }

    async fn swap<A, B>(&self, a: A, b: B) -> (B, A)
    where
        A: Send,
        B: Send,
    {
        (b, a)
    }

    async fn repeat<const N: usize>(&self) -> [u32; N] {
        let mut out = [0; N];
        for (i, slot) in out.iter_mut().enumerate() {
            *slot = u32::try_from(i).unwrap();
        }
        out
    }
}

#[test]
fn generic_methods() {
    assert_eq!(block_on(Ten.show(5)), "10:5");
    assert_eq!(block_on(Ten.show("x")), "10:x");
    assert_eq!(block_on(Two.show(5)), "two shows 5");
    assert_eq!(block_on(Ten.swap(1, "one")), ("one", 1));
    assert_eq!(block_on(Two.swap(vec![1], 'c')), ('c', vec![1]));
    assert_eq!(block_on(Ten.repeat::<3>()), [10, 10, 10]);
    assert_eq!(block_on(Two.repeat::<4>()), [0, 1, 2, 3]);
    assert_eq!(block_on(Ten.pair_with(&Two)), 12);

    let long = String::from("longer");
    let result = {
        let short = String::from("s");
        block_on(Ten.longer(&long, &short)).to_string()
    };
    assert_eq!(result, "longer");
}

// ---- Associated types and generic impls ---------------------------------------

#[quorvel]
trait Source {
    type Item: Send + Debug;

    async fn next(&mut self) -> Option<Self::Item>;

    async fn collect_all(&mut self) -> Vec<Self::Item> {
        let mut all = Vec::new();
        while let Some(item) = self.next().await {
            all.push(item);
        }
        all
    }
}

struct Countdown(u8);

#[quorvel]
impl Source for Countdown {
    type Item = u8;

    async fn next(&mut self) -> Option<u8> {
        yield_now().await;
        self.0 = self.0.checked_sub(1)?;
        Some(self.0)
    }
}

/// A generic impl wrapping any source.
struct Labelled<S>(S);

#[quorvel]
impl<S: Source + Send> Source for Labelled<S> {
    type Item = String;

    async fn next(&mut self) -> Option<String> {
        let item = self.0.next().await?;
        Some(format!("{item:?}"))
    }
}

#[quorvel]
trait Show {
    async fn show(&self) -> String;
}

struct Wrapper<T>(T);

#[quorvel]
impl<T: Display + Send + Sync> Show for Wrapper<T> {
    async fn show(&self) -> String {
        format!("<{}>", self.0)
    }
}

/// A generic impl whose body awaits the elements' own impls.
#[quorvel]
impl<T> Show for Vec<T>
where
    T: Show + Send + Sync,
{
    async fn show(&self) -> String {
        let mut out = String::new();
        for item in self {
            out += &item.show().await;
        }
        out
    }
}

#[test]
fn associated_types_and_generic_impls() {
    let mut source: Box<dyn Source<Item = u8> + Send> = Box::new(Countdown(3));
    assert_eq!(block_on(source.collect_all()), [2, 1, 0]);

    let mut labelled = Labelled(Countdown(2));
    assert_eq!(block_on(labelled.collect_all()), ["1", "0"]);

    let shows: Vec<Box<dyn Show + Send + Sync>> = vec![
        Box::new(Wrapper(1)),
        Box::new(Wrapper("two")),
        Box::new(vec![Wrapper('3'), Wrapper('4')]),
    ];
    let all: Vec<String> = shows.iter().map(|s| block_on(s.show())).collect();
    assert_eq!(all, ["<1>", "<two>", "<3><4>"]);
}

// ---- Lifetimes: on the trait, elided in arguments and in the output ------------

#[quorvel]
trait Parser<'a> {
    async fn parse(&self, s: &'a str) -> &'a str;

    /// The output borrows from the input, not from `self`.
    async fn parse_twice(&self, s: &'a str) -> (&'a str, &'a str) {
        let first = self.parse(s).await;
        (first, self.parse(&s[first.len()..]).await)
    }
}

struct UpTo(char);

#[quorvel]
impl<'a> Parser<'a> for UpTo {
    async fn parse(&self, s: &'a str) -> &'a str {
        let s = s.trim_start_matches(self.0);
        match s.find(self.0) {
            Some(end) => &s[..end],
            None => s,
        }
    }
}

#[test]
fn trait_lifetime_outlives_the_parser() {
    let text = String::from("key=value");
    // The parser is gone before the result is used: the result borrows only
    // from `text`.
    let (key, value) = {
        let parser: Box<dyn Parser<'_> + Send + Sync> = Box::new(UpTo('='));
        block_on(parser.parse_twice(&text))
    };
    assert_eq!((key, value), ("key", "value"));
}

#[quorvel]
trait Borrowing {
    /// An elided output lifetime is the receiver's.
    async fn name(&self) -> &str;

    /// Several elided input lifetimes, `'_` in a path and a nested reference.
    async fn total(&self, a: &str, b: &'_ str, c: Cow<'_, str>, d: &&[u8]) -> usize {
        self.name().await.len() + a.len() + b.len() + c.len() + d.len()
    }

    /// Without a receiver the one elided input lifetime is the output's.
    async fn first_word(s: &str) -> &str
    where
        Self: Sized,
    {
        s.split(' ').next().unwrap_or("")
    }

    /// Output tied to an explicit lifetime of a reference argument.
    async fn pick<'x>(&self, items: &'x [String], i: usize) -> &'x str {
        &items[i]
    }

    /// Elided lifetimes inside a parameter's function types are named like
    /// any other, so a function that the body calls with references to its
    /// own locals says `for<'a>` explicitly to stay higher-ranked.
    async fn apply(
        &self,
        f: Box<dyn for<'a> Fn(&'a u32) -> &'a u32 + Send + Sync>,
        g: for<'a> fn(&'a str) -> usize,
    ) -> u32 {
        let local = 41;
        let word = String::from("abc");
        *f(&local) + u32::try_from(g(&word)).unwrap()
    }
}

struct Named(String);

#[quorvel]
impl Borrowing for Named {
    async fn name(&self) -> &str {
        &self.0
    }
}

#[test]
fn elided_lifetimes() {
    let named = Named("name".to_string());
    let borrowing: &(dyn Borrowing + Sync) = &named;
    assert_eq!(block_on(borrowing.name()), "name");
    let nested: &[u8] = &[1, 2];
    assert_eq!(
        block_on(borrowing.total("a", "bc", Cow::Borrowed("def"), &nested)),
        4 + 1 + 2 + 3 + 2
    );
    assert_eq!(block_on(Named::first_word("hello world")), "hello");

    let items = vec!["zero".to_string(), "one".to_string()];
    let picked = {
        let owner = Named(String::new());
        block_on(owner.pick(&items, 1))
    };
    assert_eq!(picked, "one");

    assert_eq!(block_on(borrowing.apply(Box::new(|x| x), str::len)), 44);
}

// ---- Supertraits ------------------------------------------------------------------

#[quorvel]
trait Described: Display + Sync {
    /// `Sync` comes from the supertrait; the default body borrows `self`
    /// across an await.
    async fn describe(&self) -> String {
        yield_now().await;
        format!("<{self}>")
    }
}

#[quorvel]
impl Described for Wrapper<u8> {}

impl Display for Wrapper<u8> {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        write!(f, "w{}", self.0)
    }
}

#[test]
fn supertraits() {
    let d: Box<dyn Described> = Box::new(Wrapper(9));
    assert_eq!(block_on(d.describe()), "<w9>");
}
