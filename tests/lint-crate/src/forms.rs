//! Less common forms: attributes on methods, empty and diverging bodies,
//! explicit `self` types, anonymous lifetimes in impl headers, restricted
//! visibility, generic `?Send` impls.

use crate::YieldOnce;
use quorvel::quorvel;
use std::fmt::Debug;
use std::rc::Rc;

/// Methods with attributes of their own and unusual bodies.
#[quorvel]
pub trait Forms {
    /// An empty body.
    #[inline]
    async fn touch(&self) {}

    /// An ignored argument with a leading underscore.
    #[doc(alias = "skip")]
    async fn skip(&self, _input: u32) -> u32 {
        0
    }

    /// An explicit `self` type.
    async fn explicit(self: &Self) -> u32 {
        self.skip(1).await + 1
    }

    /// An explicit mutable `self` type.
    async fn explicit_mut(self: &mut Self) -> u32;

    /// A body that only diverges.
    ///
    /// # Panics
    ///
    /// Always.
    async fn fail(&self) -> u32 {
        panic!("failed on purpose")
    }

    /// A where clause with a trailing comma.
    async fn debug<T>(&self, value: T) -> String
    where
        T: Debug + Send,
        Self: Sized,
    {
        YieldOnce::default().await;
        format!("{value:?}")
    }
}

/// Uses every default.
#[derive(Debug)]
pub struct Plain;

#[quorvel]
impl Forms for Plain {
    async fn explicit_mut(self: &mut Self) -> u32 {
        2
    }
}

/// Reads borrowed text.
#[quorvel]
pub(crate) trait Reader<'a> {
    /// The text.
    async fn read(&self, text: &'a str) -> &'a str;
}

/// Trims text.
#[derive(Debug)]
pub struct Trim;

#[quorvel]
impl Reader<'_> for Trim {
    async fn read(&self, text: &str) -> &str {
        text.trim()
    }
}

/// Trims borrowed text; visible only in the crate.
pub(crate) async fn trim_all(texts: &[&str]) -> Vec<String> {
    let mut out = Vec::new();
    for text in texts {
        out.push(Trim.read(text).await.to_string());
    }
    out
}

/// A `?Send` trait implemented generically.
#[quorvel(?Send)]
pub trait Holder {
    /// Holds a value across an await and returns its debug text.
    async fn hold(&self) -> String;
}

/// Holds a shared value.
#[derive(Debug)]
pub struct Held<T>(pub Rc<T>);

#[quorvel(?Send)]
impl<T: Debug> Holder for Held<T> {
    async fn hold(&self) -> String {
        let value = Rc::clone(&self.0);
        YieldOnce::default().await;
        format!("{value:?}")
    }
}

#[cfg(test)]
mod tests {
    use super::{trim_all, Forms, Held, Holder, Plain};
    use crate::block_on;
    use std::rc::Rc;

    #[test]
    fn forms() {
        block_on(Plain.touch());
        assert_eq!(block_on(Plain.explicit()), 1);
        assert_eq!(block_on(Plain.explicit_mut()), 2);
        assert_eq!(block_on(Plain.debug(Some(1))), "Some(1)");
        assert!(std::panic::catch_unwind(|| block_on(Plain.fail())).is_err());
        assert_eq!(block_on(trim_all(&[" a ", "b "])), ["a", "b"]);
        assert_eq!(block_on(Held(Rc::new(3)).hold()), "3");
    }
}
