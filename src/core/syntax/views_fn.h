// Views of function signatures, their parameters, and blocks.
#pragma once

#include "syntax/views_pat.h"
#include "syntax/views_tokens.h"
#include "syntax/views_type.h"

namespace quorvel {

// `self`, `mut self`, `&'a mut self`, `self: Box<Self>`
class Receiver : public KindView<NodeKind::Receiver> {
 public:
  using KindView::KindView;
  const Tok* amp() const { return own_punct(*n_, '&'); }
  Lifetime lifetime() const { return Lifetime(child<NodeKind::Lifetime>()); }
  // Puts `lifetime` after the `&` (which the receiver must have), in place
  // of the one written there.
  void set_lifetime(Arena& arena, Lifetime lifetime) const;
  const Tok* mut_token() const { return own_keyword(*n_, "mut"); }
  void remove_mut() const;
  const Tok* self_token() const { return own_keyword(*n_, "self"); }
  // The type after `self:`.
  Type type() const { return Type(last_child_in(*n_, KindCategory::Type)); }
};

// `x: u8`, `(a, b): (u8, u8)`, or a type alone (edition 2015 traits)
class Param : public KindView<NodeKind::Param> {
 public:
  using KindView::KindView;
  ChildViews<Attribute> attrs() const { return children_of<Attribute>(); }
  // The pattern; a null view for a parameter written as a type alone.
  Pat pat() const;
  void set_pat(Pat pat) const;
  Type type() const;
};

// `(&self, x: u8, ...)`
class ParamList : public KindView<NodeKind::ParamList> {
 public:
  using KindView::KindView;
  const Tok& open() const { return n_->elems()[0].tok(); }
  // Receiver, Param and Variadic nodes, in order.
  ChildNodes params() const { return children(*n_); }
};

// `async fn f<T>(&self, x: T) -> u8 where T: A`
class Signature : public KindView<NodeKind::Signature> {
 public:
  using KindView::KindView;
  // The `async` qualifier (before `fn`: edition 2015 code may name a method
  // `async`), or nullptr.
  const Tok* async_token() const;
  void remove_async() const;
  const Tok* fn_token() const { return own_keyword(*n_, "fn"); }
  void set_fn_span(Arena& arena, Span span) const;
  // The method's name, or nullptr.
  const Tok* name() const;
  Generics generics() const { return Generics(child<NodeKind::Generics>()); }
  // Places `generics` after the name.
  void set_generics(Arena& arena, Generics generics) const;
  ParamList param_list() const { return ParamList(child<NodeKind::ParamList>()); }
  // The parameters (see ParamList::params); none without a list.
  ChildNodes params() const {
    const ParamList list = param_list();
    return list ? list.params() : ChildNodes();
  }
  RetType ret_type() const { return RetType(child<NodeKind::RetType>()); }
  // Replaces the return type by `ret`, or places it after the parameters.
  void set_ret_type(Arena& arena, Node* ret) const;
  WhereClause where_clause() const { return WhereClause(child<NodeKind::WhereClause>()); }
  // Places `where` after the return type or the parameters.
  void set_where_clause(Arena& arena, WhereClause where) const;
};

// `{ #![inner] stmts }`, or a forwarded `$b:block` as written (the
// Forwarded nodes around the Block), read through its groups
class Block : public KindView<NodeKind::Block> {
 public:
  static bool accepts(const Node& n) { return is_kind_through(n, kKind); }
  using KindView::KindView;
  // The braces, seen through a forwarded block's groups; nullptr for a block
  // without them.
  const Tok* open_brace() const;
  const Tok* close_brace() const;
  // Appends the tokens of the statements (the inner attributes left out).
  void print_statements(TokRefs& out) const;
  // A block holding these braces and statements (the same nodes), without
  // the inner attributes; in copies of a forwarded block's groups.
  Block copy_without_inner_attrs(Arena& arena) const;
  // The block keeps its braces (not a forwarded block's groups: the node
  // becomes the Block itself) and its inner attributes, and holds `with` in
  // place of its statements.
  void replace_statements(Arena& arena, Node* with) const;
};

}  // namespace quorvel
