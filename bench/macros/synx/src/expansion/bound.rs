//! The auto traits a rewritten method may require of `Self`, and whether a
//! trait's supertraits already name them.

use proc_macro2::{Ident, Span, TokenStream};
use quote::{quote, ToTokens};
use syn::punctuated::Punctuated;
use syn::{Token, TypeParamBound};

#[derive(Clone, Copy)]
pub enum InferredBound {
    Send,
    Sync,
}

impl InferredBound {
    fn as_str(self) -> &'static str {
        match self {
            InferredBound::Send => "Send",
            InferredBound::Sync => "Sync",
        }
    }
}

impl ToTokens for InferredBound {
    fn to_tokens(&self, tokens: &mut TokenStream) {
        let ident = Ident::new(self.as_str(), Span::call_site());
        quote!(::core::marker::#ident).to_tokens(tokens);
    }
}

impl PartialEq<InferredBound> for Ident {
    fn eq(&self, bound: &InferredBound) -> bool {
        self == bound.as_str()
    }
}

/// Whether a supertrait is `Send` (or `Sync`) by name: the bare name, or
/// `std::marker::` / `core::marker::` and the name. Supertraits are not
/// looked into.
pub fn has_bound(
    supertraits: &Punctuated<TypeParamBound, Token![+]>,
    bound: &InferredBound,
) -> bool {
    for supertrait in supertraits {
        if let TypeParamBound::Trait(supertrait) = supertrait {
            let path = &supertrait.path;
            if path.is_ident(bound)
                || path.segments.len() == 3
                    && (path.segments[0].ident == "std" || path.segments[0].ident == "core")
                    && path.segments[1].ident == "marker"
                    && path.segments[2].ident == *bound
            {
                return true;
            }
        }
    }
    false
}
