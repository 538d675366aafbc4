//! Floors for the cost of an attribute macro, with no dependencies.
//!
//! `identity` returns the item untouched: the price of calling a macro at
//! all. `token_walk` reads every token of the item and builds a new one from
//! what it read (text, character, spacing, delimiter, span), which is the
//! least work a macro that rewrites its input must do through the compiler's
//! token interface.
//!
//! `token_dump` is no floor but a checker: it replaces the item by a
//! constant holding a listing of the item's tokens (kind, text, spacing,
//! delimiter), so that two macros' outputs can be compared token for token
//! in `rustc -Zunpretty=expanded` output. Written under another attribute
//! (`#[other] #[token_dump] item`), it receives what the other one produced.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, TokenStream, TokenTree};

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

#[proc_macro_attribute]
pub fn token_dump(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut listing = String::new();
    list_tokens(item, 0, &mut listing);
    let text = Literal::string(&listing);
    format!("const _: &str = {text};")
        .parse()
        .expect("a constant parses")
}

/// One line per token, indented by its depth of nesting.
fn list_tokens(stream: TokenStream, depth: usize, out: &mut String) {
    for tree in stream {
        out.push_str(&"  ".repeat(depth));
        match tree {
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => "()",
                    Delimiter::Brace => "{}",
                    Delimiter::Bracket => "[]",
                    Delimiter::None => "none",
                };
                out.push_str(&format!("group {delimiter}\n"));
                list_tokens(group.stream(), depth + 1, out);
            }
            TokenTree::Ident(ident) => out.push_str(&format!("ident {ident}\n")),
            TokenTree::Punct(punct) => {
                let spacing = if punct.spacing() == Spacing::Joint {
                    "joint"
                } else {
                    "alone"
                };
                out.push_str(&format!("punct {} {spacing}\n", punct.as_char()));
            }
            TokenTree::Literal(literal) => out.push_str(&format!("literal {literal}\n")),
        }
    }
}
