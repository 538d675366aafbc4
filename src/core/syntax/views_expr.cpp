#include "syntax/views_expr.h"

#include "syntax/groups.h"

namespace quorvel {

BinaryOp ExprBinary::op() const {
  BinaryOp op;
  bool seen_operand = false;
  for (const Elem& e : n_->elems()) {
    if (e.is_node()) {
      if (!op.empty()) break;  // the operator ends at the second operand
      seen_operand = seen_operand || category_through(*e.node()) == KindCategory::Expr;
    } else if (seen_operand && e.tok().kind == TokKind::Punct) {
      op.push_back(e.tok().ch);
    }
  }
  return op;
}

}  // namespace quorvel
