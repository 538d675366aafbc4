//! Generics on traits, methods and impls; lifetimes, elided and named.

use crate::YieldOnce;
use quorvel::quorvel;
use std::borrow::Cow;
use std::fmt::{self, Display};
use std::slice::Iter;

/// Renders values of a type chosen by the trait's user.
#[quorvel]
pub trait Render<T: Display + Send + Sync + 'static = u8> {
    /// Renders one value.
    async fn render(&self, value: T) -> String;

    /// Renders every value, separated by commas.
    async fn render_all(&self, values: Vec<T>) -> String {
        let mut parts = Vec::new();
        for value in values {
            parts.push(self.render(value).await);
        }
        parts.join(",")
    }

    /// A generic method with bounds inline and in a where clause.
    async fn render_with<U: Display + Send, V>(&self, value: T, extra: U, more: V) -> String
    where
        V: Display + Send,
        Self: Sized,
    {
        format!("{}{extra}{more}", self.render(value).await)
    }

    /// A const generic parameter.
    async fn repeat<const N: usize>(&self, value: T) -> [String; N]
    where
        Self: Sized,
    {
        let one = self.render(value).await;
        std::array::from_fn(|_| one.clone())
    }
}

/// Renders with a prefix.
#[derive(Debug)]
pub struct Prefixed<P>(pub P);

#[quorvel]
impl<P, T> Render<T> for Prefixed<P>
where
    P: Display + Send + Sync,
    T: Display + Send + Sync + 'static,
{
    async fn render(&self, value: T) -> String {
        YieldOnce::default().await;
        format!("{}{value}", self.0)
    }
}

/// Yields items of an associated type.
#[quorvel]
pub trait Source {
    /// What the source yields.
    type Item: Send;

    /// The next item, if any.
    async fn next(&mut self) -> Option<Self::Item>;

    /// Every remaining item.
    async fn drain(&mut self) -> Vec<Self::Item> {
        let mut all = Vec::new();
        while let Some(item) = self.next().await {
            all.push(item);
        }
        all
    }
}

/// Counts down to zero.
#[derive(Debug)]
pub struct Countdown(pub u8);

#[quorvel]
impl Source for Countdown {
    type Item = u8;

    async fn next(&mut self) -> Option<u8> {
        self.0 = self.0.checked_sub(1)?;
        Some(self.0)
    }
}

/// Parses borrowed text; results borrow from the text, not the parser.
#[quorvel]
pub trait Parser<'a> {
    /// The part of `s` before `sep`.
    async fn parse(&self, s: &'a str) -> &'a str;
}

/// Splits at a character.
#[derive(Debug)]
pub struct UpTo(pub char);

#[quorvel]
impl<'a> Parser<'a> for UpTo {
    async fn parse(&self, s: &'a str) -> &'a str {
        s.split(self.0).next().unwrap_or(s)
    }
}

/// Elided lifetimes in every position.
#[quorvel]
pub trait Borrowing {
    /// Output borrowed from the receiver.
    async fn name(&self) -> &str;

    /// Several elided input lifetimes.
    async fn total(&self, a: &str, b: &'_ str, c: Cow<'_, str>, d: &&[u8]) -> usize {
        self.name().await.len() + a.len() + b.len() + c.len() + d.len()
    }

    /// Output borrowed from the only reference argument.
    async fn first_word(s: &str) -> &str
    where
        Self: Sized,
    {
        s.split(' ').next().unwrap_or_default()
    }

    /// Output tied to a named lifetime.
    async fn pick<'x>(&self, items: &'x [String], i: usize) -> Option<&'x str> {
        items.get(i).map(String::as_str)
    }

    /// Lifetime parameters bounding each other.
    async fn longer<'a: 'b, 'b>(&self, a: &'a str, b: &'b str) -> &'b str {
        if a.len() >= b.len() {
            a
        } else {
            b
        }
    }

    /// An iterator argument, whose lifetime is written `'_`.
    async fn sum_bytes(&self, bytes: Iter<'_, u8>) -> u32;
}

/// Owns a name.
#[derive(Debug)]
pub struct Named(pub String);

#[quorvel]
impl Borrowing for Named {
    async fn name(&self) -> &str {
        &self.0
    }

    async fn sum_bytes(&self, bytes: Iter<'_, u8>) -> u32 {
        bytes.map(|&b| u32::from(b)).sum()
    }
}

/// Shows itself.
#[quorvel]
pub trait Show {
    /// The text to show.
    async fn show(&self) -> String;
}

/// Wraps any displayable value.
#[derive(Debug)]
pub struct Wrapper<T>(pub T);

#[quorvel]
impl<T: Display + Send + Sync> Show for Wrapper<T> {
    async fn show(&self) -> String {
        format!("<{}>", self.0)
    }
}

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

/// Shows itself through its `Display` supertrait.
#[quorvel]
pub trait Described: Display + Sync {
    /// The display text in angle brackets.
    async fn describe(&self) -> String {
        YieldOnce::default().await;
        format!("<{self}>")
    }
}

impl Display for Named {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(&self.0)
    }
}

#[quorvel]
impl Described for Named {}
