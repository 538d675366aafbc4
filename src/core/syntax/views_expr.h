// Views of expressions.
#pragma once

#include <cstddef>
#include <string_view>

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

// The characters of a binary operator, kept in place: the longest ones
// (`<<=`, `>>=`) have three.
class BinaryOp {
 public:
  // Characters past the third are not kept; the parser makes no such
  // operator.
  void push_back(char c) {
    if (size_ < sizeof chars_) chars_[size_++] = c;
  }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(chars_, size_); }

 private:
  char chars_[3] = {};
  size_t size_ = 0;
};

// `a + b`, `a << b`, `a += b`, `a == b`, `a && b`
class ExprBinary : public KindView<NodeKind::ExprBinary> {
 public:
  using KindView::KindView;
  // The operator's characters ("+", "<<=", "&&").
  BinaryOp op() const;
};

}  // namespace quorvel
