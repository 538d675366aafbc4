// Expressions: the entry points, binary operators, casts, ranges,
// assignment and prefix operators.
#include <string_view>

#include "syntax/parse_expr_internal.h"

namespace quorvel {
namespace expr {

namespace {

// A binary operator at the cursor.
struct BinOp {
  std::string_view text;  // its characters, or the keyword `as`
  int prec = 0;
  NodeKind kind = NodeKind::ExprBinary;
};

struct OpEntry {
  std::string_view text;
  int prec;
  NodeKind kind;
};

// Longest operators first, so `<<=` wins over `<<` and `<`.
constexpr OpEntry kOps[] = {
    {"<<=", kPrecAssign, NodeKind::ExprBinary}, {">>=", kPrecAssign, NodeKind::ExprBinary},
    {"..=", kPrecRange, NodeKind::ExprRange},   {"||", kPrecOr, NodeKind::ExprBinary},
    {"&&", kPrecAnd, NodeKind::ExprBinary},     {"==", kPrecCompare, NodeKind::ExprBinary},
    {"!=", kPrecCompare, NodeKind::ExprBinary}, {"<=", kPrecCompare, NodeKind::ExprBinary},
    {">=", kPrecCompare, NodeKind::ExprBinary}, {"<<", kPrecShift, NodeKind::ExprBinary},
    {">>", kPrecShift, NodeKind::ExprBinary},   {"+=", kPrecAssign, NodeKind::ExprBinary},
    {"-=", kPrecAssign, NodeKind::ExprBinary},  {"*=", kPrecAssign, NodeKind::ExprBinary},
    {"/=", kPrecAssign, NodeKind::ExprBinary},  {"%=", kPrecAssign, NodeKind::ExprBinary},
    {"^=", kPrecAssign, NodeKind::ExprBinary},  {"&=", kPrecAssign, NodeKind::ExprBinary},
    {"|=", kPrecAssign, NodeKind::ExprBinary},  {"..", kPrecRange, NodeKind::ExprRange},
    {"=", kPrecAssign, NodeKind::ExprAssign},   {"<", kPrecCompare, NodeKind::ExprBinary},
    {">", kPrecCompare, NodeKind::ExprBinary},  {"|", kPrecBitOr, NodeKind::ExprBinary},
    {"^", kPrecBitXor, NodeKind::ExprBinary},   {"&", kPrecBitAnd, NodeKind::ExprBinary},
    {"+", kPrecSum, NodeKind::ExprBinary},      {"-", kPrecSum, NodeKind::ExprBinary},
    {"*", kPrecProduct, NodeKind::ExprBinary},  {"/", kPrecProduct, NodeKind::ExprBinary},
    {"%", kPrecProduct, NodeKind::ExprBinary},
};

// The binary operator at the cursor, if any. `=>` (a match arm) and `...`
// (no longer an expression operator) are not operators here.
bool peek_binop(const Parser& p, BinOp& out) {
  if (p.peek_keyword("as")) {
    out = BinOp{"as", kPrecCast, NodeKind::ExprCast};
    return true;
  }
  const Tok* t = p.peek();
  if (!t || t->kind != TokKind::Punct) return false;
  if (p.peek_op("=>") || p.peek_op("...")) return false;
  for (const OpEntry& e : kOps) {
    if (e.text[0] == t->ch && p.peek_op(e.text)) {
      out = BinOp{e.text, e.prec, e.kind};
      return true;
    }
  }
  return false;
}

// A cast's right side: `x as u8`.
Node* finish_cast(Parser& p, Node* node) {
  p.bump(node);  // `as`
  Node* ty = p.parse_type_no_bounds();
  if (!ty) return nullptr;
  p.push(node, ty);
  return node;
}

// A range's optional end: `a..`, `a..b`, `a..=b`.
Node* finish_range(Parser& p, Node* node, std::string_view op, Restrictions r) {
  p.bump_op(node, op);
  bool needs_end = op == "..=";
  if (!needs_end && !can_begin_expr(p, r)) return node;
  Node* end = parse_assoc(p, kPrecOr, r);
  if (!end) return nullptr;
  p.push(node, end);
  return node;
}

// One binary operator and its right operand, `lhs` becoming the left child.
Node* finish_binary(Parser& p, Node* lhs, const BinOp& op, Restrictions r) {
  Node* node = p.make(op.kind);
  p.push(node, lhs);
  if (op.kind == NodeKind::ExprCast) return finish_cast(p, node);
  if (op.kind == NodeKind::ExprRange) return finish_range(p, node, op.text, r);
  p.bump_op(node, op.text);
  // Assignment is right associative: `a = b = c` is `a = (b = c)`.
  int rhs_prec = op.prec == kPrecAssign ? kPrecAssign : op.prec + 1;
  Node* rhs = parse_assoc(p, rhs_prec, r);
  if (!rhs) return nullptr;
  p.push(node, rhs);
  return node;
}

// Binary operators after a first operand, left-nesting left-associative
// ones: `a - b - c` is `(a - b) - c`.
Node* parse_binary_rest(Parser& p, Node* lhs, int min_prec, Restrictions r) {
  ChainDepth depth(p);
  int last_prec = lhs->kind == NodeKind::ExprRange ? kPrecRange : 0;
  BinOp op;
  while (peek_binop(p, op) && op.prec >= min_prec) {
    if (op.prec == kPrecCompare && last_prec == kPrecCompare) {
      return p.fail_here("comparison operators cannot be chained");
    }
    // `a..b..c` has no meaning; the second `..` is left to the caller.
    if (op.prec == kPrecRange && last_prec == kPrecRange) break;
    if (!depth.step()) return nullptr;
    lhs = finish_binary(p, lhs, op, r);
    if (!lhs) return nullptr;
    last_prec = op.prec;
  }
  return lhs;
}

// A prefix operator: `-x`, `!x`, `*x`.
Node* parse_unary_op(Parser& p, Restrictions r) {
  Node* node = p.make(NodeKind::ExprUnary);
  p.bump(node);
  Node* operand = parse_unary(p, without_stmt(r), nullptr);
  if (!operand) return nullptr;
  p.push(node, operand);
  return node;
}

// A borrow: `&x`, `&mut x`, `&raw const x`, `&raw mut x`. `&&x` is two
// borrows, one `&` token each.
Node* parse_ref(Parser& p, Restrictions r) {
  Node* node = p.make(NodeKind::ExprRef);
  p.bump(node);  // `&`
  if (p.peek_keyword("raw") && (p.peek_keyword("const", 1) || p.peek_keyword("mut", 1))) {
    p.bump(node);
    p.bump(node);
  } else if (p.peek_keyword("mut")) {
    p.bump(node);
  }
  Node* operand = parse_unary(p, without_stmt(r), nullptr);
  if (!operand) return nullptr;
  p.push(node, operand);
  return node;
}

// The old box syntax: `box x`.
Node* parse_box(Parser& p, Restrictions r) {
  Node* node = p.make(NodeKind::ExprBox);
  p.bump(node);
  Node* operand = parse_unary(p, without_stmt(r), nullptr);
  if (!operand) return nullptr;
  p.push(node, operand);
  return node;
}

// `box` followed by its operand (`box` never names anything).
bool peek_box(const Parser& p, Restrictions r) {
  return p.peek_keyword("box") && can_begin_expr(p, r, 1);
}

}  // namespace

Node* parse_expr_res(Parser& p, Restrictions r, Node* attrs) {
  return parse_assoc(p, kPrecAssign, r, attrs);
}

// No DepthGuard of its own: it recurses only through parse_unary and through
// the operator loop's ChainDepth, which both hold one.
Node* parse_assoc(Parser& p, int min_prec, Restrictions r, Node* attrs) {
  Node* lhs = parse_unary(p, r, attrs);
  if (!lhs) return nullptr;
  // A block-like expression starting a statement ends it.
  if (r.stmt && is_block_like(*lhs)) return lhs;
  return parse_binary_rest(p, lhs, min_prec, without_stmt(r));
}

Node* parse_unary(Parser& p, Restrictions r, Node* attrs) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  if (!parse_attrs_into(p, attrs)) return nullptr;
  Node* e = nullptr;
  if (p.peek_punct('-') || p.peek_punct('!') || p.peek_punct('*')) {
    e = parse_unary_op(p, r);
  } else if (p.peek_punct('&')) {
    e = parse_ref(p, r);
  } else if (peek_box(p, r)) {
    e = parse_box(p, r);
  } else {
    e = parse_atom(p, r);
    if (e) e = parse_postfix(p, e, r);
  }
  if (!e) return nullptr;
  attach_attrs(p, e, attrs);
  return e;
}

// ---- Shared helpers ------------------------------------------------------------

bool is_block_like(const Node& e) {
  switch (e.kind) {
    case NodeKind::ExprIf:
    case NodeKind::ExprMatch:
    case NodeKind::ExprBlock:
    case NodeKind::ExprUnsafe:
    case NodeKind::ExprWhile:
    case NodeKind::ExprLoop:
    case NodeKind::ExprFor:
    case NodeKind::ExprTryBlock:
    case NodeKind::ExprConstBlock:
      return true;
    case NodeKind::ExprMacro: {
      // A braced macro call: `m! { .. }`.
      for (const Elem& el : e.elems()) {
        if (!el.is_node() || el.node()->kind != NodeKind::MacroCall) continue;
        for (const Elem& t : el.node()->elems()) {
          if (t.is_tok() && t.tok().kind == TokKind::Open) return t.tok().delim == Delim::Brace;
        }
      }
      return false;
    }
    case NodeKind::Forwarded:
      // A forwarded `$b:block` or block-like `$e:expr`.
      for (const Elem& el : e.elems()) {
        if (el.is_node()) return is_block_like(*el.node());
      }
      return false;
    default:
      return false;
  }
}

bool parse_attrs_into(Parser& p, Node*& holder) {
  if (!p.peek_punct('#')) return true;
  if (!holder) holder = p.make(NodeKind::Pending);
  return p.parse_outer_attrs(holder);
}

void attach_attrs(Parser& p, Node* target, Node* holder) {
  if (!holder || holder->empty()) return;
  p.prepend_elems(target, *holder);
  holder->clear();
}

bool peek_range_op(const Parser& p) {
  return (p.peek_op("..=") || p.peek_op("..")) && !p.peek_op("...");
}

ChainDepth::~ChainDepth() { p_.leave_levels(count_); }

bool ChainDepth::step() {
  ++count_;
  return p_.enter_level();
}

}  // namespace expr

// ---- Parser members ------------------------------------------------------------

Node* Parser::parse_expr() { return expr::parse_expr_res(*this, expr::Restrictions{}); }

Node* Parser::parse_expr_no_struct() {
  expr::Restrictions r;
  r.no_struct = true;
  return expr::parse_expr_res(*this, r);
}

// A literal, possibly negated: `1`, `-1`, `"s"`, `true` (patterns, const
// generic arguments).
Node* Parser::parse_literal_expr() {
  if (peek_punct('-')) {
    Node* node = make(NodeKind::ExprUnary);
    bump(node);
    if (!peek_literal() && !peek_keyword("true") && !peek_keyword("false")) {
      return fail_expected("literal");
    }
    Node* lit = make(NodeKind::ExprLit);
    bump(lit);
    push(node, lit);
    return node;
  }
  if (!peek_literal() && !peek_keyword("true") && !peek_keyword("false")) {
    return fail_expected("literal");
  }
  Node* lit = make(NodeKind::ExprLit);
  bump(lit);
  return lit;
}

// A block as an expression: `{ .. }`.
Node* Parser::parse_block_expr() {
  Node* node = make(NodeKind::ExprBlock);
  Node* block = parse_block();
  if (!block) return nullptr;
  push(node, block);
  return node;
}

}  // namespace quorvel
