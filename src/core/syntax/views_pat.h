// Views of patterns.
#pragma once

#include "syntax/views_path.h"

namespace quorvel {

// Any pattern, as written (a forwarded `$p:pat` with its groups).
class Pat : public CategoryView<KindCategory::Pat> {
 public:
  using CategoryView::CategoryView;
  // The first token of what the pattern stands for, or nullptr.
  const Tok* first_token() const { return quorvel::first_token(*ungroup(n_)); }
};

// `ref mut x @ Some(_)`
class PatIdent : public KindView<NodeKind::PatIdent> {
 public:
  using KindView::KindView;
  // `mut name` when `mut_kw` is set, else `name`; both tokens must outlive
  // the tree.
  static PatIdent make(Arena& arena, const Tok* mut_kw, const Tok* name);
  const Tok* ref_token() const { return own_keyword_before_name("ref"); }
  const Tok* mut_token() const { return own_keyword_before_name("mut"); }
  // The bound name, or nullptr.
  const Tok* name() const;
  // Drops `ref` and `mut` (an `@` subpattern stays).
  void remove_binding_modes() const;

 private:
  const Tok* own_keyword_before_name(std::string_view word) const;
};

// `Point { x, y: height, .. }`
class PatStruct : public KindView<NodeKind::PatStruct> {
 public:
  using KindView::KindView;
  // Whether it names a field.
  bool has_fields() const { return child<NodeKind::PatField>() != nullptr; }
  // Whether it ends with `..`, leaving the fields it does not name alone.
  bool has_rest() const { return own_punct(*n_, '.') != nullptr; }
};

// `None`, `E::A`
class PatPath : public KindView<NodeKind::PatPath> {
 public:
  using KindView::KindView;
  Path path() const { return Path(child<NodeKind::Path>()); }
};

}  // namespace quorvel
