#include "expand/expand.h"

#include "expand/block.h"
#include "expand/grouping.h"
#include "expand/lint.h"
#include "expand/sig.h"
#include "receiver.h"
#include "syntax/access.h"
#include "syntax/groups.h"
#include "syntax/printer.h"
#include "verbatim.h"

namespace quorvel {

namespace {

bool is_async_method(const Node& item) {
  if (item.kind != NodeKind::ItemFn) return false;
  Node* sig = child(item, NodeKind::Signature);
  return sig && find_async_qualifier(*sig) != kNone;
}

void push_attribute(Node& item, Node* attr) {
  if (attr) insert_elem(item, attrs_end(item), Elem::of(attr));
}

Node* must_use(Fragments& f) {
  TokenBuilder b(f.arena());
  b.punct('#').open(Delim::Bracket).ident("must_use").close();
  return f.attr(b.take());
}

void expand_trait_method(Fragments& f, const Context& cx, Node& method, bool not_send) {
  strip_item_markers(method);
  Node& sig = *child(method, NodeKind::Signature);
  Node* body = child(method, NodeKind::Block);
  bool uses_self = has_self_in_sig(sig);
  push_attribute(method, must_use(f));
  if (body) {
    uses_self = uses_self || has_self_in_block(*body);
    transform_block(f, cx, sig, *body);
    push_attribute(method, lint_suppress_with_body(f));
  } else {
    push_attribute(method, lint_suppress_without_body(f));
  }
  transform_sig(f, cx, sig, uses_self, body != nullptr, not_send);
}

void expand_trait(Fragments& f, Node& trait, bool not_send) {
  Context cx = Context::trait(child(trait, NodeKind::Generics), child(trait, NodeKind::Bounds));
  for (Elem& e : trait.elems) {
    if (e.is_node() && is_async_method(*e.node)) expand_trait_method(f, cx, *e.node, not_send);
  }
}

// The name of an associated type defined as an impl-Trait type
// (`type Fut = impl Future;`), or an empty view.
std::string_view impl_trait_type_name(const Node& item) {
  if (item.kind != NodeKind::ItemType) return {};
  size_t eq = find_punct(item, '=');
  if (eq == kNone || eq + 1 >= item.elems.size() || !item.elems[eq + 1].is_node()) return {};
  if (kind_through(*item.elems[eq + 1].node) != NodeKind::TypeImplTrait) return {};
  size_t kw = find_keyword(item, "type");
  if (kw == kNone || kw + 1 >= item.elems.size() || !item.elems[kw + 1].is_tok()) return {};
  return item.elems[kw + 1].tok.text;
}

void expand_impl_method(Fragments& f, const Context& cx, Node& method, bool not_send) {
  strip_item_markers(method);
  Node& sig = *child(method, NodeKind::Signature);
  bool uses_self = has_self_in_sig(sig);
  if (Node* body = child(method, NodeKind::Block)) transform_block(f, cx, sig, *body);
  transform_sig(f, cx, sig, uses_self, false, not_send);
  push_attribute(method, lint_suppress_with_body(f));
}

// Whether the tokens are one invisible group, whole.
bool is_one_invisible_group(const TokenStream& toks) {
  if (toks.size() < 2 || !toks.front().is_open(Delim::None)) return false;
  size_t depth = 0;
  for (size_t i = 0; i + 1 < toks.size(); ++i) {
    if (toks[i].kind == TokKind::Open) ++depth;
    if (toks[i].kind == TokKind::Close) --depth;
    if (depth == 0) return false;
  }
  return is_invisible_marker(toks.back());
}

// A method written without a body: rewritten from its tokens, and printed
// back in their place.
void expand_verbatim(Fragments& f, const Context& cx, Node& raw, bool not_send) {
  TokenStream toks;
  flatten(raw, toks);
  // A method forwarded as a whole (`$m:item`) is read inside its group; its
  // markers go with the rewrite.
  while (is_one_invisible_group(toks)) {
    toks.erase(toks.begin());
    toks.pop_back();
  }
  VerbatimFn fn;
  if (!parse_verbatim_fn(f.arena(), toks, fn)) return;
  Node* sig = fn.signature();
  if (!sig || find_async_qualifier(*sig) == kNone) return;
  bool uses_self = has_self_in_sig(*sig);
  transform_sig(f, cx, *sig, uses_self, false, not_send);
  fn.push_attribute(lint_suppress_with_body(f));
  TokenStream printed;
  print(fn, printed);
  raw.elems.clear();
  for (const Tok& t : printed) raw.push(t);
}

void expand_impl(Fragments& f, Node& impl, bool not_send) {
  std::vector<std::string_view> names;
  for (const Elem& e : impl.elems) {
    if (!e.is_node()) continue;
    std::string_view name = impl_trait_type_name(*e.node);
    if (!name.empty()) names.push_back(name);
  }
  Context cx = Context::impl(child(impl, NodeKind::Generics), &names);
  for (Elem& e : impl.elems) {
    if (!e.is_node()) continue;
    if (is_async_method(*e.node)) {
      expand_impl_method(f, cx, *e.node, not_send);
    } else if (e.node->kind == NodeKind::Verbatim) {
      expand_verbatim(f, cx, *e.node, not_send);
    }
  }
}

}  // namespace

void expand(Fragments& f, Item& item, bool not_send, bool forwarded_fragments) {
  // First, so that every copy the rewrite prints of the user's code keeps
  // the grouping too.
  if (forwarded_fragments) keep_forwarded_grouping(*item.node);
  if (item.kind == Item::Kind::Trait) {
    expand_trait(f, *item.node, not_send);
  } else {
    expand_impl(f, *item.node, not_send);
  }
}

void print(const Item& item, TokenStream& out) { print(*item.node, out); }

}  // namespace quorvel
