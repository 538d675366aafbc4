//! An `async fn` signature rewritten into one that returns
//! `Pin<Box<dyn Future<Output = T> + Send + 'quorvel>>`.

use std::mem;

use proc_macro2::{Ident, Span};
use quote::{format_ident, quote, ToTokens};
use syn::parse::Parse;
use syn::punctuated::Punctuated;
use syn::spanned::Spanned;
use syn::visit_mut::VisitMut;
use syn::{
    parse_quote, parse_quote_spanned, FnArg, GenericArgument, GenericParam, Generics, Pat, PatType,
    PathArguments, Receiver, ReturnType, Signature, Token, Type, TypePath, WhereClause,
};

use super::bound::{has_bound, InferredBound};
use super::context::Context;
use super::lifetime::{AddLifetimeToImplTrait, CollectLifetimes};
use super::receiver::{is_typed_receiver, mut_pat};

pub fn transform_sig(
    context: Context,
    sig: &mut Signature,
    has_self: bool,
    has_default: bool,
    not_send: bool,
) {
    let default_span = sig.asyncness.take().expect("an async fn").span;
    sig.fn_token.span = default_span;

    let (ret_arrow, ret) = match &sig.output {
        ReturnType::Default => (Token![->](Span::call_site()), quote!(())),
        ReturnType::Type(arrow, ret) => (*arrow, quote!(#ret)),
    };

    let mut lifetimes = CollectLifetimes::new();
    for arg in &mut sig.inputs {
        match arg {
            FnArg::Receiver(arg) => lifetimes.visit_receiver_mut(arg),
            FnArg::Typed(arg) => lifetimes.visit_type_mut(&mut arg.ty),
        }
    }

    bound_own_generics(sig);

    for param in context.lifetimes(&lifetimes.explicit) {
        let param = &param.lifetime;
        let span = param.span();
        where_clause_or_default(&mut sig.generics.where_clause)
            .predicates
            .push(parse_quote_spanned!(span=> #param: 'quorvel));
    }

    if sig.generics.lt_token.is_none() {
        sig.generics.lt_token = Some(Token![<](sig.ident.span()));
    }
    if sig.generics.gt_token.is_none() {
        sig.generics.gt_token = Some(Token![>](sig.paren_token.span));
    }

    for elided in lifetimes.elided {
        sig.generics.params.push(parse_quote!(#elided));
        let span = elided.span();
        where_clause_or_default(&mut sig.generics.where_clause)
            .predicates
            .push(parse_quote_spanned!(span=> #elided: 'quorvel));
    }

    sig.generics.params.push(parse_quote!('quorvel));
    lifetimes_first(&mut sig.generics);

    if has_self {
        let bounds: &[InferredBound] = if not_send {
            &[]
        } else {
            match sig.receiver() {
                Some(receiver) => receiver_bounds(receiver),
                None => &[InferredBound::Send],
            }
        };
        let bounds = bounds.iter().filter(|bound| match context {
            Context::Trait { supertraits, .. } => has_default && !has_bound(supertraits, bound),
            Context::Impl { .. } => false,
        });
        where_clause_or_default(&mut sig.generics.where_clause)
            .predicates
            .push(parse_quote! {
                Self: #(#bounds +)* 'quorvel
            });
    }

    for (i, arg) in sig.inputs.iter_mut().enumerate() {
        match arg {
            FnArg::Receiver(receiver) => {
                if receiver.reference.is_none() {
                    receiver.mutability = None;
                }
            }
            FnArg::Typed(arg) => {
                if is_typed_receiver(&arg.pat) {
                    if let Pat::Ident(pat) = &mut *arg.pat {
                        pat.mutability = None;
                    }
                    continue;
                }
                if !matches!(*arg.ty, Type::Reference(_)) {
                    bind_plainly(i, arg);
                }
                AddLifetimeToImplTrait.visit_type_mut(&mut arg.ty);
            }
        }
    }

    let bounds = if not_send {
        quote!('quorvel)
    } else {
        quote!(::core::marker::Send + 'quorvel)
    };
    sig.output = parse_quote! {
        #ret_arrow ::core::pin::Pin<Box<
            dyn ::core::future::Future<Output = #ret> + #bounds
        >>
    };
}

/// Puts the lifetime parameters ahead of the others, in their order, as
/// Rust wants them (the printer would print them first anyway, but with the
/// separators of the list's own order).
fn lifetimes_first(generics: &mut Generics) {
    let (lifetimes, others): (Vec<GenericParam>, Vec<GenericParam>) =
        mem::take(&mut generics.params)
            .into_iter()
            .partition(|param| matches!(param, GenericParam::Lifetime(_)));
    generics.params = lifetimes.into_iter().chain(others).collect();
}

/// Moves the bounds of the method's own type and lifetime parameters into
/// where-predicates that start with `'quorvel`; a parameter with attributes
/// keeps its bounds in place and gets `'quorvel` among them.
fn bound_own_generics(sig: &mut Signature) {
    for param in &mut sig.generics.params {
        let where_clause = &mut sig.generics.where_clause;
        match param {
            GenericParam::Type(param) => bound_param(
                where_clause,
                param.attrs.is_empty(),
                &param.ident,
                param.ident.span(),
                &mut param.colon_token,
                &mut param.bounds,
            ),
            GenericParam::Lifetime(param) => bound_param(
                where_clause,
                param.attrs.is_empty(),
                &param.lifetime,
                param.lifetime.span(),
                &mut param.colon_token,
                &mut param.bounds,
            ),
            GenericParam::Const(_) => {}
        }
    }
}

/// One parameter of `bound_own_generics`: its name, the span its name
/// gives the predicate when it has no `:`, its `:` and its bounds.
fn bound_param<B: Parse>(
    where_clause: &mut Option<WhereClause>,
    without_attrs: bool,
    param_name: &dyn ToTokens,
    name_span: Span,
    colon_token: &mut Option<Token![:]>,
    bounds: &mut Punctuated<B, Token![+]>,
) where
    Punctuated<B, Token![+]>: ToTokens,
{
    let span = match colon_token.take() {
        Some(colon_token) => colon_token.spans[0],
        None => name_span,
    };
    if without_attrs {
        let bounds = mem::take(bounds);
        where_clause_or_default(where_clause)
            .predicates
            .push(parse_quote_spanned!(span=> #param_name: 'quorvel + #bounds));
    } else {
        bounds.push(parse_quote!('quorvel));
    }
}

/// The auto traits the future needs of `Self`, by the receiver it holds.
fn receiver_bounds(receiver: &FnArg) -> &'static [InferredBound] {
    match receiver {
        FnArg::Receiver(Receiver {
            reference: Some(_),
            mutability: None,
            ..
        }) => &[InferredBound::Sync],
        FnArg::Typed(PatType { ty, .. }) => match &**ty {
            Type::Reference(ty) if ty.mutability.is_none() => &[InferredBound::Sync],
            Type::Path(ty) if is_arc_self(ty) => &[InferredBound::Sync, InferredBound::Send],
            _ => &[InferredBound::Send],
        },
        _ => &[InferredBound::Send],
    }
}

/// `Arc<Self>` (by its last segment): shared across threads, so both.
fn is_arc_self(ty: &TypePath) -> bool {
    let segment = match ty.path.segments.last() {
        Some(segment) if segment.ident == "Arc" => segment,
        _ => return false,
    };
    let args = match &segment.arguments {
        PathArguments::AngleBracketed(args) if args.args.len() == 1 => &args.args[0],
        _ => return false,
    };
    matches!(args, GenericArgument::Type(Type::Path(arg)) if arg.qself.is_none() && arg.path.is_ident("Self"))
}

/// A parameter that the future takes by value gets a plain binding in the
/// signature; the body restores the pattern written.
fn bind_plainly(i: usize, arg: &mut PatType) {
    if let Pat::Ident(pat) = &mut *arg.pat {
        pat.by_ref = None;
        pat.mutability = None;
    } else {
        let positional = positional_arg(i, &arg.pat);
        let mutability = mut_pat(&mut arg.pat);
        *arg.pat = parse_quote!(#mutability #positional);
    }
}

/// `__arg<i>` at the pattern's place, resolved at the mixed site so that
/// the user's code cannot name it.
pub fn positional_arg(i: usize, pat: &Pat) -> Ident {
    let span = pat.span().resolved_at(Span::mixed_site());
    format_ident!("__arg{}", i, span = span)
}

fn where_clause_or_default(clause: &mut Option<WhereClause>) -> &mut WhereClause {
    clause.get_or_insert_with(|| WhereClause {
        where_token: Default::default(),
        predicates: Default::default(),
    })
}
