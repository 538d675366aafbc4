// Views of items: functions (in traits and impls alike), traits, impls,
// type aliases and item macros, with what every item has: its outer
// attributes; and any item, forwarded whole or not.
#pragma once

#include <string_view>

#include "syntax/views_fn.h"

namespace quorvel {

// Appends an outer attribute to an item, after the existing ones.
void push_outer_attr(Arena& arena, Node& item, Node* attr);
// Replaces an item's outer attributes by the Attr nodes of `holder`, in
// order; the inner attributes of its body stay where they are.
void replace_outer_attrs(Arena& arena, Node& item, const Node& holder);

// The edits every item kind has.
template <NodeKind K>
class ItemView : public KindView<K> {
 public:
  using KindView<K>::KindView;
  void push_attr(Arena& arena, Node* attr) const { push_outer_attr(arena, *this->n_, attr); }
  void replace_outer_attrs(Arena& arena, const Node& holder) const {
    quorvel::replace_outer_attrs(arena, *this->n_, holder);
  }
};

// `fn f(&self) -> u8 { .. }`, `fn f(&self);`, in a trait or an impl
class ItemFn : public ItemView<NodeKind::ItemFn> {
 public:
  using ItemView::ItemView;
  // The outer attributes, in order.
  ChildViews<Attribute> attrs() const { return children_of<Attribute>(); }
  Signature sig() const { return Signature(child<NodeKind::Signature>()); }
  // The body; a null view for `fn f();`.
  Block body() const { return Block(child<NodeKind::Block>()); }
};

// Any item, as written: a forwarded one (`#[a] ⟦ fn f() {} ⟧`) is the
// Forwarded node around it, whose kind and casts see through the groups.
class AnyItem : public View {
 public:
  static bool accepts(const Node& n) { return category_through(n) == KindCategory::Item; }
  using View::View;
  NodeKind kind() const { return kind_through(*n_); }
  template <class V>
  V as() const {
    return view_through<V>(n_);
  }
  // Makes a forwarded item the item itself, in place (the attributes in
  // front of its groups before its own, the markers gone): code written
  // into the item must not end up inside a group that stood for the user's
  // fragment.
  void strip_forwarded_markers(Arena& arena) const { strip_item_markers(arena, *n_); }
};

// `trait T<X>: Send where X: A { items }`
class ItemTrait : public ItemView<NodeKind::ItemTrait> {
 public:
  using ItemView::ItemView;
  // The trait's name, or nullptr.
  const Tok* name() const {
    bool after_trait = false;
    for (const Tok& t : own_tokens(*n_)) {
      if (after_trait && t.is_ident()) return &t;
      if (t.is_ident("trait")) after_trait = true;
    }
    return nullptr;
  }
  Generics generics() const { return Generics(child<NodeKind::Generics>()); }
  WhereClause where_clause() const { return WhereClause(child<NodeKind::WhereClause>()); }
  Bounds supertraits() const { return Bounds(child<NodeKind::Bounds>()); }
  ChildViews<AnyItem> items() const { return ChildViews<AnyItem>(n_); }
};

// `trait A = B + C;`
class ItemTraitAlias : public ItemView<NodeKind::ItemTraitAlias> {
 public:
  using ItemView::ItemView;
  const Tok* eq_token() const { return own_punct(*n_, '='); }
};

// `impl<X> Tr for S<X> where X: A { items }`, `impl S { items }`
class ItemImpl : public ItemView<NodeKind::ItemImpl> {
 public:
  using ItemView::ItemView;
  Generics generics() const { return Generics(child<NodeKind::Generics>()); }
  // Whether the impl is of a trait (`impl Tr for S`).
  bool has_trait() const { return own_keyword(*n_, "for") != nullptr; }
  // The trait, as the type written before `for`; a null view for an
  // inherent impl.
  Type trait_type() const {
    if (!has_trait()) return Type();
    for (Node& c : children(*n_)) {
      if (category_through(c) == KindCategory::Type) return Type(&c);
    }
    return Type();
  }
  // The type the impl is for (`S<X>` in `impl<X> Tr for S<X>`).
  Type self_type() const { return Type(last_child_in(*n_, KindCategory::Type)); }
  WhereClause where_clause() const { return WhereClause(child<NodeKind::WhereClause>()); }
  ChildViews<AnyItem> items() const { return ChildViews<AnyItem>(n_); }
};

// `type A = B;`, `type Item: Clone;`
class ItemType : public ItemView<NodeKind::ItemType> {
 public:
  using ItemView::ItemView;
  const Tok* name() const;
  // The type after `=`; a null view without one.
  Type value() const;
};

// `macro_rules! m { .. }`, `m! { .. }`
class ItemMacro : public ItemView<NodeKind::ItemMacro> {
 public:
  using ItemView::ItemView;
  MacroCall call() const { return MacroCall(child<NodeKind::MacroCall>()); }
};

}  // namespace quorvel
