//! Less common forms: attributes on methods, empty and diverging bodies, a
//! parameter named with a leading underscore, a where clause with a
//! trailing comma, an anonymous lifetime in an impl header, restricted
//! visibility, a generic `?Send` impl and a trait built by `macro_rules!`.
//!
//! The items are public and documented as a library's would be, so that the
//! lints for a crate's public API (`scripts/lint_check.sh` builds this program
//! with clippy's pedantic set) see the generated methods too.

mod common;

use common::{block_on, yield_now};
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
    #[doc(alias = "ignore")]
    async fn skip(&self, _input: u32) -> u32 {
        0
    }

    /// Awaits another method.
    async fn after_skip(&self) -> u32 {
        self.skip(1).await + 1
    }

    /// A required method under `&mut self`.
    async fn required(&mut self) -> u32;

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
        yield_now().await;
        format!("{value:?}")
    }
}

/// Uses every default.
#[derive(Debug)]
pub struct Plain;

#[quorvel]
impl Forms for Plain {
    async fn required(&mut self) -> u32 {
        2
    }
}

/// Measures text borrowed for `'a`; visible only in the crate.
#[quorvel]
pub(crate) trait Measure<'a> {
    /// The length of `text`.
    async fn measure(&self, text: &str) -> usize;
}

/// Measures trimmed text.
#[derive(Debug)]
pub struct Trim;

#[quorvel]
impl Measure<'_> for Trim {
    async fn measure(&self, text: &str) -> usize {
        text.trim().len()
    }
}

/// The trimmed lengths of `texts`, measured through a crate-private trait.
pub async fn measure_all(texts: &[&str]) -> Vec<usize> {
    let mut out = Vec::new();
    for text in texts {
        out.push(Trim.measure(text).await);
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
        yield_now().await;
        format!("{value:?}")
    }
}

/// A trait built by `macro_rules!`: the visibility, lifetime, type,
/// pattern, expression and body arrive as fragments.
macro_rules! fragment_trait {
    ($vis:vis $name:ident<$l:lifetime>, $ty:ty, $p:pat, $e:expr, $b:block) => {
        /// Built from fragments.
        #[quorvel]
        $vis trait $name<$l>: Sync {
            /// A forwarded type, pattern and body.
            async fn forwarded(&self, _text: &$l str, $p: $ty) -> usize $b

            /// A forwarded expression whose grouping decides the result.
            async fn grouped(&self, n: usize) -> usize {
                n + $e * 2
            }
        }
    };
}

fragment_trait!(pub Forwarded<'a>, (usize, u8), _, 1 + 2, { 7 });

/// Implements the trait built from fragments.
#[derive(Debug)]
pub struct FromFragments;

#[quorvel]
impl Forwarded<'_> for FromFragments {}

#[test]
fn less_common_forms_run() {
    block_on(Plain.touch());
    assert_eq!(block_on(Plain.after_skip()), 1);
    assert_eq!(block_on(Plain.required()), 2);
    assert_eq!(block_on(Plain.debug(Some(1))), "Some(1)");
    assert!(std::panic::catch_unwind(|| block_on(Plain.fail())).is_err());
    assert_eq!(block_on(measure_all(&[" a ", "bc "])), [1, 2]);
    assert_eq!(block_on(Held(Rc::new(3)).hold()), "3");
    let forwarded: &dyn Forwarded<'_> = &FromFragments;
    assert_eq!(block_on(forwarded.forwarded("text", (1, 2))), 7);
    // `1 + 2` stays one operand: 1 + (1 + 2) * 2.
    assert_eq!(block_on(forwarded.grouped(1)), 7);
}
