// Views of expressions.
#pragma once

#include <string>

#include "syntax/views_path.h"

namespace quorvel {

// Any expression, as written. Its kind and its casts see through the
// invisible groups of a forwarded `$e:expr`.
class Expr : public View {
 public:
  static bool accepts(const Node& n) { return is_expr_kind(n.kind); }
  using View::View;
  NodeKind kind() const { return kind_through(*n_); }
  template <class V>
  V as() const {
    return view_through<V>(n_);
  }
};

// `a::b`
class ExprPath : public KindView<NodeKind::ExprPath> {
 public:
  using KindView::KindView;
  Path path() const { return Path(child<NodeKind::Path>()); }
};

// `a + b`, `a << b`, `a += b`, `a == b`, `a && b`
class ExprBinary : public KindView<NodeKind::ExprBinary> {
 public:
  using KindView::KindView;
  // The operator's characters ("+", "<<=", "&&").
  std::string op() const;
};

}  // namespace quorvel
