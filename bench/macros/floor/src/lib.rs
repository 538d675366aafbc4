//! Floors for the cost of an attribute macro, with no dependencies.
//!
//! `identity` returns the item untouched: the price of calling a macro at
//! all. `token_walk` reads every token of the item and builds a new one from
//! what it read (text, character, spacing, delimiter, span), which is the
//! least work a macro that rewrites its input must do through the compiler's
//! token interface.

use proc_macro::{Group, Ident, Literal, Punct, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn identity(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn token_walk(_args: TokenStream, item: TokenStream) -> TokenStream {
    walk(item)
}

fn walk(stream: TokenStream) -> TokenStream {
    stream.into_iter().map(rebuild).collect()
}

fn rebuild(tree: TokenTree) -> TokenTree {
    match tree {
        TokenTree::Group(group) => {
            let mut copy = Group::new(group.delimiter(), walk(group.stream()));
            copy.set_span(group.span());
            copy.into()
        }
        TokenTree::Ident(ident) => {
            let text = ident.to_string();
            match text.strip_prefix("r#") {
                Some(name) => Ident::new_raw(name, ident.span()).into(),
                None => Ident::new(&text, ident.span()).into(),
            }
        }
        TokenTree::Punct(punct) => {
            let mut copy = Punct::new(punct.as_char(), punct.spacing());
            copy.set_span(punct.span());
            copy.into()
        }
        TokenTree::Literal(literal) => {
            let mut copy: Literal = literal
                .to_string()
                .parse()
                .expect("a literal's text parses as a literal");
            copy.set_span(literal.span());
            copy.into()
        }
    }
}
