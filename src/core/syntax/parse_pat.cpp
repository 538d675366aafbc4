// Patterns: bindings, wildcards, rests, literals, ranges, paths, tuple
// structs, structs, tuples, slices, references, or-patterns, `box`, macros,
// const blocks and forwarded (invisible-group) patterns.
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace {

using namespace types;

// A range operator at tree `n`: `..=`, `...` or `..`; its length, or 0.
size_t peek_range_op(const Parser& p, int n = 0) {
  if (p.peek_op("..=", n) || p.peek_op("...", n)) return 3;
  if (p.peek_op("..", n)) return 2;
  return 0;
}

// A literal pattern or range bound starts at tree `n`: a literal, `-`,
// `true`, `false`.
bool peek_literal_start(const Parser& p, int n = 0) {
  return p.peek_literal(n) || p.peek_punct('-', n) || p.peek_keyword("true", n) ||
         p.peek_keyword("false", n);
}

bool peek_const_block(const Parser& p, int n = 0) {
  return p.peek_keyword("const", n) && p.peek_open(Delim::Brace, n + 1);
}

// A range bound starts at tree `n`.
bool peek_range_bound(const Parser& p, int n = 0) {
  return peek_literal_start(p, n) || peek_const_block(p, n) || peek_path_start(p, n);
}

// An inline const block: `const { .. }` (ExprConstBlock).
Node* parse_const_block(Parser& p) {
  Node* expr = p.make(NodeKind::ExprConstBlock);
  p.bump(expr);  // `const`
  Node* block = p.parse_block();
  if (!block) return nullptr;
  p.push(expr, block);
  return expr;
}

Node* path_expr(Parser& p, Node* path) {
  Node* expr = p.make(NodeKind::ExprPath);
  p.push(expr, path);
  return expr;
}

Node* parse_range_bound(Parser& p);

// A forwarded range bound: Open(none) bound Close (Forwarded).
Node* parse_group_range_bound(Parser& p) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* expr = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(expr, Delim::None, saved)) return nullptr;
  Node* inner = parse_range_bound(p);
  if (!inner) return nullptr;
  p.push(expr, inner);
  if (!p.leave(expr, saved)) return nullptr;
  return expr;
}

// A bound of a range pattern: `1`, `-1`, `'a'`, `MAX`, `i32::MIN`,
// `const { .. }`.
Node* parse_range_bound(Parser& p) {
  if (peek_literal_start(p)) return p.parse_literal_expr();
  if (peek_const_block(p)) return parse_const_block(p);
  if (p.peek_open(Delim::None) && !p.peek_op("::", 1)) return parse_group_range_bound(p);
  if (!peek_path_start(p)) return p.fail_expected("range pattern bound");
  Node* path = p.parse_path(PathStyle::Expr);
  if (!path) return nullptr;
  return path_expr(p, path);
}

// A range pattern whose start (possibly none) is already parsed:
// `a..=b`, `a...b`, `a..b`, `a..`, `..=b`.
Node* parse_range_rest(Parser& p, Node* start) {
  Node* range = p.make(NodeKind::PatRange);
  if (start) p.push(range, start);
  size_t op = peek_range_op(p);
  bool needs_end = op == 3;
  p.bump_op(range, op == 3 ? "..=" : "..");
  if (peek_range_bound(p) || needs_end) {
    Node* end = parse_range_bound(p);
    if (!end) return nullptr;
    p.push(range, end);
  }
  return range;
}

// `..` alone is a rest pattern; followed by a bound it is a range.
Node* parse_leading_dots(Parser& p) {
  size_t op = peek_range_op(p);
  if (op == 2 && !peek_range_bound(p, 2)) {
    Node* rest = p.make(NodeKind::PatRest);
    p.bump_op(rest, "..");
    return rest;
  }
  return parse_range_rest(p, nullptr);
}

// One element of a pattern list, with its attributes (PatAttr).
Node* parse_list_elem(Parser& p) {
  if (!p.peek_punct('#')) return p.parse_pat();
  Node* elem = p.make(NodeKind::PatAttr);
  if (!p.parse_outer_attrs(elem)) return nullptr;
  Node* pat = p.parse_pat();
  if (!pat) return nullptr;
  p.push(elem, pat);
  return elem;
}

struct ListShape {
  size_t count = 0;
  bool trailing_comma = false;
  Node* first = nullptr;
};

// Sep<Pat, ,> up to the end of the current group.
bool parse_pat_list(Parser& p, Node* into, ListShape& shape) {
  while (!p.at_end()) {
    Node* elem = parse_list_elem(p);
    if (!elem) return false;
    p.push(into, elem);
    if (shape.count++ == 0) shape.first = elem;
    shape.trailing_comma = false;
    if (p.at_end()) break;
    if (!p.expect_punct(into, ',')) return false;
    shape.trailing_comma = true;
  }
  return true;
}

// `(a, b)`, `(a,)`, `()`, `(..)`, or the parenthesized `(a)`.
Node* parse_pat_paren_or_tuple(Parser& p) {
  Node* pat = p.make(NodeKind::PatTuple);
  uint32_t saved = 0;
  if (!p.enter(pat, Delim::Paren, saved)) return nullptr;
  ListShape shape;
  if (!parse_pat_list(p, pat, shape)) return nullptr;
  if (shape.count == 1 && !shape.trailing_comma && shape.first->kind != NodeKind::PatRest) {
    pat->kind = NodeKind::PatParen;
  }
  if (!p.leave(pat, saved)) return nullptr;
  return pat;
}

// `[a, .., z]`
Node* parse_pat_slice(Parser& p) {
  Node* pat = p.make(NodeKind::PatSlice);
  uint32_t saved = 0;
  if (!p.enter(pat, Delim::Bracket, saved)) return nullptr;
  ListShape shape;
  if (!parse_pat_list(p, pat, shape)) return nullptr;
  if (!p.leave(pat, saved)) return nullptr;
  return pat;
}

// `&x`, `&mut x`.
Node* parse_pat_ref(Parser& p) {
  Node* pat = p.make(NodeKind::PatRef);
  p.bump(pat);  // `&`
  if (p.peek_keyword("mut")) p.bump(pat);
  Node* inner = p.parse_pat_no_top_alt();
  if (!inner) return nullptr;
  p.push(pat, inner);
  return pat;
}

// `box p`
Node* parse_pat_box(Parser& p) {
  Node* pat = p.make(NodeKind::PatBox);
  p.bump(pat);  // `box`
  Node* inner = p.parse_pat_no_top_alt();
  if (!inner) return nullptr;
  p.push(pat, inner);
  return pat;
}

// A binding name: an identifier that is not reserved, `self`, or `try`
// (a name in edition 2015 code).
bool expect_binding_name(Parser& p, Node* into) {
  if (p.peek_keyword("self") || p.peek_keyword("try")) {
    p.bump(into);
    return true;
  }
  if (p.peek_keyword("_")) {
    p.fail_expected("identifier");
    return false;
  }
  return p.expect_name(into);
}

// `ref`? `mut`? Ident, without a subpattern.
Node* parse_binding(Parser& p) {
  Node* pat = p.make(NodeKind::PatIdent);
  if (p.peek_keyword("ref")) p.bump(pat);
  if (p.peek_keyword("mut")) p.bump(pat);
  if (!expect_binding_name(p, pat)) return nullptr;
  return pat;
}

// `ref`? `mut`? Ident (`@` Pat)?
Node* parse_pat_ident(Parser& p) {
  Node* pat = parse_binding(p);
  if (!pat) return nullptr;
  if (p.peek_punct('@')) {
    p.bump(pat);
    Node* sub = p.parse_pat_no_top_alt();
    if (!sub) return nullptr;
    p.push(pat, sub);
  }
  return pat;
}

// One field of a struct pattern: `x: p`, `0: p`, `ref mut x`, `box x`.
Node* parse_pat_field(Parser& p, Node* field) {
  if ((p.peek_ident() || p.peek_literal()) && peek_single_colon(p, 1)) {
    p.bump(field);
    p.bump(field);
    Node* pat = p.parse_pat();
    if (!pat) return nullptr;
    p.push(field, pat);
    return field;
  }
  if (p.peek_keyword("box")) p.bump(field);
  Node* binding = parse_binding(p);
  if (!binding) return nullptr;
  p.push(field, binding);
  return field;
}

// Moves the attributes parsed into `from` to the end of `to` (the
// attributes of a struct pattern's `..`).
void move_attrs(Parser& p, Node* from, Node* to) {
  p.append_elems(to, *from);
  from->clear();
}

// Path Open{ Sep<PatField, ,> (Attr* `..`)? Close}
Node* parse_pat_struct(Parser& p, Node* path) {
  Node* pat = p.make(NodeKind::PatStruct);
  p.push(pat, path);
  uint32_t saved = 0;
  if (!p.enter(pat, Delim::Brace, saved)) return nullptr;
  while (!p.at_end()) {
    Node* field = p.make(NodeKind::PatField);
    if (!p.parse_outer_attrs(field)) return nullptr;
    if (p.peek_op("..")) {
      move_attrs(p, field, pat);
      p.bump_op(pat, "..");
      break;
    }
    if (!parse_pat_field(p, field)) return nullptr;
    p.push(pat, field);
    if (p.at_end()) break;
    if (!p.expect_punct(pat, ',')) return nullptr;
  }
  if (!p.leave(pat, saved)) return nullptr;
  return pat;
}

// Path Open( Sep<Pat, ,> Close)
Node* parse_pat_tuple_struct(Parser& p, Node* path) {
  Node* pat = p.make(NodeKind::PatTupleStruct);
  p.push(pat, path);
  uint32_t saved = 0;
  if (!p.enter(pat, Delim::Paren, saved)) return nullptr;
  ListShape shape;
  if (!parse_pat_list(p, pat, shape)) return nullptr;
  if (!p.leave(pat, saved)) return nullptr;
  return pat;
}

// A pattern that starts with a path: `None`, `Enum::A`, `<T>::C`,
// `Some(x)`, `Point { x, .. }`, `m!(..)`, `i32::MIN..=0`.
Node* parse_pat_from_path(Parser& p) {
  Node* path = p.parse_path(PathStyle::Expr);
  if (!path) return nullptr;
  if (p.peek_macro_bang()) {
    Node* mac = p.parse_macro_call(path);
    if (!mac) return nullptr;
    Node* pat = p.make(NodeKind::PatMacro);
    p.push(pat, mac);
    return pat;
  }
  if (p.peek_open(Delim::Paren)) return parse_pat_tuple_struct(p, path);
  if (p.peek_open(Delim::Brace)) return parse_pat_struct(p, path);
  if (peek_range_op(p)) return parse_range_rest(p, path_expr(p, path));
  Node* pat = p.make(NodeKind::PatPath);
  p.push(pat, path);
  return pat;
}

// A literal pattern (`1`, `-1.5`, `b'a'`, `"s"`, `true`), or a range
// starting with one.
Node* parse_pat_literal(Parser& p) {
  Node* expr = p.parse_literal_expr();
  if (!expr) return nullptr;
  if (peek_range_op(p)) return parse_range_rest(p, expr);
  Node* pat = p.make(NodeKind::PatLit);
  p.push(pat, expr);
  return pat;
}

// `const { .. }`, or a range starting with one.
Node* parse_pat_const(Parser& p) {
  Node* expr = parse_const_block(p);
  if (!expr) return nullptr;
  if (peek_range_op(p)) return parse_range_rest(p, expr);
  Node* pat = p.make(NodeKind::PatConst);
  p.push(pat, expr);
  return pat;
}

// A forwarded pattern: Open(none) Pat Close.
Node* parse_pat_group(Parser& p) {
  Node* pat = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(pat, Delim::None, saved)) return nullptr;
  Node* inner = p.parse_pat();
  if (!inner) return nullptr;
  p.push(pat, inner);
  if (!p.leave(pat, saved)) return nullptr;
  return pat;
}

// An invisible group at the cursor: a whole forwarded pattern, a range
// bound, or the start of a longer path (`$p(..)`, `$p { .. }`, `$p::A`).
Node* parse_pat_invisible(Parser& p) {
  if (peek_range_op(p, 1)) {
    Node* start = parse_group_range_bound(p);
    return start ? parse_range_rest(p, start) : nullptr;
  }
  bool path_follows = p.peek_open(Delim::Paren, 1) || p.peek_open(Delim::Brace, 1) ||
                      p.peek_op("::", 1) || p.peek_macro_bang(1);
  return path_follows ? parse_pat_from_path(p) : parse_pat_group(p);
}

// A single identifier binds a name unless a path, call, struct, macro or
// range continues it.
bool peek_binding_ident(const Parser& p) {
  const Tok* t = p.peek();
  if (!t || t->kind != TokKind::Ident || t->is_ident("_")) return false;
  if (t->is_ident_in({"Self", "super", "crate"})) return false;
  // `try` binds a name in edition 2015 code and starts no pattern in later
  // editions.
  const bool name = t->raw || t->is_ident("self") || t->is_ident("try");
  if (!name && is_reserved_keyword(t->text())) return false;
  if (p.peek_open(Delim::Paren, 1) || p.peek_open(Delim::Brace, 1)) return false;
  if (p.peek_op("::", 1) || p.peek_macro_bang(1)) return false;
  return peek_range_op(p, 1) == 0;
}

}  // namespace

// A pattern with a top-level `|`: `A | B`, `| A | B`.
Node* Parser::parse_pat() {
  DepthGuard g(*this);
  if (!g) return nullptr;
  Node* alt = nullptr;
  if (peek_punct('|')) {
    alt = make(NodeKind::PatOr);
    bump(alt);
  }
  Node* first = parse_pat_no_top_alt();
  if (!first) return nullptr;
  if (!alt && !peek_punct('|')) return first;
  if (!alt) alt = make(NodeKind::PatOr);
  push(alt, first);
  while (peek_punct('|')) {
    bump(alt);
    Node* next = parse_pat_no_top_alt();
    if (!next) return nullptr;
    push(alt, next);
  }
  return alt;
}

// A pattern without a top-level `|`.
Node* Parser::parse_pat_no_top_alt() {
  DepthGuard g(*this);
  if (!g) return nullptr;
  const Tok* t = peek();
  if (!t) return fail_expected("pattern");
  if (peek_range_op(*this)) return parse_leading_dots(*this);
  if (t->is_open(Delim::None)) return parse_pat_invisible(*this);
  if (t->is_open(Delim::Paren)) return parse_pat_paren_or_tuple(*this);
  if (t->is_open(Delim::Bracket)) return parse_pat_slice(*this);
  if (t->is_punct('&')) return parse_pat_ref(*this);
  if (t->is_ident("_")) {
    Node* pat = make(NodeKind::PatWild);
    bump(pat);
    return pat;
  }
  if (peek_literal_start(*this)) return parse_pat_literal(*this);
  if (peek_const_block(*this)) return parse_pat_const(*this);
  if (t->is_ident("box")) return parse_pat_box(*this);
  if (t->is_ident("ref") || t->is_ident("mut")) return parse_pat_ident(*this);
  if (peek_binding_ident(*this)) return parse_pat_ident(*this);
  if (peek_path_start(*this)) return parse_pat_from_path(*this);
  return fail_expected("pattern");
}

}  // namespace quorvel
