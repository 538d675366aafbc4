/*
 * Edits lifetimes in a syntax tree in place, through two visitors. CollectLifetimes names the
 * lifetime a reference or `&` receiver leaves out and the `'_` written there or in generic
 * arguments, keeping clones of fresh and written ones for its caller. AddLifetimeToImplTrait puts
 * `'quorvel` at the front of impl-Trait bounds, after adding parentheses where the type follows a
 * reference, a pointer or a function pointer's arrow.
 */
#include "lifetime.h"

#include <string>

#include "syntax/access.h"
#include "syntax/groups.h"

namespace quorvel {

Node* make_lifetime(Arena& arena, std::string_view name, Span span) {
  Node* n = arena.make(NodeKind::Lifetime);
  n->push(Tok::punct('\'', true, span));
  n->push(Tok::ident(name, span));
  return n;
}

namespace {

bool is_node_of(const Elem& e, NodeKind kind) { return e.is_node() && e.node->kind == kind; }

}  // namespace

// ---- CollectLifetimes ----------------------------------------------------------

Node* CollectLifetimes::next_lifetime(Span span) {
  // The count of recorded names is the next number: with two recorded, this makes `life2`. The
  // string is local, so its text is interned before a token uses it.
  std::string name = "life" + std::to_string(elided_names.size());
  Node* lt = make_lifetime(arena_, arena_.intern(name), span);
  elided_names.push_back(arena_.clone(*lt));
  return lt;
}

void CollectLifetimes::visit_lifetime(Node& parent, size_t index) {
  Node* lt = parent.elems[index].node;
  const Tok* id = lifetime_ident(*lt);
  const Tok* quote = lifetime_quote(*lt);
  if (id && quote && id->text == "_" && !id->raw) {
    Span whole = span::join(quote->span, id->span);
    parent.elems[index] = Elem::of(next_lifetime(whole));
    return;
  }
  explicit_lifetimes.push_back(arena_.clone(*lt));
}

void CollectLifetimes::visit_opt_lifetime(Node& parent, size_t amp) {
  size_t slot = amp + 1;
  if (slot < parent.elems.size() && is_node_of(parent.elems[slot], NodeKind::Lifetime)) {
    visit_lifetime(parent, slot);
    return;
  }
  // No lifetime is written, so the fresh one goes in front of whatever held the slot: `&T` becomes
  // `&'life0 T`, with the span of the `&`.
  insert_elem(parent, slot, Elem::of(next_lifetime(parent.elems[amp].tok.span)));
}

void CollectLifetimes::visit_receiver(Node& receiver) {
  size_t amp = find_punct(receiver, '&');
  if (amp != kNone) {
    visit_opt_lifetime(receiver, amp);
    return;
  }
  // Without an `&` of its own, as in `self: &Self`, a receiver can have lifetimes only in its
  // written type.
  size_t ty = last_node(receiver);
  if (ty != kNone && is_type_kind(receiver.elems[ty].node->kind)) {
    visit(*receiver.elems[ty].node);
  }
}

void CollectLifetimes::visit(Node& n) {
  switch (n.kind) {
    case NodeKind::Receiver:
      visit_receiver(n);
      return;
    case NodeKind::TypeRef:
      // Naming before the walk numbers references from the outside in: `&&T` becomes `&'life0
      // &'life1 T`.
      visit_opt_lifetime(n, 0);
      walk(n);
      return;
    case NodeKind::GenericArgs:
      for (size_t i = 0; i < n.elems.size(); ++i) {
        if (is_node_of(n.elems[i], NodeKind::Lifetime)) visit_lifetime(n, i);
      }
      walk(n);
      return;
    default:
      walk(n);
  }
}

// ---- AddLifetimeToImplTrait ----------------------------------------------------

void parenthesize_impl_trait(Arena& arena, Node& type, Span span) {
  // A forwarded impl-Trait type (`&$t`) is parenthesized with its group,
  // which stays as the user's fragment.
  if (kind_through(type) != NodeKind::TypeImplTrait) return;
  // The contents move to a new node while `type` keeps its address, so the parent's pointer now
  // leads to the parentheses. The old kind is copied before it is overwritten.
  Node* inner = arena.make(type.kind);
  inner->elems = std::move(type.elems);
  type.kind = NodeKind::TypeParen;
  type.elems.clear();
  type.push(Tok::open(Delim::Paren, span));
  type.push(inner);
  type.push(Tok::close(Delim::Paren, span));
}

void AddLifetimeToImplTrait::add_bound(Node& impl_trait) {
  Span s = impl_trait.elems.empty() ? span::call_site() : impl_trait.elems[0].tok.span;
  Node* bounds = child(impl_trait, NodeKind::Bounds);
  if (!bounds) {
    bounds = arena_.make(NodeKind::Bounds);
    impl_trait.push(bounds);
  }
  // Taken before the insert, which makes the list non-empty: `impl A` becomes `impl 'quorvel + A`,
  // while an empty list gets no `+`.
  bool had_bounds = !bounds->elems.empty();
  insert_elem(*bounds, 0, Elem::of(make_lifetime(arena_, "quorvel", s)));
  if (had_bounds) insert_elem(*bounds, 1, Elem::of(Tok::punct('+', false, s)));
}

void AddLifetimeToImplTrait::visit(Node& n) {
  if (is_expr_kind(n.kind)) return;  // array lengths, const arguments
  switch (n.kind) {
    case NodeKind::TypeImplTrait:
      add_bound(n);
      walk(n);
      return;
    case NodeKind::TypeRef:
    case NodeKind::TypePtr: {
      size_t elem = last_node(n);
      // The walk that follows enters the new parentheses and adds the bound there, so `&impl A`
      // ends as `&(impl 'quorvel + A)`.
      if (elem != kNone) parenthesize_impl_trait(arena_, *n.elems[elem].node, n.elems[0].tok.span);
      walk(n);
      return;
    }
    case NodeKind::TypeFnPtr: {
      Node* ret = child(n, NodeKind::RetType);
      if (ret) {
        size_t ty = last_node(*ret);
        if (ty != kNone) parenthesize_impl_trait(arena_, *ret->elems[ty].node, ret->elems[0].tok.span);
      }
      walk(n);
      return;
    }
    default:
      walk(n);
  }
}

}  // namespace quorvel
