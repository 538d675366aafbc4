#include "expand/grouping.h"

#include <string>
#include <vector>

#include "syntax/groups.h"
#include "syntax/visitor.h"

namespace quorvel {

bool has_invisible_group(const TokenStream& toks) {
  for (const Tok& t : toks) {
    if (t.kind == TokKind::Open && t.delim == Delim::None) return true;
  }
  return false;
}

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
std::vector<Node*> expr_children(const Node& n) {
  std::vector<Node*> out;
  for (const Elem& e : n.elems) {
    if (e.is_node() && is_expr_kind(e.node->kind)) out.push_back(e.node);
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
bool exposes_struct_literal(const Node& written) {
  const Node& e = *ungroup(&written);
  if (e.kind == NodeKind::ExprStruct) return true;
  std::vector<Node*> operands = expr_children(e);
  if (operands.empty()) return false;
  if (first_operand_bare(e.kind)) return exposes_struct_literal(*operands[0]);
  if (!all_operands_bare(e.kind)) return false;
  for (const Node* op : operands) {
    if (exposes_struct_literal(*op)) return true;
  }
  return false;
}

// The operator of an ExprBinary, its characters between the operands.
std::string binary_operator(const Node& binary) {
  std::string op;
  bool seen_operand = false;
  for (const Elem& e : binary.elems) {
    if (e.is_node()) {
      if (!op.empty()) break;  // the operator ends at the second operand
      seen_operand = seen_operand || is_expr_kind(e.node->kind);
    } else if (seen_operand && e.tok.kind == TokKind::Punct) {
      op += e.tok.ch;
    }
  }
  return op;
}

// `+=`, `<<=` and the like: an operator ending in `=` that is not a
// comparison. Its right-hand side takes any expression.
bool is_compound_assignment(const Node& binary) {
  const std::string op = binary_operator(binary);
  if (op.size() < 2 || op.back() != '=') return false;
  return op != "==" && op != "!=" && op != "<=" && op != ">=";
}

// `&&` or `||`, which a `let` in a condition would take for a chain.
bool is_lazy_boolean(const Node& expr) {
  if (expr.kind != NodeKind::ExprBinary) return false;
  const std::string op = binary_operator(expr);
  return op == "&&" || op == "||";
}

// Whether the expression group `group`, the `index`-th expression child of
// `parent`, would bind differently once its markers are read through.
bool expr_group_needs_parens(const Node& parent, size_t index, const Node& group) {
  const NodeKind inner = kind_through(group);
  switch (parent.kind) {
    case NodeKind::ExprBinary:
      return !is_tight_expr(inner) && !(index > 0 && is_compound_assignment(parent));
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
      return is_lazy_boolean(*ungroup(&group)) || exposes_struct_literal(group);
    case NodeKind::ExprIf:
    case NodeKind::ExprWhile:
    case NodeKind::ExprMatch:
    case NodeKind::ExprFor:  // the condition, scrutinee or iterator
      return index == 0 && exposes_struct_literal(group);
    default:
      return false;
  }
}

// A type with a bound list of more than one bound (`dyn A + B`).
bool has_bound_list(const Node& ty) {
  if (ty.kind != NodeKind::TypeTraitObject && ty.kind != NodeKind::TypeImplTrait) return false;
  for (const Elem& e : ty.elems) {
    if (!e.is_node() || e.node->kind != NodeKind::Bounds) continue;
    for (const Elem& b : e.node->elems) {
      if (b.is_tok() && b.tok.is_punct('+')) return true;
    }
  }
  return false;
}

// Where a type admits no bound list: after `&` and `*const`/`*mut`. (The
// return types of function pointers and `Fn(..)` bounds are the third
// place, see `fix_return_type`.)
bool type_group_needs_parens(const Node& parent, const Node& group) {
  const bool bare_type_only = parent.kind == NodeKind::TypeRef || parent.kind == NodeKind::TypePtr;
  return bare_type_only && has_bound_list(*ungroup(&group));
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

// The group's markers become parentheses with the same spans: TypeGroup,
// PatGroup and ExprGroup have the shape of TypeParen, PatParen, ExprParen.
void to_parens(Node& group) {
  switch (group.kind) {
    case NodeKind::TypeGroup:
      group.kind = NodeKind::TypeParen;
      break;
    case NodeKind::PatGroup:
      group.kind = NodeKind::PatParen;
      break;
    default:
      group.kind = NodeKind::ExprParen;
      break;
  }
  for (Elem& e : group.elems) {
    if (is_invisible_marker(e)) e.tok.delim = Delim::Paren;
  }
}

class KeepForwardedGrouping : public VisitorMut {
 public:
  void visit(Node& n) override {
    size_t expr_index = 0;
    for (Elem& e : n.elems) {
      if (!e.is_node()) continue;
      Node& c = *e.node;
      const bool is_expr = is_expr_kind(c.kind);
      if (needs_parens(n, c, expr_index)) to_parens(c);
      if (c.kind == NodeKind::RetType && is_fn_type(n.kind)) fix_return_type(c);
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
  static void fix_return_type(Node& ret) {
    for (Elem& e : ret.elems) {
      if (e.is_node() && e.node->kind == NodeKind::TypeGroup && has_bound_list(*ungroup(e.node))) {
        to_parens(*e.node);
      }
    }
  }

  bool needs_parens(const Node& parent, const Node& c, size_t expr_index) const {
    switch (c.kind) {
      case NodeKind::ExprGroup:
        return expr_group_needs_parens(parent, expr_index, c);
      case NodeKind::TypeGroup:
        return type_group_needs_parens(parent, c);
      case NodeKind::PatGroup:
        return pat_group_needs_parens(parent, c);
      default:
        return false;
    }
  }
};

}  // namespace

void keep_forwarded_grouping(Node& item) {
  KeepForwardedGrouping v;
  v.visit(item);
}

}  // namespace quorvel
