// Views of paths: `a::b`, `::a`, `<T as Tr>::A`, `Vec<T>`, `Fn(u8) -> u8`.
#pragma once

#include <string_view>

#include "syntax/list.h"
#include "syntax/view.h"

namespace quorvel {

// `<T, 'a, 3, Item = u8>`, `::<T>`
class GenericArgs : public KindView<NodeKind::GenericArgs> {
 public:
  using KindView::KindView;
  // The arguments: types, lifetimes, const expressions, associated items.
  ChildNodes args() const { return children(*n_); }
};

// `Vec<T>`, `self`, `Fn(u8) -> u8`
class PathSegment : public KindView<NodeKind::PathSegment> {
 public:
  using KindView::KindView;
  // The segment's name (`self`, `Self`, `super`, `crate` included), or
  // nullptr for a malformed segment.
  const Tok* ident() const {
    const Elem* first = n_->elems().begin();
    return first != n_->elems().end() && first->is_tok() && first->tok().kind == TokKind::Ident
               ? &first->tok()
               : nullptr;
  }
  bool has_args() const {
    return child<NodeKind::GenericArgs>() != nullptr || child<NodeKind::ParenArgs>() != nullptr;
  }
  GenericArgs generic_args() const { return GenericArgs(child<NodeKind::GenericArgs>()); }
  // Puts `name` in place of the segment's name (which it must have); `name`
  // must outlive the tree.
  void set_ident(const Tok* name) const { n_->set(0, Elem::of(name)); }
};

class Path : public KindView<NodeKind::Path> {
 public:
  using KindView::KindView;
  // The segments in order, those of a forwarded start (`⟦a::b⟧::c`)
  // included.
  List<PathSegment> segments() const;
  // Whether the path is exactly the one plain identifier `word` (no leading
  // `::`, one segment, no arguments), also when forwarded whole.
  bool is_ident(std::string_view word) const { return path_is_ident(*n_, word); }
  // `::` before the first segment, a forwarded start's (`⟦::a⟧::b`) included.
  bool has_leading_colons() const;
  // A qualified self type (`<T as Tr>::A`), a forwarded start's included.
  bool has_qself() const;
};

}  // namespace quorvel
