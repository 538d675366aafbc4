#include "expand/expand.h"

#include "expand/block.h"
#include "expand/lint.h"
#include "expand/sig.h"
#include "receiver.h"
#include "syntax/access.h"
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
  if (eq == kNone) return {};
  size_t ty = find_node(item, NodeKind::TypeImplTrait, eq);
  if (ty == kNone || ty != eq + 1) return {};
  size_t kw = find_keyword(item, "type");
  if (kw == kNone || kw + 1 >= item.elems.size() || !item.elems[kw + 1].is_tok()) return {};
  return item.elems[kw + 1].tok.text;
}

void expand_impl_method(Fragments& f, const Context& cx, Node& method, bool not_send) {
  Node& sig = *child(method, NodeKind::Signature);
  bool uses_self = has_self_in_sig(sig);
  if (Node* body = child(method, NodeKind::Block)) transform_block(f, cx, sig, *body);
  transform_sig(f, cx, sig, uses_self, false, not_send);
  push_attribute(method, lint_suppress_with_body(f));
}

// A method written without a body: rewritten from its tokens, and printed
// back in their place.
void expand_verbatim(Fragments& f, const Context& cx, Node& raw, bool not_send) {
  TokenStream toks;
  flatten(raw, toks);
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

void expand(Fragments& f, Item& item, bool not_send) {
  if (item.kind == Item::Kind::Trait) {
    expand_trait(f, *item.node, not_send);
  } else {
    expand_impl(f, *item.node, not_send);
  }
}

void print(const Item& item, TokenStream& out) { print(*item.node, out); }

}  // namespace quorvel
