//! An `async fn` body moved into `Box::pin(async move { ... })`, behind the
//! statements that move each parameter into the future.

use proc_macro2::Ident;
use quote::{quote, quote_spanned};
use syn::visit_mut::{self, VisitMut};
use syn::{
    parse_quote, Attribute, Block, FnArg, Pat, PatIdent, ReturnType, Signature, Type, TypePath,
};

use super::context::Context;
use super::receiver::{has_ref_mut_binding, is_typed_receiver, ReplaceSelf};
use super::sig::positional_arg;

pub fn transform_block(context: Context, sig: &mut Signature, block: &mut Block) {
    let async_span = sig.asyncness.expect("an async fn").span;
    let mut has_receiver = false;
    let decls = sig
        .inputs
        .iter_mut()
        .enumerate()
        .map(|(i, arg)| match arg {
            FnArg::Receiver(receiver) => {
                has_receiver = true;
                let self_token = receiver.self_token;
                let mutability = receiver.mutability;
                let ident = Ident::new("__self", self_token.span);
                quote!(let #mutability #ident = #self_token;)
            }
            FnArg::Typed(arg) if is_typed_receiver(&arg.pat) => {
                has_receiver = true;
                match &*arg.pat {
                    Pat::Ident(PatIdent {
                        ident, mutability, ..
                    }) => {
                        let renamed = Ident::new("__self", ident.span());
                        quote!(let #mutability #renamed = #ident;)
                    }
                    _ => unreachable!("a receiver is an identifier pattern"),
                }
            }
            FnArg::Typed(arg) => {
                if let Type::Reference(_) = *arg.ty {
                    // The future holds the reference itself.
                    return quote!();
                }
                let attrs: Vec<&Attribute> = arg
                    .attrs
                    .iter()
                    .filter(|attr| attr.path.is_ident("cfg"))
                    .collect();
                match &mut *arg.pat {
                    Pat::Ident(PatIdent {
                        ident, mutability, ..
                    }) => {
                        quote!(#(#attrs)* let #mutability #ident = #ident;)
                    }
                    Pat::Wild(_) => {
                        let ident = positional_arg(i, &arg.pat);
                        quote!(#(#attrs)* let #ident = #ident;)
                    }
                    pat if binds_whole_argument(pat) => {
                        // Every part ends in a binding: bound from a block
                        // that moves the argument in.
                        let ident = positional_arg(i, pat);
                        quote!(#(#attrs)* let #pat = { let #ident = #ident; #ident };)
                    }
                    pat => {
                        // Moved whole first, so that the parts the pattern
                        // does not bind are dropped with the future, as a
                        // native async fn drops them.
                        let ident = positional_arg(i, pat);
                        let mutability = if has_ref_mut_binding(pat) {
                            quote!(mut)
                        } else {
                            quote!()
                        };
                        quote! {
                            #(#attrs)* let #mutability #ident = #ident;
                            #(#attrs)* let #pat = #ident;
                        }
                    }
                }
            }
        })
        .collect::<Vec<_>>();

    if has_receiver {
        ReplaceSelf.visit_block_mut(block);
    }

    let body = &*block;
    let stmts = &body.stmts;
    let let_ret = match &mut sig.output {
        ReturnType::Default => quote! {
            #(#decls)*
            let _: () = #body;
        },
        ReturnType::Type(_, ret) => {
            if contains_associated_type_impl_trait(context, ret) {
                if decls.is_empty() {
                    quote!(#(#stmts)*)
                } else {
                    quote!(#(#decls)* #body)
                }
            } else {
                let mut ret = ret.clone();
                replace_impl_trait_with_infer(&mut ret);
                quote! {
                    if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<#ret> {
                        #[allow(unreachable_code)]
                        return __ret;
                    }
                    #(#decls)*
                    let __ret: #ret = #body;
                    #[allow(unreachable_code)]
                    __ret
                }
            }
        }
    };
    let box_pin = quote_spanned!(async_span=>
        Box::pin(async move { #let_ret })
    );
    block.stmts = parse_quote!(#box_pin);
}

/// Whether every part of the argument ends in a binding of the pattern. A
/// `_`, a `..`, a path, a literal, a range, a macro and an empty `()`, `[]`,
/// `S()` or `S {}` leave a part unbound; a binding takes its part whole, an
/// `@` subpattern included.
fn binds_whole_argument(pat: &Pat) -> bool {
    match pat {
        Pat::Ident(_) => true,
        Pat::Tuple(p) => !p.elems.is_empty() && p.elems.iter().all(binds_whole_argument),
        Pat::Slice(p) => !p.elems.is_empty() && p.elems.iter().all(binds_whole_argument),
        Pat::TupleStruct(p) => {
            !p.pat.elems.is_empty() && p.pat.elems.iter().all(binds_whole_argument)
        }
        Pat::Struct(p) => {
            !p.fields.is_empty()
                && p.dot2_token.is_none()
                && p.fields
                    .iter()
                    .all(|field| binds_whole_argument(&field.pat))
        }
        Pat::Reference(p) => binds_whole_argument(&p.pat),
        Pat::Box(p) => binds_whole_argument(&p.pat),
        Pat::Or(p) => p.cases.iter().all(binds_whole_argument),
        _ => false,
    }
}

fn contains_associated_type_impl_trait(context: Context, ret: &mut Type) -> bool {
    struct AssociatedTypeImplTraits<'a> {
        set: &'a std::collections::HashSet<Ident>,
        contains: bool,
    }

    impl<'a> VisitMut for AssociatedTypeImplTraits<'a> {
        fn visit_type_path_mut(&mut self, ty: &mut TypePath) {
            if ty.qself.is_none()
                && ty.path.segments.len() == 2
                && ty.path.segments[0].ident == "Self"
                && self.set.contains(&ty.path.segments[1].ident)
            {
                self.contains = true;
            }
            visit_mut::visit_type_path_mut(self, ty);
        }
    }

    match context {
        Context::Trait { .. } => false,
        Context::Impl {
            associated_type_impl_traits,
            ..
        } => {
            let mut visit = AssociatedTypeImplTraits {
                set: associated_type_impl_traits,
                contains: false,
            };
            visit.visit_type_mut(ret);
            visit.contains
        }
    }
}

fn replace_impl_trait_with_infer(ty: &mut Type) {
    struct ReplaceImplTraitWithInfer;

    impl VisitMut for ReplaceImplTraitWithInfer {
        fn visit_type_mut(&mut self, ty: &mut Type) {
            if let Type::ImplTrait(impl_trait) = ty {
                *ty = syn::TypeInfer {
                    underscore_token: syn::Token![_](impl_trait.impl_token.span),
                }
                .into();
            }
            visit_mut::visit_type_mut(self, ty);
        }
    }

    ReplaceImplTraitWithInfer.visit_type_mut(ty);
}
