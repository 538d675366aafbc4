//! The usual way to write an attribute macro: parse the item into a full
//! syntax tree, walk it once with a mutable visitor (which changes nothing
//! here), and print it back.

use proc_macro::TokenStream;
use quote::ToTokens;
use syn::visit_mut::VisitMut;

struct Unchanged;

impl VisitMut for Unchanged {}

#[proc_macro_attribute]
pub fn parse_print(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut item = syn::parse_macro_input!(item as syn::Item);
    Unchanged.visit_item_mut(&mut item);
    item.into_token_stream().into()
}
