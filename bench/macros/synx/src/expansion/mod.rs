//! The expansion, on `proc_macro2` tokens so that it runs inside and outside
//! the compiler alike.

mod args;
mod block;
mod bound;
mod context;
mod expand;
mod item;
mod lifetime;
mod lint;
mod receiver;
mod sig;
mod verbatim;

use proc_macro2::TokenStream;
use quote::ToTokens;

use self::args::Args;
use self::item::Item;

/// One attribute call: the argument tokens and the annotated item in, the
/// replacement out. Malformed use comes back as a `compile_error!`.
pub fn attribute(args: TokenStream, item: TokenStream) -> TokenStream {
    let args = match syn::parse2::<Args>(args) {
        Ok(args) => args,
        Err(error) => return error.to_compile_error(),
    };
    let mut item = match syn::parse2::<Item>(item) {
        Ok(item) => item,
        Err(error) => return error.to_compile_error(),
    };
    expand::expand(&mut item, args.not_send);
    item.into_token_stream()
}
