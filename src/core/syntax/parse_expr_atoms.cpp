// Expression atoms: literals, paths, struct literals, macro calls, tuples,
// parentheses, arrays, blocks, invisible groups, prefix ranges and `_`.
#include "syntax/parse_expr_internal.h"

namespace quorvel {
namespace expr {

namespace {

// A literal: `1`, `"s"`, `b'x'`, `true`, `false`.
Node* parse_lit(Parser& p) {
  Node* node = p.make(NodeKind::ExprLit);
  p.bump(node);
  return node;
}

// The inferred expression of destructuring assignment: `_ = f()`.
Node* parse_infer(Parser& p) {
  Node* node = p.make(NodeKind::ExprInfer);
  p.bump(node);
  return node;
}

// One field of a struct literal: `a: 1`, `0: x`, `#[cfg(x)] a`, shorthand `a`.
Node* parse_field_value(Parser& p) {
  Node* node = p.make(NodeKind::FieldValue);
  if (!p.parse_outer_attrs(node)) return nullptr;
  bool named = (p.peek_ident() || p.peek_literal()) && p.peek_punct(':', 1) && !p.peek_op("::", 1);
  if (named) {
    p.bump(node);
    p.bump(node);
  }
  Node* value = p.parse_expr();
  if (!value) return nullptr;
  p.push(node, value);
  return node;
}

// The base of a struct literal after `..`: `..base`, or nothing (`S { .. }`).
bool parse_struct_base(Parser& p, Node* node) {
  p.bump_op(node, "..");
  if (p.at_end()) return true;
  Node* base = p.parse_expr();
  if (!base) return false;
  p.push(node, base);
  return true;
}

// A struct literal after its path: `S { a, b: 1, ..base }`.
Node* finish_struct(Parser& p, Node* path) {
  Node* node = p.make(NodeKind::ExprStruct);
  p.push(node, path);
  uint32_t saved = 0;
  if (!p.enter(node, Delim::Brace, saved)) return nullptr;
  while (!p.at_end()) {
    if (p.peek_op("..") && !p.peek_op("..=")) {
      if (!parse_struct_base(p, node)) return nullptr;
      break;
    }
    Node* field = parse_field_value(p);
    if (!field) return nullptr;
    p.push(node, field);
    if (p.at_end()) break;
    if (!p.expect_punct(node, ',')) return nullptr;
  }
  if (!p.leave(node, saved)) return nullptr;
  return node;
}

// A macro call in expression position: `m!(..)`, `m![..]`, `m! { .. }`.
Node* finish_macro(Parser& p, Node* path) {
  Node* node = p.make(NodeKind::ExprMacro);
  Node* mac = p.parse_macro_call(path);
  if (!mac) return nullptr;
  p.push(node, mac);
  return node;
}

// A path expression, or what a path starts: `a::b`, `<T as Tr>::f`,
// `Vec::<u8>::new`, `m!(..)`, `S { .. }`.
Node* parse_path_start(Parser& p, Restrictions r) {
  Node* path = p.parse_path(PathStyle::Expr);
  if (!path) return nullptr;
  if (p.peek_macro_bang()) return finish_macro(p, path);
  if (p.peek_open(Delim::Brace) && !r.no_struct) return finish_struct(p, path);
  Node* node = p.make(NodeKind::ExprPath);
  p.push(node, path);
  return node;
}

// A macro named by a keyword of later editions: `try!(x)` in 2015-edition
// code. The path parser rightly refuses the keyword, so the one-segment path
// is built here.
Node* parse_keyword_macro(Parser& p) {
  Node* path = p.make(NodeKind::Path);
  Node* segment = p.make(NodeKind::PathSegment);
  p.bump(segment);
  p.push(path, segment);
  return finish_macro(p, path);
}

// `()`, `(a)`, `(a,)`, `(a, b)`.
Node* parse_paren_or_tuple(Parser& p) {
  Node* node = p.make(NodeKind::ExprTuple);
  uint32_t saved = 0;
  if (!p.enter(node, Delim::Paren, saved)) return nullptr;
  bool trailing_comma = true;
  size_t count = 0;
  while (!p.at_end()) {
    Node* e = p.parse_expr();
    if (!e) return nullptr;
    p.push(node, e);
    ++count;
    trailing_comma = false;
    if (p.at_end()) break;
    if (!p.expect_punct(node, ',')) return nullptr;
    trailing_comma = true;
  }
  if (count == 1 && !trailing_comma) node->kind = NodeKind::ExprParen;
  if (!p.leave(node, saved)) return nullptr;
  return node;
}

// `[a, b]` or `[x; N]`.
Node* parse_array(Parser& p) {
  Node* node = p.make(NodeKind::ExprArray);
  uint32_t saved = 0;
  if (!p.enter(node, Delim::Bracket, saved)) return nullptr;
  while (!p.at_end()) {
    Node* e = p.parse_expr();
    if (!e) return nullptr;
    p.push(node, e);
    if (p.at_end()) break;
    if (node->size() == 2 && p.peek_punct(';')) {
      node->kind = NodeKind::ExprRepeat;
      p.bump(node);
      Node* len = p.parse_expr();
      if (!len) return nullptr;
      p.push(node, len);
      break;
    }
    if (!p.expect_punct(node, ',')) return nullptr;
  }
  if (!p.leave(node, saved)) return nullptr;
  return node;
}

// An expression forwarded by a declarative macro in an invisible group.
Node* parse_expr_group(Parser& p) {
  Node* node = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(node, Delim::None, saved)) return nullptr;
  Node* inner = p.parse_expr();
  if (!inner) return nullptr;
  p.push(node, inner);
  if (!p.leave(node, saved)) return nullptr;
  return node;
}

Node* parse_group_atom(Parser& p) {
  const Tok& t = *p.peek();
  switch (t.delim) {
    case Delim::Paren:
      return parse_paren_or_tuple(p);
    case Delim::Bracket:
      return parse_array(p);
    case Delim::Brace:
      return p.parse_block_expr();
    case Delim::None:
      return parse_expr_group(p);
  }
  return p.fail_expected("expression");
}

// Whether an identifier starts a path expression: any name, `self`, `Self`,
// `super`, `crate`.
bool is_path_start_ident(const Tok& t) {
  if (t.raw || !is_reserved_keyword(t.text())) return true;
  return t.is_ident_in({"self", "Self", "super", "crate"});
}

// Reserved words that can start an expression.
bool is_expr_keyword(std::string_view w) {
  static constexpr std::string_view kWords[] = {"async",    "become", "box",    "break",  "const",
                                                "continue", "false",  "for",    "if",     "let",
                                                "loop",     "match",  "move",   "return", "static",
                                                "true",     "try",    "unsafe", "while",  "yield"};
  for (std::string_view k : kWords) {
    if (k == w) return true;
  }
  return false;
}

}  // namespace

Node* parse_prefix_range(Parser& p, Restrictions r) {
  Node* node = p.make(NodeKind::ExprRange);
  bool inclusive = p.peek_op("..=");
  p.bump_op(node, inclusive ? "..=" : "..");
  if (!inclusive && !can_begin_expr(p, r)) return node;
  Node* end = parse_assoc(p, kPrecOr, without_stmt(r));
  if (!end) return nullptr;
  p.push(node, end);
  return node;
}

bool can_begin_expr(const Parser& p, Restrictions r, int n) {
  const Tok* t = p.peek(n);
  if (!t) return false;
  switch (t->kind) {
    case TokKind::Literal:
      return true;
    case TokKind::Open:
      return t->delim != Delim::Brace || !r.no_struct;
    case TokKind::Close:
      return false;
    case TokKind::Ident:
      return is_path_start_ident(*t) || is_expr_keyword(t->text());
    case TokKind::Punct:
      break;
  }
  switch (t->ch) {
    case '-':
    case '!':
    case '*':
    case '&':
    case '|':
    case '<':
    case '#':
      return true;
    case '.':
      return p.peek_op("..", n);
    case ':':
      return p.peek_op("::", n);
    case '\'':
      return p.peek_lifetime(n);
    default:
      return false;
  }
}

Node* parse_atom(Parser& p, Restrictions r) {
  const Tok* t = p.peek();
  if (!t) return p.fail_expected("expression");
  switch (t->kind) {
    case TokKind::Literal:
      return parse_lit(p);
    case TokKind::Open:
      // A forwarded lifetime starts a label (`$l: loop {}`), not a group.
      if (!p.peek_lifetime()) return parse_group_atom(p);
      break;
    case TokKind::Close:
      return p.fail_expected("expression");
    case TokKind::Ident:
    case TokKind::Punct:
      break;
  }
  if (t->is_ident("try") && p.peek_macro_bang(1)) return parse_keyword_macro(p);
  // Edition 2015 code uses `try` as a name: `try(&mut x, v)`, `try::f()`,
  // `try + 1`. Only `try {` is a try block of the later editions.
  if (t->is_ident("try") && !p.peek_open(Delim::Brace, 1)) return parse_path_start(p, r);
  Node* keyword = parse_keyword_atom(p, r);
  if (keyword || !p.ok()) return keyword;
  if (t->is_ident("true") || t->is_ident("false")) return parse_lit(p);
  if (t->is_ident("_")) return parse_infer(p);
  if (t->kind == TokKind::Ident && is_path_start_ident(*t)) return parse_path_start(p, r);
  if (p.peek_op("::") || p.peek_punct('<')) return parse_path_start(p, r);
  if (peek_range_op(p)) return parse_prefix_range(p, r);
  if (t->kind == TokKind::Ident) {
    return p.fail_here_joined({"expected expression, found keyword `", t->text(), "`"});
  }
  return p.fail_expected("expression");
}

}  // namespace expr
}  // namespace quorvel
