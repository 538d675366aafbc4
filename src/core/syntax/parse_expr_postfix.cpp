// Postfix expressions: calls, indexing, field access, method calls, `?` and
// `.await`, applied left to right.
#include <string_view>

#include "syntax/parse_expr_internal.h"

namespace quorvel {
namespace expr {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a literal after `.` is a tuple index: `x.0`, or `x.0.1` which the
// lexer hands over as the one float literal `0.1`.
bool is_tuple_index(const Tok& t) {
  if (t.kind != TokKind::Literal) return false;
  size_t dot = t.text().find('.');
  if (dot == std::string_view::npos) return is_digits(t.text());
  return is_digits(t.text().substr(0, dot)) && is_digits(t.text().substr(dot + 1));
}

// A call: `f(a, b)`.
Node* finish_call(Parser& p, Node* callee) {
  Node* node = p.make(NodeKind::ExprCall);
  p.push(node, callee);
  if (!parse_call_args(p, node)) return nullptr;
  return node;
}

// Indexing: `a[i]`.
Node* finish_index(Parser& p, Node* base) {
  Node* node = p.make(NodeKind::ExprIndex);
  p.push(node, base);
  uint32_t saved = 0;
  if (!p.enter(node, Delim::Bracket, saved)) return nullptr;
  Node* index = p.parse_expr();
  if (!index) return nullptr;
  p.push(node, index);
  if (!p.leave(node, saved)) return nullptr;
  return node;
}

// After `.`: `x.await`, `x.f`, `x.0`, `x.f(a)`, `x.f::<T>(a)`.
Node* finish_dot(Parser& p, Node* base) {
  Node* node = p.make(NodeKind::ExprField);
  p.push(node, base);
  p.bump(node);  // `.`
  if (p.peek_keyword("await")) {
    node->kind = NodeKind::ExprAwait;
    p.bump(node);
    return node;
  }
  const Tok* t = p.peek();
  if (t && is_tuple_index(*t)) {
    p.bump(node);
    return node;
  }
  if (!p.peek_ident()) return p.fail_expected("field name or method");
  p.bump(node);
  if (p.peek_op("::")) {
    node->kind = NodeKind::ExprMethodCall;
    Node* args = p.parse_generic_args();
    if (!args) return nullptr;
    p.push(node, args);
    if (!parse_call_args(p, node)) return nullptr;
    return node;
  }
  if (p.peek_open(Delim::Paren)) {
    node->kind = NodeKind::ExprMethodCall;
    if (!parse_call_args(p, node)) return nullptr;
  }
  return node;
}

// The error propagation operator: `x?`.
Node* finish_try(Parser& p, Node* base) {
  Node* node = p.make(NodeKind::ExprTry);
  p.push(node, base);
  p.bump(node);
  return node;
}

}  // namespace

bool parse_call_args(Parser& p, Node* into) {
  uint32_t saved = 0;
  if (!p.enter(into, Delim::Paren, saved)) return false;
  while (!p.at_end()) {
    Node* arg = p.parse_expr();
    if (!arg) return false;
    p.push(into, arg);
    if (p.at_end()) break;
    if (!p.expect_punct(into, ',')) return false;
  }
  return p.leave(into, saved);
}

Node* parse_postfix(Parser& p, Node* e, Restrictions r) {
  ChainDepth depth(p);
  while (true) {
    // A block-like statement is continued by `.` and `?` only: `match x {}`
    // followed by `(..)` or `[..]` starts the next statement.
    bool complete = r.stmt && is_block_like(*e);
    bool call = p.peek_open(Delim::Paren) && !complete;
    bool index = p.peek_open(Delim::Bracket) && !complete;
    bool dot = p.peek_punct('.') && !p.peek_op("..");
    bool question = p.peek_punct('?');
    if (!call && !index && !dot && !question) return e;
    if (!depth.step()) return nullptr;
    if (call) {
      e = finish_call(p, e);
    } else if (index) {
      e = finish_index(p, e);
    } else if (dot) {
      e = finish_dot(p, e);
    } else {
      e = finish_try(p, e);
    }
    if (!e) return nullptr;
  }
}

}  // namespace expr
}  // namespace quorvel
