#include "syntax/views_type.h"

namespace quorvel {

void Type::parenthesize(Arena& arena, Span span) const {
  Node* inner = arena.make(n_->kind);
  inner->elems = std::move(n_->elems);
  n_->kind = NodeKind::TypeParen;
  n_->elems.clear();
  n_->push(Tok::open(Delim::Paren, span));
  n_->push(inner);
  n_->push(Tok::close(Delim::Paren, span));
}

void TypeRef::set_lifetime(Lifetime lifetime) const { set_lifetime_after_amp(*n_, lifetime.node()); }

Bounds TypeImplTrait::ensure_bounds(Arena& arena) const {
  if (Node* b = child<NodeKind::Bounds>()) return Bounds(b);
  Bounds made = Bounds::make(arena);
  n_->push(made.node());
  return made;
}

void TypeImplTrait::become_infer() const {
  const Span s = n_->elems.empty() ? span::call_site() : n_->elems[0].tok.span;
  n_->kind = NodeKind::TypeInfer;
  n_->elems.clear();
  n_->push(Tok::ident("_", s));
}

}  // namespace quorvel
