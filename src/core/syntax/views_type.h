// Views of types, return types and where clauses (which bound types).
#pragma once

#include "syntax/views_generics.h"

namespace quorvel {

// Any type, as written (a forwarded `$t:ty` with its groups).
class Type : public CategoryView<KindCategory::Type> {
 public:
  using CategoryView::CategoryView;
  // Wraps the type as written (a forwarded one with its group) in
  // parentheses carrying `span`, in place.
  void parenthesize(Arena& arena, Span span) const;
};

// `-> T`
class RetType : public KindView<NodeKind::RetType> {
 public:
  using KindView::KindView;
  // The `-` and the `>` of the arrow.
  const Tok& arrow_minus() const { return n_->elems()[0].tok(); }
  const Tok& arrow_greater() const { return n_->elems()[1].tok(); }
  Span arrow_span() const { return n_->elems()[0].tok().span; }
  Type type() const { return Type(last_child_in(*n_, KindCategory::Type)); }
};

// `T: Clone`, `for<'a> F: Fn(&'a u8)`, `'a: 'b`
class WherePredicate : public KindView<NodeKind::WherePred> {
 public:
  using KindView::KindView;
  // What is bounded: a type, or (a null type) a lifetime.
  Type bounded_type() const { return Type(last_child_in(*n_, KindCategory::Type)); }
  Lifetime lifetime() const { return Lifetime(child<NodeKind::Lifetime>()); }
  Bounds bounds() const { return Bounds(child<NodeKind::Bounds>()); }
};

// `where T: Clone, 'a: 'b`
class WhereClause : public KindView<NodeKind::WhereClause> {
 public:
  using KindView::KindView;
  // `where` alone, the keyword `where_kw`.
  static WhereClause make(Arena& arena, const Tok& where_kw);
  ChildViews<WherePredicate> predicates() const { return children_of<WherePredicate>(); }
  // Appends a predicate, after a `,` at `comma` when the clause has
  // predicates and does not end in one.
  void push(Arena& arena, WherePredicate pred, Span comma) const;
};

// `Vec<u8>`
class TypePath : public KindView<NodeKind::TypePath> {
 public:
  using KindView::KindView;
  Path path() const { return Path(child<NodeKind::Path>()); }
};

// `&'a mut T`
class TypeRef : public KindView<NodeKind::TypeRef> {
 public:
  using KindView::KindView;
  const Tok& amp() const { return n_->elems()[0].tok(); }
  Lifetime lifetime() const { return Lifetime(child<NodeKind::Lifetime>()); }
  // Puts `lifetime` after the `&`, in place of the one written there.
  void set_lifetime(Arena& arena, Lifetime lifetime) const;
  const Tok* mut_token() const { return own_keyword(*n_, "mut"); }
  Type elem() const { return Type(last_child_in(*n_, KindCategory::Type)); }
};

// `*const T`, `*mut T`
class TypePtr : public KindView<NodeKind::TypePtr> {
 public:
  using KindView::KindView;
  const Tok& star() const { return n_->elems()[0].tok(); }
  Type elem() const { return Type(last_child_in(*n_, KindCategory::Type)); }
};

// `impl Clone + 'a`
class TypeImplTrait : public KindView<NodeKind::TypeImplTrait> {
 public:
  using KindView::KindView;
  const Tok* impl_token() const { return own_keyword(*n_, "impl"); }
  Bounds bounds() const { return Bounds(child<NodeKind::Bounds>()); }
  // The bounds, created empty on first use.
  Bounds ensure_bounds(Arena& arena) const;
  // Becomes `_` (TypeInfer) at the span of its `impl`.
  void become_infer(Arena& arena) const;
};

// `dyn Tr + Send`, `Tr + Send`
class TypeTraitObject : public KindView<NodeKind::TypeTraitObject> {
 public:
  using KindView::KindView;
  Bounds bounds() const { return Bounds(child<NodeKind::Bounds>()); }
};

// `fn(u8) -> u8`
class TypeFnPtr : public KindView<NodeKind::TypeFnPtr> {
 public:
  using KindView::KindView;
  RetType ret_type() const { return RetType(child<NodeKind::RetType>()); }
};

// `Fn(u8) -> u8` in a path segment
class ParenArgs : public KindView<NodeKind::ParenArgs> {
 public:
  using KindView::KindView;
  RetType ret_type() const { return RetType(child<NodeKind::RetType>()); }
};

}  // namespace quorvel
