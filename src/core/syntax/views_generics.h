// Views of lifetimes, bounds and generic parameters.
#pragma once

#include <string_view>

#include "syntax/views_path.h"

namespace quorvel {

// `'a`, or a forwarded `$l` as written (the Forwarded nodes around the
// Lifetime), read through its groups.
class Lifetime : public KindView<NodeKind::Lifetime> {
 public:
  static bool accepts(const Node& n) { return is_kind_through(n, kKind); }
  using KindView::KindView;
  // `'name`, both tokens at `span` (`name` must outlive the tree).
  static Lifetime make(Arena& arena, std::string_view name, Span span);
  // The apostrophe and the name, or nullptr for a malformed lifetime.
  const Tok* quote() const { return lifetime_quote(*n_); }
  const Tok* ident() const { return lifetime_ident(*n_); }
  // The name without the apostrophe ("a" for `'a`), empty if malformed.
  std::string_view name() const {
    const Tok* id = ident();
    return id ? id->text() : std::string_view();
  }
  // From the apostrophe to the name; the call site if malformed.
  Span span() const {
    const Tok* q = quote();
    const Tok* id = ident();
    return q && id ? span::join(q->span, id->span) : span::call_site();
  }
  // `'_`
  bool is_anonymous() const {
    const Tok* q = quote();
    const Tok* id = ident();
    return q && id && id->text() == "_" && !id->raw;
  }
  // Becomes `'name`, both tokens at `span` (a forwarded lifetime's groups
  // go: the node becomes the Lifetime itself).
  void set(Arena& arena, std::string_view name, Span span) const;
};

// `Clone + 'a + ?Sized`
class TraitBound;
class Bounds : public KindView<NodeKind::Bounds> {
 public:
  using KindView::KindView;
  static Bounds make(Arena& arena);
  bool empty() const { return n_->empty(); }
  // Whether a `+` stands in the list (`A + B`, also a trailing `A +`).
  bool has_plus() const { return find_punct(*n_, '+') != kNone; }
  ChildViews<TraitBound> trait_bounds() const;
  // Puts `bound` first, with a `+` at `plus` before the old first bound.
  void push_front(Arena& arena, Node* bound, Span plus) const;
  // Puts `bound` last, after a `+` at `plus` unless the list is empty or
  // ends in one.
  void push_back(Arena& arena, Node* bound, Span plus) const;
};

// `?Sized`, `for<'a> Fn(&'a u8)`, `(Send)`
class TraitBound : public KindView<NodeKind::TraitBound> {
 public:
  using KindView::KindView;
  // The bound's path, through the parentheses of `(Bound)`.
  Path path() const;
};

inline ChildViews<TraitBound> Bounds::trait_bounds() const { return children_of<TraitBound>(); }

// A lifetime, type or const parameter: `'a: 'b`, `T: Clone = u8`,
// `const N: usize`.
class GenericParam : public View {
 public:
  static bool accepts(const Node& n) {
    return n.kind == NodeKind::LifetimeParam || n.kind == NodeKind::TypeParam ||
           n.kind == NodeKind::ConstParam;
  }
  using View::View;
  // `'a` alone, as a lifetime parameter.
  static GenericParam make_lifetime(Arena& arena, Lifetime lifetime);

  bool is_lifetime() const { return n_->kind == NodeKind::LifetimeParam; }
  bool is_type() const { return n_->kind == NodeKind::TypeParam; }
  bool has_attrs() const { return attrs_end(*n_) > 0; }
  // A type or const parameter's name, or nullptr.
  const Tok* ident() const;
  // A lifetime parameter's lifetime (a null view for the others).
  Lifetime lifetime() const {
    return is_lifetime() ? Lifetime(quorvel::child(*n_, NodeKind::Lifetime)) : Lifetime();
  }
  // The `:` before the bounds, or nullptr.
  const Tok* colon() const;
  Bounds bounds() const { return Bounds(quorvel::child(*n_, NodeKind::Bounds)); }
  // Drops the `:` and the bounds.
  void remove_bounds() const;
  // The bounds, created empty (after a new `:` at `colon_span` when there is
  // none) on first use. For lifetime and type parameters.
  Bounds ensure_bounds(Arena& arena, Span colon_span) const;
};

// `<'a, T: Clone, const N: usize>`
class Generics : public KindView<NodeKind::Generics> {
 public:
  using KindView::KindView;
  static Generics make(Arena& arena);
  ChildViews<GenericParam> params() const { return ChildViews<GenericParam>(n_); }
  // The `<` and `>`: nullptr when an edit has yet to supply them.
  const Tok* open() const;
  const Tok* close() const;
  void set_open(Arena& arena, const Tok& lt) const;
  void set_close(Arena& arena, const Tok& gt) const;
  // Appends a parameter before the `>`, after a `,` at `comma` when the
  // list has parameters and does not end in one.
  void push_param(Arena& arena, GenericParam param, Span comma) const;
};

}  // namespace quorvel
