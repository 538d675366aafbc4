#include "expand/grouping.h"

#include <string_view>

#include "syntax/groups.h"
#include "syntax/list.h"
#include "syntax/views_expr.h"
#include "syntax/views_type.h"
#include "syntax/visitor.h"

namespace quorvel {

namespace {

// Expressions that stay one operand wherever they stand: nothing at their
// edges can attach to what surrounds them.
bool is_tight_expr(NodeKind kind) {
  switch (kind) {
    case NodeKind::ExprLit:
    case NodeKind::ExprPath:
    case NodeKind::ExprParen:
    case NodeKind::ExprTuple:
    case NodeKind::ExprArray:
    case NodeKind::ExprRepeat:
    case NodeKind::ExprStruct:
    case NodeKind::ExprCall:
    case NodeKind::ExprMethodCall:
    case NodeKind::ExprField:
    case NodeKind::ExprIndex:
    case NodeKind::ExprTry:
    case NodeKind::ExprAwait:
    case NodeKind::ExprMacro:
    case NodeKind::ExprInfer:
      return true;
    default:
      return false;
  }
}

// The expression children of `n` (its attributes and types left out).
List<Node*> expr_children(Node& n) {
  List<Node*> out;
  for (Node& c : children(n)) {
    if (category_through(c) == KindCategory::Expr) out.push_back(&c);
  }
  return out;
}

// Expressions whose every operand stands outside delimiters of its own, and
// those where only the first (the base, callee or cast operand) does.
bool all_operands_bare(NodeKind kind) {
  return kind == NodeKind::ExprBinary || kind == NodeKind::ExprAssign ||
         kind == NodeKind::ExprRange || kind == NodeKind::ExprUnary || kind == NodeKind::ExprRef;
}
bool first_operand_bare(NodeKind kind) {
  return kind == NodeKind::ExprCast || kind == NodeKind::ExprTry || kind == NodeKind::ExprAwait ||
         kind == NodeKind::ExprField || kind == NodeKind::ExprMethodCall ||
         kind == NodeKind::ExprIndex || kind == NodeKind::ExprCall;
}

// A struct literal that a condition or a scrutinee would take for the start
// of its block: one not enclosed in delimiters (`x == S { a: 1 }`).
// Recursive along the bare operands; bounded by the tree's depth.
bool exposes_struct_literal(Node& written) {
  Node& e = *ungroup(&written);
  if (e.kind == NodeKind::ExprStruct) return true;
  List<Node*> operands = expr_children(e);
  if (operands.empty()) return false;
  if (first_operand_bare(e.kind)) return exposes_struct_literal(*operands[0]);
  if (!all_operands_bare(e.kind)) return false;
  for (Node* op : operands) {
    if (exposes_struct_literal(*op)) return true;
  }
  return false;
}

// `+=`, `<<=` and the like: an operator ending in `=` that is not a
// comparison. Its right-hand side takes any expression.
bool is_compound_assignment(ExprBinary binary) {
  const BinaryOp chars = binary.op();
  const std::string_view op = chars.view();
  if (op.size() < 2 || op.back() != '=') return false;
  return op != "==" && op != "!=" && op != "<=" && op != ">=";
}

// `&&` or `||`, which a `let` in a condition would take for a chain.
bool is_lazy_boolean(Expr expr) {
  const ExprBinary binary = expr.as<ExprBinary>();
  if (!binary) return false;
  const BinaryOp chars = binary.op();
  const std::string_view op = chars.view();
  return op == "&&" || op == "||";
}

// Whether the forwarded expression `group`, the `index`-th expression child of
// `parent`, would bind differently once its markers are read through.
bool expr_group_needs_parens(Node& parent, size_t index, Node& group) {
  const NodeKind inner = kind_through(group);
  switch (parent.kind) {
    case NodeKind::ExprBinary:
      return !is_tight_expr(inner) && !(index > 0 && is_compound_assignment(ExprBinary(&parent)));
    case NodeKind::ExprRange:
    case NodeKind::ExprUnary:
    case NodeKind::ExprRef:
      return !is_tight_expr(inner);
    case NodeKind::ExprCast:
    case NodeKind::ExprTry:
    case NodeKind::ExprAwait:
    case NodeKind::ExprField:
    case NodeKind::ExprMethodCall:
    case NodeKind::ExprIndex:
    case NodeKind::ExprCall:
      return index == 0 && !is_tight_expr(inner);
    case NodeKind::ExprLet:  // `let P = $e` in a condition: `&&` would chain
      return is_lazy_boolean(Expr(&group)) || exposes_struct_literal(group);
    case NodeKind::ExprIf:
    case NodeKind::ExprWhile:
    case NodeKind::ExprMatch:
    case NodeKind::ExprFor:  // the condition, scrutinee or iterator
      return index == 0 && exposes_struct_literal(group);
    default:
      return false;
  }
}

// A type with a bound list of more than one bound (`dyn A + B`), seen
// through its groups.
bool has_bound_list(Type ty) {
  if (const TypeTraitObject object = ty.as<TypeTraitObject>()) {
    return object.bounds() && object.bounds().has_plus();
  }
  if (const TypeImplTrait impl = ty.as<TypeImplTrait>()) {
    return impl.bounds() && impl.bounds().has_plus();
  }
  return false;
}

// Where a type admits no bound list: after `&` and `*const`/`*mut`. (The
// return types of function pointers and `Fn(..)` bounds are the third
// place, see `fix_return_type`.)
bool type_group_needs_parens(const Node& parent, Node& group) {
  const bool bare_type_only = parent.kind == NodeKind::TypeRef || parent.kind == NodeKind::TypePtr;
  return bare_type_only && has_bound_list(Type(&group));
}

// `&$p`, `box $p`, `x @ $p` and closure parameters take a pattern without
// a top-level `|` or range.
bool pat_group_needs_parens(const Node& parent, const Node& group) {
  const NodeKind inner = kind_through(group);
  const bool loose = inner == NodeKind::PatOr || inner == NodeKind::PatRange;
  const bool tight_place = parent.kind == NodeKind::PatRef || parent.kind == NodeKind::PatBox ||
                           parent.kind == NodeKind::PatIdent ||
                           parent.kind == NodeKind::ClosureParam;
  return loose && tight_place;
}

class KeepForwardedGrouping : public VisitorMut {
 public:
  explicit KeepForwardedGrouping(Arena& arena) : arena_(arena) {}

  void visit(Node& n) override {
    size_t expr_index = 0;
    for (Node& c : children(n)) {
      const bool is_expr = category_through(c) == KindCategory::Expr;
      if (needs_parens(n, c, expr_index)) group_to_parens(arena_, c);
      if (c.kind == NodeKind::RetType && is_fn_type(n.kind)) fix_return_type(RetType(&c));
      if (is_expr) ++expr_index;
    }
    walk(n);
  }

 private:
  static bool is_fn_type(NodeKind kind) {
    return kind == NodeKind::TypeFnPtr || kind == NodeKind::ParenArgs;
  }
  // `fn() -> $t` and `Fn() -> $t` take a type without a bound list (a
  // method's own return type takes any).
  void fix_return_type(RetType ret) {
    const Type ty = ret.type();
    const bool grouped = ty && ty.node()->kind == NodeKind::Forwarded;
    if (grouped && has_bound_list(ty)) group_to_parens(arena_, *ty.node());
  }

  bool needs_parens(Node& parent, Node& c, size_t expr_index) const {
    if (c.kind != NodeKind::Forwarded) return false;
    switch (category_through(c)) {
      case KindCategory::Expr:
        return expr_group_needs_parens(parent, expr_index, c);
      case KindCategory::Type:
        return type_group_needs_parens(parent, c);
      case KindCategory::Pat:
        return pat_group_needs_parens(parent, c);
      default:
        return false;
    }
  }

  Arena& arena_;
};

}  // namespace

void keep_forwarded_grouping(Arena& arena, Node& item) {
  KeepForwardedGrouping v(arena);
  v.visit(item);
}

}  // namespace quorvel
