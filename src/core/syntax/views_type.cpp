/*
 * Edits type nodes and where clauses in the tree. A type is rewritten inside its own node, so
 * whatever points at that node sees the new form, while added nodes and tokens come from the arena
 * passed in.
 */
#include "syntax/views_type.h"

namespace quorvel {

void Type::parenthesize(Arena& arena, Span span) const {
  // The old kind and elements go to a new inner node and `n_` itself becomes the TypeParen, so
  // this copy must precede the overwriting below.
  Node* inner = arena.make(n_->kind);
  arena.assign(*inner, n_->elems().begin(), n_->elems().end());
  n_->kind = NodeKind::TypeParen;
  const Tok parens[2] = {Tok::open(Delim::Paren, span), Tok::close(Delim::Paren, span)};
  const Tok* stored = arena.tokens(parens, 2);
  const Elem elems[3] = {Elem::of(stored), Elem::of(inner), Elem::of(stored + 1)};
  arena.assign(*n_, elems, elems + 3);
}

void TypeRef::set_lifetime(Arena& arena, Lifetime lifetime) const {
  set_lifetime_after_amp(arena, *n_, lifetime.node());
}

Bounds TypeImplTrait::ensure_bounds(Arena& arena) const {
  if (Node* b = child<NodeKind::Bounds>()) return Bounds(b);
  Bounds made = Bounds::make(arena);
  arena.push(*n_, made.node());
  return made;
}

void TypeImplTrait::become_infer(Arena& arena) const {
  // Read before `clear()` drops the first element.
  const Span s = n_->empty() ? span::call_site() : n_->elems()[0].tok().span;
  n_->kind = NodeKind::TypeInfer;
  n_->clear();
  arena.push_copy(*n_, Tok::ident("_", s));
}

// ---- Where clauses ---------------------------------------------------------------------

WhereClause WhereClause::make(Arena& arena, const Tok& where_kw) {
  Node* w = arena.make(NodeKind::WhereClause);
  arena.push_copy(*w, where_kw);
  return WhereClause(w);
}

void WhereClause::push(Arena& arena, WherePredicate pred, Span comma) const {
  // Looked up before the push, so the new predicate does not count itself.
  const bool has_preds = find_node(*n_, NodeKind::WherePred) != kNone;
  push_separated(arena, *n_, n_->size(), Elem::of(pred.node()), ',', comma, has_preds);
}

}  // namespace quorvel
