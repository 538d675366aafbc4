// Paths and their generic arguments:
//   `a::b::c`, `::std::vec::Vec<T>`, `Vec::<T>::new`, `Fn(A) -> B`,
//   `<T as Trait>::Assoc`, `<[T]>::len`, `Iterator<Item = u8>`.
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace types {

bool is_path_keyword(const Tok& t) {
  return t.is_ident_in({"self", "Self", "super", "crate"});
}

bool is_segment_ident(const Tok& t) {
  if (t.kind != TokKind::Ident) return false;
  if (t.raw) return true;
  if (t.text() == "_") return false;
  if (is_path_keyword(t)) return true;
  if (t.is_ident_in({"async", "await", "dyn", "try"})) return true;
  return !is_reserved_keyword(t.text());
}

bool peek_punct_not_eq(const Parser& p, char c, int n) {
  if (!p.peek_punct(c, n)) return false;
  const Tok* t = p.peek(n);
  return !(t->joint && p.peek_punct('=', n + 1));
}

bool peek_single_colon(const Parser& p, int n) {
  return p.peek_punct(':', n) && !p.peek_op("::", n);
}

bool peek_path_start(const Parser& p, int n) {
  const Tok* t = p.peek(n);
  if (!t) return false;
  if (t->is_open(Delim::None)) return true;
  if (t->is_punct('<')) return true;
  if (p.peek_op("::", n)) return true;
  return is_segment_ident(*t);
}

bool peek_const_arg_start(const Parser& p) {
  if (p.peek_literal()) return true;
  if (p.peek_punct('-')) return true;
  if (p.peek_open(Delim::Brace)) return true;
  return p.peek_keyword("true") || p.peek_keyword("false");
}

// A const generic argument: `3`, `-1`, `true`, `{ N + 1 }`.
Node* parse_const_arg(Parser& p) {
  if (p.peek_open(Delim::Brace)) return p.parse_block_expr();
  return p.parse_literal_expr();
}

// `->` Type
Node* parse_ret_type_with(Parser& p, bool allow_plus) {
  Node* ret = p.make(NodeKind::RetType);
  if (!p.expect_op(ret, "->")) return nullptr;
  Node* ty = parse_type_with(p, allow_plus);
  if (!ty) return nullptr;
  p.push(ret, ty);
  return ret;
}

// Parenthesized arguments: `(A, B) -> C`, or `(..)` (return type notation).
Node* parse_paren_args(Parser& p) {
  Node* args = p.make(NodeKind::ParenArgs);
  if (p.peek_op("::")) p.bump_op(args, "::");
  uint32_t saved = 0;
  if (!p.enter(args, Delim::Paren, saved)) return nullptr;
  if (p.peek_op("..")) {
    p.bump_op(args, "..");
  } else {
    while (!p.at_end()) {
      Node* ty = p.parse_type();
      if (!ty) return nullptr;
      p.push(args, ty);
      if (p.at_end()) break;
      if (!p.expect_punct(args, ',')) return nullptr;
    }
  }
  if (!p.leave(args, saved)) return nullptr;
  if (p.peek_op("->")) {
    Node* ret = parse_ret_type_with(p, false);
    if (!ret) return nullptr;
    p.push(args, ret);
  }
  return args;
}

}  // namespace types

namespace {

using namespace types;

// Whether `ty` is a plain one-segment path (`Item`, `Item<'a>`,
// `method(..)`), the form an associated item constraint starts with.
Node* single_segment_of(Node* ty) {
  if (ty->kind != NodeKind::TypePath || ty->size() != 1) return nullptr;
  Node* path = ty->elems()[0].node();
  if (!path || path->size() != 1 || !path->elems()[0].is_node()) return nullptr;
  Node* seg = path->elems()[0].node();
  return seg->kind == NodeKind::PathSegment ? seg : nullptr;
}

// The value of an associated item binding: a type or a const argument.
Node* parse_assoc_value(Parser& p) {
  if (peek_const_arg_start(p)) return parse_const_arg(p);
  return p.parse_type();
}

// The rest of `Item = T`, `Item<'a> = T`, `N = 3`, `Item: Bound`,
// `method(..): Send`, after the segment `seg` was parsed as a type.
Node* parse_assoc_arg_rest(Parser& p, Node* seg) {
  Node* arg = p.make(NodeKind::AssocArg);
  p.append_elems(arg, *seg);
  if (p.peek_punct(':')) {
    p.bump(arg);
    Node* bounds = p.parse_bounds();
    if (!bounds) return nullptr;
    p.push(arg, bounds);
    return arg;
  }
  p.bump(arg);  // `=`
  Node* value = parse_assoc_value(p);
  if (!value) return nullptr;
  p.push(arg, value);
  return arg;
}

// A forwarded expression (`$n` of an `expr` fragment) standing as a const
// argument: an invisible group whose first token starts a literal or block.
// The stream is flat, so the group's contents follow its Open token.
bool peek_group_const_arg(const Parser& p) {
  if (!p.peek_open(Delim::None)) return false;
  const Tok* first = p.peek() + 1;
  return first->kind == TokKind::Literal || first->is_punct('-') || first->is_open(Delim::Brace) ||
         first->is_ident("true") || first->is_ident("false");
}

// Open(none) Expr Close as a const argument (Forwarded).
Node* parse_group_const_arg(Parser& p) {
  Node* expr = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(expr, Delim::None, saved)) return nullptr;
  Node* inner = p.parse_expr();
  if (!inner) return nullptr;
  p.push(expr, inner);
  if (!p.leave(expr, saved)) return nullptr;
  return expr;
}

// One generic argument: a lifetime, a const argument, an associated item
// binding or constraint, or a type.
Node* parse_generic_arg(Parser& p) {
  // `'a + Trait` is an old-style trait object, `'a` alone a lifetime.
  const int lifetime = p.lifetime_trees();
  if (lifetime && !p.peek_punct('+', lifetime)) return p.parse_lifetime();
  if (peek_const_arg_start(p)) return parse_const_arg(p);
  if (peek_group_const_arg(p)) return parse_group_const_arg(p);
  Node* ty = p.parse_type();
  if (!ty) return nullptr;
  Node* seg = single_segment_of(ty);
  bool binds = peek_punct_not_eq(p, '=') || peek_single_colon(p);
  if (seg && binds && is_segment_ident(seg->elems()[0].tok())) return parse_assoc_arg_rest(p, seg);
  return ty;
}

// Generic arguments start at the cursor in a type path: `<` (but not `<=`),
// `::<`.
bool peek_type_generic_args(const Parser& p) {
  if (p.peek_punct('<')) return !p.peek_op("<=");
  return p.peek_op("::") && p.peek_punct('<', 2);
}

bool peek_paren_args(const Parser& p) {
  if (p.peek_open(Delim::Paren)) return true;
  return p.peek_op("::") && p.peek_open(Delim::Paren, 2);
}

// Ident (GenericArgs | ParenArgs)?
Node* parse_path_segment(Parser& p, PathStyle style) {
  Node* seg = p.make(NodeKind::PathSegment);
  const Tok* t = p.peek();
  if (!t || !is_segment_ident(*t)) return p.fail_expected("path segment");
  p.bump(seg);
  Node* args = nullptr;
  if (style == PathStyle::Type && peek_type_generic_args(p)) {
    args = parse_generic_args_in(p);
  } else if (style == PathStyle::Type && peek_paren_args(p)) {
    args = parse_paren_args(p);
  } else if (style == PathStyle::Expr && p.peek_op("::") && p.peek_punct('<', 2)) {
    args = parse_generic_args_in(p);
  } else {
    return seg;
  }
  if (!args) return nullptr;
  p.push(seg, args);
  return seg;
}

// `<` Type (`as` Path)? `>`
Node* parse_qself(Parser& p) {
  Node* q = p.make(NodeKind::QSelf);
  if (!p.expect_punct(q, '<')) return nullptr;
  Node* ty = p.parse_type();
  if (!ty) return nullptr;
  p.push(q, ty);
  if (p.peek_keyword("as")) {
    p.bump(q);
    Node* trait = p.parse_path(PathStyle::Type);
    if (!trait) return nullptr;
    p.push(q, trait);
  }
  if (!p.expect_punct(q, '>')) return nullptr;
  return q;
}

// A forwarded path at the start: a Forwarded node around the Path.
bool parse_group_path_start(Parser& p, Node* path, PathStyle style) {
  Node* group = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(group, Delim::None, saved)) return false;
  Node* inner = p.parse_path(style);
  if (!inner) return false;
  p.push(group, inner);
  if (!p.leave(group, saved)) return false;
  p.push(path, group);
  return true;
}

// `::` followed by a segment.
bool peek_segment_continues(const Parser& p) {
  if (!p.peek_op("::")) return false;
  const Tok* t = p.peek(2);
  return t && is_segment_ident(*t);
}

}  // namespace

// A path: `a::b`, `::a`, `<T as Tr>::A`, `Vec<T>`, `Vec::<T>`.
Node* Parser::parse_path(PathStyle style) {
  DepthGuard g(*this);
  if (!g) return nullptr;
  Node* path = make(NodeKind::Path);
  if (peek_open(Delim::None)) {
    if (!parse_group_path_start(*this, path, style)) return nullptr;
  } else if (peek_punct('<')) {
    Node* q = parse_qself(*this);
    if (!q) return nullptr;
    push(path, q);
    if (!expect_op(path, "::")) return nullptr;
    Node* seg = parse_path_segment(*this, style);
    if (!seg) return nullptr;
    push(path, seg);
  } else {
    if (peek_op("::")) bump_op(path, "::");
    Node* seg = parse_path_segment(*this, style);
    if (!seg) return nullptr;
    push(path, seg);
  }
  while (peek_segment_continues(*this)) {
    bump_op(path, "::");
    Node* seg = parse_path_segment(*this, style);
    if (!seg) return nullptr;
    push(path, seg);
  }
  return path;
}

Node* types::parse_generic_args_in(Parser& p) {
  Node* args = p.make(NodeKind::GenericArgs);
  if (p.peek_op("::")) p.bump_op(args, "::");
  if (!p.expect_punct(args, '<')) return nullptr;
  while (!p.peek_punct('>')) {
    if (p.at_end()) return p.fail_expected("`>`");
    Node* arg = parse_generic_arg(p);
    if (!arg) return nullptr;
    p.push(args, arg);
    if (p.peek_punct(',')) {
      p.bump(args);
    } else if (!p.peek_punct('>')) {
      return p.fail_expected("`,` or `>`");
    }
  }
  // One `>` only: in `Vec<Vec<u8>>` the next `>` closes the outer list, and
  // in `Vec<u8>=` the `=` stays for the caller.
  p.bump(args);
  return args;
}

// Generic arguments `<T, 'a, N = 3>` or `::<T>`.
Node* Parser::parse_generic_args() {
  DepthGuard g(*this);
  if (!g) return nullptr;
  return types::parse_generic_args_in(*this);
}

}  // namespace quorvel
