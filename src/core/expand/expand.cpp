#include "expand/expand.h"

#include "analysis/receiver.h"
#include "expand/block.h"
#include "expand/forward.h"
#include "expand/grouping.h"
#include "expand/lint.h"
#include "expand/sig.h"
#include "front/verbatim.h"
#include "syntax/groups.h"
#include "syntax/printer.h"
#include "syntax/views_item.h"

namespace quorvel {

namespace {

// The item as an `async` method, or a null view. A forwarded method becomes
// the method itself first (its markers go), since the rewrite writes into it.
ItemFn async_method(Arena& arena, AnyItem item) {
  const ItemFn fn = item.as<ItemFn>();
  const Signature sig = fn ? fn.sig() : Signature();
  if (!sig || !sig.async_token()) return ItemFn();
  item.strip_forwarded_markers(arena);
  return ItemFn(item.node());
}

void push_attribute(Fragments& f, ItemFn method, Node* attr) {
  if (attr) method.push_attr(f.arena(), attr);
}

constexpr std::string_view kMustUseText = "#[must_use]"sv;
constexpr auto kMustUse = read_template<template_size(kMustUseText)>(kMustUseText);

Node* must_use(Fragments& f) { return f.fixed_attr(kMustUse); }

void expand_trait_method(Fragments& f, const Context& cx, ItemFn method, bool not_send,
                         const ForwardImpl* forward) {
  const Signature sig = method.sig();
  const Block body = method.body();
  bool uses_self = has_self_in_sig(*sig.node());
  push_attribute(f, method, must_use(f));
  ForwardPlan plan;
  bool forwarded = false;
  if (body) {
    uses_self = uses_self || has_self_in_block(*body.node());
    forwarded = forward && forward_block(f, cx, *forward, method, true, not_send, plan);
    if (!forwarded) transform_block(f, cx, sig, body);
    push_attribute(f, method, lint_suppress_with_body(f));
  } else {
    push_attribute(f, method, lint_suppress_without_body(f));
  }
  transform_sig(f, cx, sig, uses_self, static_cast<bool>(body), not_send);
  if (forwarded) forward_finish(f, *forward, plan, sig, body, not_send);
}

void expand_trait(Fragments& f, ItemTrait trait, bool not_send, bool forward) {
  const Context cx = Context::trait(trait.generics(), trait.supertraits());
  const ForwardImpl forwarding = forward ? forward_trait(f, trait) : ForwardImpl();
  for (const AnyItem item : trait.items()) {
    if (const ItemFn method = async_method(f.arena(), item)) {
      expand_trait_method(f, cx, method, not_send, forward ? &forwarding : nullptr);
    }
  }
}

// The name of an associated type defined as an impl-Trait type
// (`type Fut = impl Future;`), or an empty view.
std::string_view impl_trait_type_name(AnyItem item) {
  const ItemType alias = item.as<ItemType>();
  if (!alias) return {};
  const Type value = alias.value();
  if (!value || value.kind() != NodeKind::TypeImplTrait) return {};
  const Tok* name = alias.name();
  return name ? name->text() : std::string_view();
}

void expand_impl_method(Fragments& f, const Context& cx, ItemFn method, bool not_send,
                        const ForwardImpl* forward) {
  const Signature sig = method.sig();
  bool uses_self = has_self_in_sig(*sig.node());
  ForwardPlan plan;
  const Block body = method.body();
  const bool forwarded =
      forward && forward_block(f, cx, *forward, method, false, not_send, plan);
  if (body && !forwarded) transform_block(f, cx, sig, body);
  transform_sig(f, cx, sig, uses_self, false, not_send);
  push_attribute(f, method, lint_suppress_with_body(f));
  if (forwarded) forward_finish(f, *forward, plan, sig, body, not_send);
}

// A method written without a body: rewritten from its tokens, and printed
// back in their place.
void expand_verbatim(Fragments& f, const Context& cx, Verbatim raw, bool not_send) {
  TokenStream toks;
  flatten(*raw.node(), toks);
  // A method forwarded as a whole (`$m:item`) is read inside its group; its
  // markers go with the rewrite.
  strip_enclosing_groups(toks);
  VerbatimFn fn;
  if (!parse_verbatim_fn(f.arena(), toks, fn)) return;
  const Signature sig = fn.signature();
  if (!sig || !sig.async_token()) return;
  bool uses_self = has_self_in_sig(*sig.node());
  transform_sig(f, cx, sig, uses_self, false, not_send);
  fn.push_attribute(f.arena(), lint_suppress_with_body(f));
  TokRefs printed;
  print(*fn.node, printed);
  raw.set_tokens(f.arena(), printed);
}

void expand_impl(Fragments& f, ItemImpl impl, bool not_send, bool forward) {
  List<std::string_view> names;
  for (const AnyItem item : impl.items()) {
    std::string_view name = impl_trait_type_name(item);
    if (!name.empty()) names.push_back(name);
  }
  const Context cx = Context::impl(impl.generics(), &names);
  const ForwardImpl forwarding = forward ? forward_impl(impl) : ForwardImpl();
  for (const AnyItem item : impl.items()) {
    if (const ItemFn method = async_method(f.arena(), item)) {
      expand_impl_method(f, cx, method, not_send, forward ? &forwarding : nullptr);
    } else if (const Verbatim raw = view_of<Verbatim>(item.node())) {
      expand_verbatim(f, cx, raw, not_send);
    }
  }
}

}  // namespace

void expand(Fragments& f, Item& item, bool not_send, bool forwarded_fragments, bool forward) {
  // First, so that every copy the rewrite prints of the user's code keeps
  // the grouping too.
  if (forwarded_fragments) keep_forwarded_grouping(f.arena(), *item.node);
  if (item.kind == Item::Kind::Trait) {
    expand_trait(f, ItemTrait(item.node), not_send, forward);
  } else {
    expand_impl(f, ItemImpl(item.node), not_send, forward);
  }
}

void print(const Item& item, TokenStream& out) { print(*item.node, out); }

}  // namespace quorvel
