//! `#[quorvel]`: async functions in traits, usable through `dyn Trait`.
//!
//! Put `#[quorvel]` on a trait and on each of its impls. Every `async fn`
//! method is rewritten to return `Pin<Box<dyn Future<Output = T> + Send + 'a>>`,
//! which makes the trait object safe. `#[quorvel(?Send)]` leaves out the
//! `Send` bound for futures that hold non-`Send` values.
//!
//! ```
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Store {
//!     async fn get(&self, key: u32) -> Option<String>;
//! }
//! ```
//!
//! The expansion itself is done by a C++ core compiled by `build.rs`; this
//! crate only moves tokens across to it and back (see `bridge`).

mod bridge;

use proc_macro::TokenStream;

/// Rewrites the `async fn` methods of a trait or trait impl to return pinned
/// boxed futures. Accepts no arguments or exactly `?Send`.
#[proc_macro_attribute]
pub fn quorvel(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(args, item)
}
