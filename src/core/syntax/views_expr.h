// Views of expressions.
#pragma once

#include <string>

#include "syntax/views_path.h"

namespace quorvel {

// Any expression, as written (a forwarded `$e:expr` with its groups).
using Expr = CategoryView<KindCategory::Expr>;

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
