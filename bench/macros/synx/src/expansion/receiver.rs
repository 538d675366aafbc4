//! `self` and `Self`: whether a signature or body uses them, the `mut` a
//! pattern binds with, and the renaming of `self` to `__self` in a body.

use proc_macro2::{Group, Ident, TokenStream, TokenTree};
use syn::visit_mut::{self, VisitMut};
use syn::{
    Block, ExprPath, FnArg, Item, Macro, Pat, PatIdent, PatPath, Path, Signature, Token, TypePath,
};

pub fn has_self_in_sig(sig: &mut Signature) -> bool {
    let mut visitor = HasSelf(false);
    visitor.visit_signature_mut(sig);
    visitor.0
}

pub fn has_self_in_block(block: &mut Block) -> bool {
    let mut visitor = HasSelf(false);
    visitor.visit_block_mut(block);
    visitor.0
}

/// The last `mut` a binding of the pattern is written with.
pub fn mut_pat(pat: &mut Pat) -> Option<Token![mut]> {
    let mut visitor = HasMutPat(None);
    visitor.visit_pat_mut(pat);
    visitor.0
}

/// Whether the pattern has a `ref mut` binding.
pub fn has_ref_mut_binding(pat: &mut Pat) -> bool {
    let mut visitor = HasRefMutBinding(false);
    visitor.visit_pat_mut(pat);
    visitor.0
}

/// `self: Box<Self>` and the like, which the parser keeps as a typed
/// parameter named `self`.
pub fn is_typed_receiver(pat: &Pat) -> bool {
    matches!(pat, Pat::Ident(PatIdent { ident, .. }) if ident == "self")
}

fn is_receiver(arg: &FnArg) -> bool {
    match arg {
        FnArg::Receiver(_) => true,
        FnArg::Typed(arg) => is_typed_receiver(&arg.pat),
    }
}

fn path_starts_with_self(path: &Path) -> bool {
    path.segments
        .first()
        .is_some_and(|segment| segment.ident == "Self")
}

struct HasSelf(bool);

impl VisitMut for HasSelf {
    fn visit_fn_arg_mut(&mut self, arg: &mut FnArg) {
        if is_receiver(arg) {
            self.0 = true;
        } else {
            visit_mut::visit_fn_arg_mut(self, arg);
        }
    }

    fn visit_expr_path_mut(&mut self, expr: &mut ExprPath) {
        self.0 |= path_starts_with_self(&expr.path);
        visit_mut::visit_expr_path_mut(self, expr);
    }

    fn visit_pat_path_mut(&mut self, pat: &mut PatPath) {
        self.0 |= path_starts_with_self(&pat.path);
        visit_mut::visit_pat_path_mut(self, pat);
    }

    fn visit_type_path_mut(&mut self, ty: &mut TypePath) {
        self.0 |= path_starts_with_self(&ty.path);
        visit_mut::visit_type_path_mut(self, ty);
    }

    fn visit_macro_mut(&mut self, mac: &mut Macro) {
        // A macro whose tokens define a function may bring a `Self` of its own.
        if !contains_fn(mac.tokens.clone()) {
            self.0 |= has_self_in_token_stream(mac.tokens.clone());
        }
    }

    fn visit_item_mut(&mut self, item: &mut Item) {
        // A nested item has a `Self` of its own, if any. A macro call in
        // statement position written with braces (`m! { .. }`) comes as an
        // item too, but expands in the body.
        if let Some(mac) = statement_macro(item) {
            self.visit_macro_mut(mac);
        }
    }
}

struct HasMutPat(Option<Token![mut]>);

impl VisitMut for HasMutPat {
    fn visit_pat_ident_mut(&mut self, pat: &mut PatIdent) {
        if let Some(mutability) = pat.mutability {
            self.0 = Some(mutability);
        } else {
            visit_mut::visit_pat_ident_mut(self, pat);
        }
    }
}

struct HasRefMutBinding(bool);

impl VisitMut for HasRefMutBinding {
    fn visit_pat_ident_mut(&mut self, pat: &mut PatIdent) {
        if pat.by_ref.is_some() && pat.mutability.is_some() {
            self.0 = true;
        } else {
            visit_mut::visit_pat_ident_mut(self, pat);
        }
    }
}

/// Renames `self` to `__self` throughout a method body, also inside the
/// tokens of macro calls, so that it names the binding of the receiver
/// moved into the future.
pub struct ReplaceSelf;

impl ReplaceSelf {
    /// Renames inside raw tokens; an unchanged stream is left as it was.
    pub fn visit_token_stream(&mut self, tokens: &mut TokenStream) -> bool {
        let (out, modified) = self.visit_token_stream_impl(tokens.clone());
        if modified {
            *tokens = TokenStream::from_iter(out);
        }
        modified
    }

    fn visit_token_stream_impl(&mut self, tokens: TokenStream) -> (Vec<TokenTree>, bool) {
        let mut modified = false;
        let mut out = Vec::new();
        for tree in tokens {
            match tree {
                TokenTree::Ident(mut ident) => {
                    modified |= prepend_underscore_to_self(&mut ident);
                    out.push(TokenTree::Ident(ident));
                }
                TokenTree::Group(group) => {
                    let mut content = group.stream();
                    modified |= self.visit_token_stream(&mut content);
                    let mut new = Group::new(group.delimiter(), content);
                    new.set_span(group.span());
                    out.push(TokenTree::Group(new));
                }
                other => out.push(other),
            }
        }
        (out, modified)
    }
}

impl VisitMut for ReplaceSelf {
    fn visit_ident_mut(&mut self, ident: &mut Ident) {
        prepend_underscore_to_self(ident);
    }

    fn visit_path_mut(&mut self, path: &mut Path) {
        // `self.x` has the one-segment path `self`; `self::module::f` is a
        // module path and stays.
        if path.segments.len() == 1 {
            prepend_underscore_to_self(&mut path.segments[0].ident);
        }
        for segment in &mut path.segments {
            self.visit_path_arguments_mut(&mut segment.arguments);
        }
    }

    fn visit_item_mut(&mut self, item: &mut Item) {
        // Nested items have no access to the method's `self`; macro calls
        // written with braces in statement position (`select! { .. }`) and
        // the bodies of `macro_rules!` expand in place.
        if let Some(mac) = statement_macro(item) {
            self.visit_macro_mut(mac);
        } else if let Item::Macro(item) = item {
            if item.mac.path.is_ident("macro_rules") {
                self.visit_macro_mut(&mut item.mac);
            }
        }
    }

    fn visit_macro_mut(&mut self, mac: &mut Macro) {
        if !contains_fn(mac.tokens.clone()) {
            self.visit_token_stream(&mut mac.tokens);
        }
    }
}

/// `m! { .. }` in a body: a macro call that the parser keeps as an item
/// (one that defines a name, `macro_rules! name { .. }`, is an item).
fn statement_macro(item: &mut Item) -> Option<&mut Macro> {
    match item {
        Item::Macro(item) if item.ident.is_none() && !item.mac.path.is_ident("macro_rules") => {
            Some(&mut item.mac)
        }
        _ => None,
    }
}

pub fn prepend_underscore_to_self(ident: &mut Ident) -> bool {
    let modified = ident == "self";
    if modified {
        *ident = Ident::new("__self", ident.span());
    }
    modified
}

fn contains_fn(tokens: TokenStream) -> bool {
    tokens.into_iter().any(|tree| match tree {
        TokenTree::Ident(ident) => ident == "fn",
        TokenTree::Group(group) => contains_fn(group.stream()),
        _ => false,
    })
}

fn has_self_in_token_stream(tokens: TokenStream) -> bool {
    tokens.into_iter().any(|tree| match tree {
        TokenTree::Ident(ident) => ident == "Self",
        TokenTree::Group(group) => has_self_in_token_stream(group.stream()),
        _ => false,
    })
}
