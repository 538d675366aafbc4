//! The driver: every `async fn` of the trait or impl rewritten in place.

use std::collections::HashSet;

use quote::quote;
use syn::{parse_quote, Block, ImplItem, ImplItemMethod, Item as SynItem, Stmt, TraitItem, Type};

use super::block::transform_block;
use super::context::Context;
use super::item::Item;
use super::lint::{lint_suppress_with_body, lint_suppress_without_body};
use super::receiver::{has_self_in_block, has_self_in_sig};
use super::sig::transform_sig;
use super::verbatim::VerbatimFn;

pub fn expand(input: &mut Item, not_send: bool) {
    match input {
        Item::Trait(input) => {
            let context = Context::Trait {
                generics: &input.generics,
                supertraits: &input.supertraits,
            };
            for inner in &mut input.items {
                if let TraitItem::Method(method) = inner {
                    let sig = &mut method.sig;
                    if sig.asyncness.is_none() {
                        continue;
                    }
                    let mut has_self = has_self_in_sig(sig);
                    method.attrs.push(parse_quote!(#[must_use]));
                    if let Some(block) = &mut method.default {
                        has_self |= has_self_in_block(block);
                        transform_block(context, sig, block);
                        method.attrs.push(lint_suppress_with_body());
                    } else {
                        method.attrs.push(lint_suppress_without_body());
                    }
                    let has_default = method.default.is_some();
                    transform_sig(context, sig, has_self, has_default, not_send);
                }
            }
        }
        Item::Impl(input) => {
            let mut associated_type_impl_traits = HashSet::new();
            for inner in &input.items {
                if let ImplItem::Type(assoc) = inner {
                    if let Type::ImplTrait(_) = assoc.ty {
                        associated_type_impl_traits.insert(assoc.ident.clone());
                    }
                }
            }
            let context = Context::Impl {
                generics: &input.generics,
                associated_type_impl_traits: &associated_type_impl_traits,
            };
            for inner in &mut input.items {
                match inner {
                    ImplItem::Method(method) if method.sig.asyncness.is_some() => {
                        expand_impl_method(context, method, not_send);
                    }
                    ImplItem::Verbatim(tokens) => {
                        let mut method: VerbatimFn = match syn::parse2(tokens.clone()) {
                            Ok(method) => method,
                            Err(_) => continue,
                        };
                        if method.sig.asyncness.is_none() {
                            continue;
                        }
                        let has_self = has_self_in_sig(&mut method.sig);
                        transform_sig(context, &mut method.sig, has_self, false, not_send);
                        method.attrs.push(lint_suppress_with_body());
                        *tokens = quote!(#method);
                    }
                    _ => {}
                }
            }
        }
    }
}

fn expand_impl_method(context: Context, method: &mut ImplItemMethod, not_send: bool) {
    let sig = &mut method.sig;
    let has_self = has_self_in_sig(sig);
    // The parser keeps a method written without a body as one with a `;`
    // for its body; it gets no body to rewrite.
    if !is_bodiless(&method.block) {
        transform_block(context, sig, &mut method.block);
    }
    transform_sig(context, sig, has_self, false, not_send);
    method.attrs.push(lint_suppress_with_body());
}

fn is_bodiless(block: &Block) -> bool {
    match block.stmts.as_slice() {
        [Stmt::Item(SynItem::Verbatim(tokens))] => tokens.to_string() == ";",
        _ => false,
    }
}
