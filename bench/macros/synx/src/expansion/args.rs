//! The attribute's argument: nothing, or `?Send`.

use proc_macro2::Span;
use syn::parse::{Error, Parse, ParseStream, Result};
use syn::Token;

mod kw {
    syn::custom_keyword!(Send);
}

pub struct Args {
    /// `?Send`: the futures need not be `Send`.
    pub not_send: bool,
}

impl Parse for Args {
    fn parse(input: ParseStream) -> Result<Self> {
        match try_parse(input) {
            Ok(args) if input.is_empty() => Ok(args),
            _ => Err(error()),
        }
    }
}

fn try_parse(input: ParseStream) -> Result<Args> {
    if input.peek(Token![?]) {
        input.parse::<Token![?]>()?;
        input.parse::<kw::Send>()?;
        Ok(Args { not_send: true })
    } else {
        Ok(Args { not_send: false })
    }
}

fn error() -> Error {
    Error::new(Span::call_site(), "expected #[synx] or #[synx(?Send)]")
}
