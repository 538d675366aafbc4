//! The annotated item: a trait definition or a trait impl.

use proc_macro2::{Span, TokenStream};
use quote::ToTokens;
use syn::parse::{Error, Parse, ParseStream, Result};
use syn::{Attribute, ItemImpl, ItemTrait, Token};

pub enum Item {
    Trait(ItemTrait),
    Impl(ItemImpl),
}

impl Parse for Item {
    fn parse(input: ParseStream) -> Result<Self> {
        let attrs = input.call(Attribute::parse_outer)?;
        let mut lookahead = input.lookahead1();
        // The look-ahead moves past `unsafe` on a fork; the item parsers
        // below still read it from the input.
        let ahead = input.fork();
        if lookahead.peek(Token![unsafe]) {
            ahead.parse::<Token![unsafe]>()?;
            lookahead = ahead.lookahead1();
        }
        if lookahead.peek(Token![pub]) || lookahead.peek(Token![trait]) {
            let mut item: ItemTrait = input.parse()?;
            item.attrs = outer_first(attrs, item.attrs);
            Ok(Item::Trait(item))
        } else if lookahead.peek(Token![impl]) {
            let mut item: ItemImpl = input.parse()?;
            if item.trait_.is_none() {
                return Err(Error::new(Span::call_site(), "expected a trait impl"));
            }
            item.attrs = outer_first(attrs, item.attrs);
            Ok(Item::Impl(item))
        } else {
            Err(lookahead.error())
        }
    }
}

/// The item parser finds no outer attributes (they were read first) but
/// keeps the inner attributes of the body, which print inside the braces.
fn outer_first(mut outer: Vec<Attribute>, inner: Vec<Attribute>) -> Vec<Attribute> {
    outer.extend(inner);
    outer
}

impl ToTokens for Item {
    fn to_tokens(&self, tokens: &mut TokenStream) {
        match self {
            Item::Trait(item) => item.to_tokens(tokens),
            Item::Impl(item) => item.to_tokens(tokens),
        }
    }
}
