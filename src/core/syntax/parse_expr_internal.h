// Pieces shared by the expression and statement grammar (parse_expr*.cpp,
// parse_stmt.cpp). Not part of the parser's interface: everything here is a
// free function over the parser's public cursor.
//
// Layering of the expression grammar, loosest binding first:
//   parse_expr_res    full expression (assignment level)
//   parse_assoc       binary operators, `as`, ranges, assignment
//   parse_unary       prefix operators and outer attributes
//   parse_postfix     calls, indexing, fields, methods, `?`, `.await`
//   parse_atom        literals, paths, groups, blocks, control flow, closures
// Every cycle of recursion passes through a level of the nesting bound:
// parse_unary, parse_if and the statement member construct a DepthGuard,
// ChainDepth takes one per step (parse_assoc and parse_block reach the
// others on every path, so they hold none: each level of nesting costs as
// few units of the bound as possible).
#pragma once

#include "syntax/parser.h"

namespace quorvel {
namespace expr {

// Where an expression stands; a few tokens read differently there.
struct Restrictions {
  // A `{` after a path opens the block that follows the expression instead
  // of a struct literal (`if`, `while`, `match` and `for` heads).
  bool no_struct = false;
  // The expression starts a statement or a match arm body: a block-like
  // expression there is complete (`match x {} - 1` is two statements).
  bool stmt = false;
};

inline Restrictions without_stmt(Restrictions r) {
  r.stmt = false;
  return r;
}

// Binding power of the binary operators, loosest first.
enum Prec : int {
  kPrecAssign = 1,    // = += -= ... (right associative)
  kPrecRange = 2,     // .. ..=      (not associative)
  kPrecOr = 3,        // ||
  kPrecAnd = 4,       // &&
  kPrecCompare = 5,   // == != < > <= >= (not associative)
  kPrecBitOr = 6,     // |
  kPrecBitXor = 7,    // ^
  kPrecBitAnd = 8,    // &
  kPrecShift = 9,     // << >>
  kPrecSum = 10,      // + -
  kPrecProduct = 11,  // * / %
  kPrecCast = 12,     // as
};

// ---- parse_expr.cpp: operators ------------------------------------------------
// A full expression; `attrs` (may be null) holds outer attributes already
// parsed for it, which go to its first operand.
Node* parse_expr_res(Parser& p, Restrictions r, Node* attrs = nullptr);
// Operators binding at least as tightly as `min_prec`.
Node* parse_assoc(Parser& p, int min_prec, Restrictions r, Node* attrs = nullptr);
// Prefix operators over a postfix expression.
Node* parse_unary(Parser& p, Restrictions r, Node* attrs);

// ---- parse_expr_postfix.cpp ------------------------------------------------------
// Applies the postfix operators following `e`.
Node* parse_postfix(Parser& p, Node* e, Restrictions r);
// `Open( Sep<Expr, ,> Close)` into `into` (call and method arguments).
bool parse_call_args(Parser& p, Node* into);

// ---- parse_expr_atoms.cpp ------------------------------------------------------
Node* parse_atom(Parser& p, Restrictions r);
// A prefix range `..`, `..b`, `..=b` at the cursor.
Node* parse_prefix_range(Parser& p, Restrictions r);
// Whether the n-th token tree from the cursor can start an expression (for optional
// operands: `return`, `break`, range ends).
bool can_begin_expr(const Parser& p, Restrictions r, int n = 0);

// ---- parse_expr_control.cpp ------------------------------------------------------
// Atoms introduced by a keyword or a label: blocks, control flow, closures,
// jumps. Returns nullptr without an error when the cursor holds none of them.
Node* parse_keyword_atom(Parser& p, Restrictions r);
Node* parse_closure(Parser& p, Restrictions r);

// ---- Shared helpers (parse_expr.cpp) ------------------------------------------
// Whether `e` is block-like: written with a trailing block and complete as a
// statement without `;` (if, match, loops, blocks, braced macro calls).
bool is_block_like(const Node& e);
// Parses the outer attributes at the cursor into a scratch holder, created
// on first use. False on a malformed attribute.
bool parse_attrs_into(Parser& p, Node*& holder);
// Moves the holder's attributes to the front of `target`.
void attach_attrs(Parser& p, Node* target, Node* holder);
// Whether the cursor is at `..` or `..=` (but not `...`).
bool peek_range_op(const Parser& p);

// Counts the nesting that a loop adds when it re-parents nodes (`a + b + c`
// and `a.b().c()` build left-nested nodes without recursing): one depth level
// per step, so the trees such loops build stay within the parser's nesting
// bound and walks over them cannot overflow the stack.
class ChainDepth {
 public:
  explicit ChainDepth(Parser& p) : p_(p) {}
  ~ChainDepth();
  ChainDepth(const ChainDepth&) = delete;
  ChainDepth& operator=(const ChainDepth&) = delete;
  // Adds one level; false (with the parser's error set) past the bound.
  // The levels taken are given back when the chain ends.
  bool step();

 private:
  Parser& p_;
  int count_ = 0;
};

}  // namespace expr
}  // namespace quorvel
