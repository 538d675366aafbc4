//! What a method's rewrite needs to know of the trait or impl around it.

use std::collections::HashSet;

use proc_macro2::Ident;
use syn::punctuated::Punctuated;
use syn::{GenericParam, Generics, Lifetime, LifetimeDef, Token, TypeParamBound};

#[derive(Clone, Copy)]
pub enum Context<'a> {
    Trait {
        generics: &'a Generics,
        supertraits: &'a Punctuated<TypeParamBound, Token![+]>,
    },
    Impl {
        generics: &'a Generics,
        /// Associated types defined as `impl Trait`.
        associated_type_impl_traits: &'a HashSet<Ident>,
    },
}

impl<'a> Context<'a> {
    /// The item's lifetime parameters that `used` names, in declaration order.
    pub fn lifetimes<'b>(self, used: &'b [Lifetime]) -> impl Iterator<Item = &'a LifetimeDef> + 'b
    where
        'a: 'b,
    {
        let generics: &'a Generics = match self {
            Context::Trait { generics, .. } | Context::Impl { generics, .. } => generics,
        };
        generics.params.iter().filter_map(move |param| match param {
            GenericParam::Lifetime(param) if used.contains(&param.lifetime) => Some(param),
            _ => None,
        })
    }
}
