// Generic parameters, where clauses and bounds:
//   `<'a: 'b, T: Clone + ?Sized = u8, const N: usize = 3>`,
//   `where T: Iterator<Item = u8>, for<'a> F: Fn(&'a u8), 'a: 'b`,
//   `?Sized + 'a + for<'x> Fn(&'x u8) + use<'a, T>`.
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace {

// `[const]`: the bracketed form of the `~const` modifier. The stream is
// flat, so the group's contents follow its Open token directly.
bool peek_bracket_const(const Parser& p) {
  if (!p.peek_open(Delim::Bracket)) return false;
  const Tok* first = p.peek(0) + 1;
  return first->is_ident("const") && (first + 1)->is_close();
}

}  // namespace

namespace types {

bool peek_bound_start(const Parser& p) {
  if (p.peek_lifetime()) return true;
  const Tok* t = p.peek();
  if (!t) return false;
  if (t->is_open(Delim::Paren) || t->is_open(Delim::None)) return true;
  if (peek_bracket_const(p)) return true;
  if (t->is_punct('?') || t->is_punct('~')) return true;
  if (t->is_punct('!')) return peek_punct_not_eq(p, '!');
  if (p.peek_op("::")) return true;
  if (t->is_ident_in({"for", "const", "async"})) return true;
  if (t->is_ident("use")) return p.peek_punct('<', 1);
  return is_segment_ident(*t);
}

Node* parse_for_binder(Parser& p) {
  Node* binder = p.make(NodeKind::ForBinder);
  if (!p.expect_keyword(binder, "for")) return nullptr;
  if (!p.peek_punct('<')) return p.fail_expected("`<`");
  Node* generics = p.parse_generics_opt();
  if (!generics) return nullptr;
  p.push(binder, generics);
  return binder;
}

bool parse_bound_list(Parser& p, Node* bounds, bool allow_plus) {
  if (bounds->empty()) {
    if (!peek_bound_start(p)) return true;
    Node* first = p.parse_bound();
    if (!first) return false;
    p.push(bounds, first);
  }
  while (allow_plus && peek_punct_not_eq(p, '+')) {
    p.bump(bounds);
    if (!peek_bound_start(p)) break;  // a trailing `+`
    Node* next = p.parse_bound();
    if (!next) return false;
    p.push(bounds, next);
  }
  return true;
}

}  // namespace types

namespace {

using namespace types;

// One modifier of a trait bound: `?`, `!`, `~const`, `const`, `async`,
// `[const]`. Returns false when none stands at the cursor.
bool parse_bound_modifier(Parser& p, Node* bound) {
  if (p.peek_punct('?') || peek_punct_not_eq(p, '!')) {
    p.bump(bound);
    return true;
  }
  if (p.peek_punct('~')) {
    p.bump(bound);
    return p.expect_keyword(bound, "const");
  }
  if (p.peek_keyword("const") || p.peek_keyword("async")) {
    p.bump(bound);
    return true;
  }
  if (peek_bracket_const(p)) {
    p.bump_tree(bound);
    return true;
  }
  return false;
}

bool peek_bound_modifier(const Parser& p) {
  return p.peek_punct('?') || peek_punct_not_eq(p, '!') || p.peek_punct('~') ||
         p.peek_keyword("const") || p.peek_keyword("async") || peek_bracket_const(p);
}

// `(` TraitBound `)`: `(?Sized)`, `(for<'a> Fn(&'a u8))`.
Node* parse_paren_trait_bound(Parser& p) {
  Node* bound = p.make(NodeKind::TraitBound);
  uint32_t saved = 0;
  if (!p.enter(bound, Delim::Paren, saved)) return nullptr;
  Node* inner = p.make(NodeKind::TraitBound);
  if (p.peek_keyword("for")) {
    Node* binder = parse_for_binder(p);
    if (!binder) return nullptr;
    p.push(inner, binder);
  }
  if (!parse_trait_bound_rest(p, inner)) return nullptr;
  p.push(bound, inner);
  if (!p.leave(bound, saved)) return nullptr;
  return bound;
}

// Precise capturing: `use<'a, T>`.
Node* parse_precise_capture(Parser& p) {
  Node* cap = p.make(NodeKind::PreciseCapture);
  p.bump(cap);  // `use`
  if (!p.expect_punct(cap, '<')) return nullptr;
  while (!p.peek_punct('>')) {
    if (p.peek_lifetime()) {
      Node* lt = p.parse_lifetime();
      if (!lt) return nullptr;
      p.push(cap, lt);
    } else if (p.peek_ident() && !p.peek_keyword("_")) {
      p.bump(cap);
    } else {
      return p.fail_expected("lifetime or type parameter");
    }
    if (p.peek_punct(',')) {
      p.bump(cap);
    } else if (!p.peek_punct('>')) {
      return p.fail_expected("`,` or `>`");
    }
  }
  p.bump(cap);
  return cap;
}

// `: Bounds?` into `param`; the Bounds node is there whenever the `:` is.
bool parse_colon_bounds(Parser& p, Node* param) {
  p.bump(param);  // `:`
  Node* bounds = p.parse_bounds();
  if (!bounds) return false;
  p.push(param, bounds);
  return true;
}

// The bounds of a lifetime: `'b + 'c`, possibly empty, a trailing `+`
// allowed.
Node* parse_lifetime_bounds(Parser& p) {
  Node* bounds = p.make(NodeKind::Bounds);
  while (p.peek_lifetime()) {
    Node* lt = p.parse_lifetime();
    if (!lt) return nullptr;
    p.push(bounds, lt);
    if (!peek_punct_not_eq(p, '+')) break;
    p.bump(bounds);
  }
  return bounds;
}

// `: 'b + 'c` into `param` (a lifetime parameter or predicate).
bool parse_colon_lifetime_bounds(Parser& p, Node* param) {
  if (!p.expect_punct(param, ':')) return false;
  Node* bounds = parse_lifetime_bounds(p);
  if (!bounds) return false;
  p.push(param, bounds);
  return true;
}

// The default of a const parameter: a literal, `-lit`, a block or a path.
Node* parse_const_default(Parser& p) {
  if (peek_const_arg_start(p)) return parse_const_arg(p);
  Node* path = p.parse_path(PathStyle::Expr);
  if (!path) return nullptr;
  Node* expr = p.make(NodeKind::ExprPath);
  p.push(expr, path);
  return expr;
}

// `const N: usize = 3` (after the attributes already in `param`).
Node* parse_const_param(Parser& p, Node* param) {
  param->kind = NodeKind::ConstParam;
  p.bump(param);  // `const`
  if (!p.expect_name(param)) return nullptr;
  if (!p.expect_punct(param, ':')) return nullptr;
  Node* ty = p.parse_type();
  if (!ty) return nullptr;
  p.push(param, ty);
  if (p.peek_punct('=')) {
    p.bump(param);
    Node* value = parse_const_default(p);
    if (!value) return nullptr;
    p.push(param, value);
  }
  return param;
}

// `'a: 'b + 'c` (after the attributes already in `param`).
Node* parse_lifetime_param(Parser& p, Node* param) {
  param->kind = NodeKind::LifetimeParam;
  Node* lt = p.parse_lifetime();
  if (!lt) return nullptr;
  p.push(param, lt);
  if (peek_single_colon(p) && !parse_colon_lifetime_bounds(p, param)) return nullptr;
  return param;
}

// `T: Bound = Default` (after the attributes already in `param`).
Node* parse_type_param(Parser& p, Node* param) {
  if (!p.expect_name(param)) return nullptr;
  if (peek_single_colon(p) && !parse_colon_bounds(p, param)) return nullptr;
  if (peek_punct_not_eq(p, '=')) {
    p.bump(param);
    Node* ty = p.parse_type();
    if (!ty) return nullptr;
    p.push(param, ty);
  }
  return param;
}

bool peek_where_pred_start(const Parser& p) {
  return p.peek_lifetime() || p.peek_keyword("for") || peek_type_start(p);
}

}  // namespace

Node* types::parse_trait_bound_rest(Parser& p, Node* bound) {
  while (peek_bound_modifier(p)) {
    if (!parse_bound_modifier(p, bound)) return nullptr;
  }
  Node* path = p.parse_path(PathStyle::Type);
  if (!path) return nullptr;
  p.push(bound, path);
  return bound;
}

// Bounds: `A + B + 'a`, possibly empty, a trailing `+` allowed.
Node* Parser::parse_bounds() {
  Node* bounds = make(NodeKind::Bounds);
  if (!types::parse_bound_list(*this, bounds, true)) return nullptr;
  return bounds;
}

// One bound: `'a`, `?Sized`, `~const Tr`, `for<'a> Fn(&'a u8)`, `(Send)`,
// `use<'a, T>`.
Node* Parser::parse_bound() {
  DepthGuard g(*this);
  if (!g) return nullptr;
  if (peek_lifetime()) return parse_lifetime();
  if (peek_keyword("use") && peek_punct('<', 1)) return parse_precise_capture(*this);
  if (peek_open(Delim::Paren)) return parse_paren_trait_bound(*this);
  Node* bound = make(NodeKind::TraitBound);
  if (peek_keyword("for")) {
    Node* binder = types::parse_for_binder(*this);
    if (!binder) return nullptr;
    push(bound, binder);
  }
  return types::parse_trait_bound_rest(*this, bound);
}

// `<` params `>`, or nullptr without `<`.
Node* Parser::parse_generics_opt() {
  if (!peek_punct('<')) return nullptr;
  DepthGuard g(*this);
  if (!g) return nullptr;
  Node* generics = make(NodeKind::Generics);
  bump(generics);  // `<`
  while (!peek_punct('>')) {
    if (at_end()) return fail_expected("`>`");
    Node* param = parse_generic_param();
    if (!param) return nullptr;
    push(generics, param);
    if (peek_punct(',')) {
      bump(generics);
    } else if (!peek_punct('>')) {
      return fail_expected("`,` or `>`");
    }
  }
  bump(generics);  // `>`
  return generics;
}

// One generic parameter with its attributes: a lifetime, type or const
// parameter.
Node* Parser::parse_generic_param() {
  Node* param = make(NodeKind::TypeParam);
  if (!parse_outer_attrs(param)) return nullptr;
  if (peek_lifetime()) return parse_lifetime_param(*this, param);
  if (peek_keyword("const")) return parse_const_param(*this, param);
  return parse_type_param(*this, param);
}

// `where` predicates, or nullptr without `where`.
Node* Parser::parse_where_clause_opt() {
  if (!peek_keyword("where")) return nullptr;
  Node* clause = make(NodeKind::WhereClause);
  bump(clause);
  while (peek_where_pred_start(*this)) {
    Node* pred = parse_where_pred();
    if (!pred) return nullptr;
    push(clause, pred);
    if (!peek_punct(',')) break;
    bump(clause);
  }
  return clause;
}

// `for<'a> T: A + B`, `Vec<T>: Clone`, `'a: 'b`, `T:`.
Node* Parser::parse_where_pred() {
  Node* pred = make(NodeKind::WherePred);
  if (peek_lifetime()) {
    Node* lt = parse_lifetime();
    if (!lt) return nullptr;
    push(pred, lt);
    if (!parse_colon_lifetime_bounds(*this, pred)) return nullptr;
    return pred;
  }
  if (peek_keyword("for") && peek_punct('<', 1)) {
    Node* binder = types::parse_for_binder(*this);
    if (!binder) return nullptr;
    push(pred, binder);
  }
  Node* ty = parse_type();
  if (!ty) return nullptr;
  push(pred, ty);
  if (!expect_punct(pred, ':')) return nullptr;
  Node* bounds = parse_bounds();
  if (!bounds) return nullptr;
  push(pred, bounds);
  return pred;
}

}  // namespace quorvel
