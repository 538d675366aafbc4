// Types: paths, references, pointers, slices, arrays, tuples, `!`, `_`,
// function pointers, `impl`/`dyn` bounds, bare trait objects, type macros
// and forwarded (invisible-group) types.

#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace types {

bool peek_type_start(const Parser& p, int n) {
  const Tok* t = p.peek(n);
  if (!t) return false;
  if (t->kind == TokKind::Open) return t->delim != Delim::Brace;
  if (t->kind == TokKind::Punct) {
    return t->ch == '&' || t->ch == '*' || t->ch == '!' || t->ch == '<' ||
           p.peek_op("::", n);
  }
  if (t->kind != TokKind::Ident) return false;
  static constexpr std::string_view kTypeWords[] = {"_",   "fn",  "unsafe", "extern",
                                                    "for", "impl", "dyn"};
  for (std::string_view w : kTypeWords) {
    if (t->is_ident(w)) return true;
  }
  return is_segment_ident(*t);
}

Node* parse_abi(Parser& p) {
  Node* abi = p.make(NodeKind::Abi);
  if (!p.expect_keyword(abi, "extern")) return nullptr;
  if (p.peek_literal()) p.bump(abi);
  return abi;
}

}  // namespace types

namespace {

using namespace types;

// Every type goes through parse_type_with, so its frame is paid once per
// level of type nesting. The helpers for the less common forms are kept out
// of line (`gnu::noinline`): inlined, their locals would all be added to that
// frame, more than doubling the stack a nested type uses.

// A reference type: `&'a mut T`.
Node* parse_type_ref(Parser& p) {
  Node* ty = p.make(NodeKind::TypeRef);
  p.bump(ty);  // `&`
  if (p.peek_lifetime()) {
    Node* lt = p.parse_lifetime();
    if (!lt) return nullptr;
    p.push(ty, lt);
  }
  if (p.peek_keyword("mut")) p.bump(ty);
  Node* inner = parse_type_with(p, false);
  if (!inner) return nullptr;
  p.push(ty, inner);
  return ty;
}

// A raw pointer type: `*const T`, `*mut T`.
Node* parse_type_ptr(Parser& p) {
  Node* ty = p.make(NodeKind::TypePtr);
  p.bump(ty);  // `*`
  if (p.peek_keyword("const") || p.peek_keyword("mut")) {
    p.bump(ty);
  } else {
    return p.fail_expected("`const` or `mut`");
  }
  Node* inner = parse_type_with(p, false);
  if (!inner) return nullptr;
  p.push(ty, inner);
  return ty;
}

// `()`, `(T,)`, `(A, B)`, or the parenthesized `(T)`.
[[gnu::noinline]] Node* parse_type_paren_or_tuple(Parser& p) {
  Node* ty = p.make(NodeKind::TypeTuple);
  uint32_t saved = 0;
  if (!p.enter(ty, Delim::Paren, saved)) return nullptr;
  bool comma = false;
  size_t count = 0;
  while (!p.at_end()) {
    Node* elem = p.parse_type();
    if (!elem) return nullptr;
    p.push(ty, elem);
    ++count;
    comma = false;
    if (p.at_end()) break;
    if (!p.expect_punct(ty, ',')) return nullptr;
    comma = true;
  }
  if (count == 1 && !comma) ty->kind = NodeKind::TypeParen;
  if (!p.leave(ty, saved)) return nullptr;
  return ty;
}

// A slice `[T]` or an array `[T; N]`.
[[gnu::noinline]] Node* parse_type_slice_or_array(Parser& p) {
  Node* ty = p.make(NodeKind::TypeSlice);
  uint32_t saved = 0;
  if (!p.enter(ty, Delim::Bracket, saved)) return nullptr;
  Node* elem = p.parse_type();
  if (!elem) return nullptr;
  p.push(ty, elem);
  if (p.peek_punct(';')) {
    ty->kind = NodeKind::TypeArray;
    p.bump(ty);
    Node* len = p.parse_expr();
    if (!len) return nullptr;
    p.push(ty, len);
  }
  if (!p.leave(ty, saved)) return nullptr;
  return ty;
}

// A forwarded type: Open(none) Type Close.
[[gnu::noinline]] Node* parse_type_group(Parser& p) {
  Node* ty = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(ty, Delim::None, saved)) return nullptr;
  Node* inner = p.parse_type();
  if (!inner) return nullptr;
  p.push(ty, inner);
  if (!p.leave(ty, saved)) return nullptr;
  return ty;
}

// One argument of a function pointer: `#[attr] name: T`, `_: T`, `T`, or
// the C variadic `...`.
Node* parse_fn_ptr_arg(Parser& p) {
  Node* arg = p.make(NodeKind::FnPtrArg);
  if (!p.parse_outer_attrs(arg)) return nullptr;
  if (p.peek_op("...")) {
    arg->kind = NodeKind::Variadic;
    p.bump_op(arg, "...");
    return arg;
  }
  if (p.peek_ident() && peek_single_colon(p, 1)) {
    p.bump(arg);
    p.bump(arg);
  }
  Node* ty = p.parse_type();
  if (!ty) return nullptr;
  p.push(arg, ty);
  return arg;
}

// A function pointer after its optional binder:
// `unsafe extern "C" fn(u8, ...) -> u8`.
[[gnu::noinline]] Node* parse_fn_ptr_rest(Parser& p, Node* ty) {
  if (p.peek_keyword("unsafe")) p.bump(ty);
  if (p.peek_keyword("extern")) {
    Node* abi = parse_abi(p);
    if (!abi) return nullptr;
    p.push(ty, abi);
  }
  if (!p.expect_keyword(ty, "fn")) return nullptr;
  uint32_t saved = 0;
  if (!p.enter(ty, Delim::Paren, saved)) return nullptr;
  while (!p.at_end()) {
    Node* arg = parse_fn_ptr_arg(p);
    if (!arg) return nullptr;
    p.push(ty, arg);
    if (p.at_end()) break;
    if (!p.expect_punct(ty, ',')) return nullptr;
  }
  if (!p.leave(ty, saved)) return nullptr;
  if (p.peek_op("->")) {
    Node* ret = parse_ret_type_with(p, false);
    if (!ret) return nullptr;
    p.push(ty, ret);
  }
  return ty;
}

bool peek_fn_ptr_head(const Parser& p) {
  return p.peek_keyword("fn") || p.peek_keyword("unsafe") || p.peek_keyword("extern");
}

// A trait object written without `dyn` whose first bound is `first`:
// `Trait + Send`, `for<'a> Fn(&'a u8) + 'static`.
[[gnu::noinline]] Node* parse_bare_trait_object(Parser& p, Node* first, bool allow_plus) {
  Node* ty = p.make(NodeKind::TypeTraitObject);
  Node* bounds = p.make(NodeKind::Bounds);
  p.push(bounds, first);
  p.push(ty, bounds);
  if (!parse_bound_list(p, bounds, allow_plus)) return nullptr;
  return ty;
}

// `for<'a>` then a function pointer or a bare trait object.
[[gnu::noinline]] Node* parse_type_for(Parser& p, bool allow_plus) {
  Node* binder = parse_for_binder(p);
  if (!binder) return nullptr;
  if (peek_fn_ptr_head(p)) {
    Node* ty = p.make(NodeKind::TypeFnPtr);
    p.push(ty, binder);
    return parse_fn_ptr_rest(p, ty);
  }
  Node* bound = p.make(NodeKind::TraitBound);
  p.push(bound, binder);
  if (!parse_trait_bound_rest(p, bound)) return nullptr;
  return parse_bare_trait_object(p, bound, allow_plus);
}

// `impl Bounds` or `dyn Bounds`; without `allow_plus` only one bound.
[[gnu::noinline]] Node* parse_type_with_keyword_bounds(Parser& p, NodeKind kind, bool allow_plus) {
  Node* ty = p.make(kind);
  p.bump(ty);  // `impl` / `dyn`
  Node* bounds = p.make(NodeKind::Bounds);
  if (!parse_bound_list(p, bounds, allow_plus)) return nullptr;
  if (bounds->empty()) return p.fail_expected("bound");
  p.push(ty, bounds);
  return ty;
}

bool path_has_qself(const Node& path) {
  return !path.empty() && path.elems()[0].is_node() &&
         path.elems()[0].node()->kind == NodeKind::QSelf;
}

// A type that starts with a path: `Vec<T>`, `<T as Tr>::A`, `m!(..)`, and
// in old code `Trait + Send`.
Node* parse_type_from_path(Parser& p, bool allow_plus) {
  Node* path = p.parse_path(PathStyle::Type);
  if (!path) return nullptr;
  if (p.peek_macro_bang()) {
    Node* mac = p.parse_macro_call(path);
    if (!mac) return nullptr;
    Node* ty = p.make(NodeKind::TypeMacro);
    p.push(ty, mac);
    return ty;
  }
  if (allow_plus && peek_punct_not_eq(p, '+') && !path_has_qself(*path)) {
    Node* bound = p.make(NodeKind::TraitBound);
    p.push(bound, path);
    return parse_bare_trait_object(p, bound, true);
  }
  Node* ty = p.make(NodeKind::TypePath);
  p.push(ty, path);
  return ty;
}

// `dyn` is a keyword unless edition 2015 code uses it as a path (`dyn::X`).
bool peek_dyn_keyword(const Parser& p) {
  if (!p.peek_keyword("dyn")) return false;
  return !p.peek_op("::", 1) && !p.peek_punct('<', 1);
}

// A lifetime followed by `+`.
bool peek_lifetime_plus(const Parser& p) {
  const int lifetime = p.lifetime_trees();
  return lifetime && p.peek_punct('+', lifetime);
}

// An invisible group that starts a longer path (`$p::Assoc`) or a macro
// call (`$p!(..)`) rather than standing as the whole type.
bool peek_group_path(const Parser& p) {
  return p.peek_op("::", 1) || (peek_punct_not_eq(p, '!', 1) && p.peek(2) &&
                                p.peek(2)->kind == TokKind::Open);
}

// A type introduced by a word: `_`, `for<'a> ..`, `unsafe`/`extern`/`fn`
// function pointers, `impl Bounds`, `dyn Bounds`. Returns nullptr without an
// error when no such word stands at the cursor.
[[gnu::noinline]] Node* parse_type_keyword(Parser& p, bool allow_plus) {
  if (p.peek_keyword("_")) {
    Node* ty = p.make(NodeKind::TypeInfer);
    p.bump(ty);
    return ty;
  }
  if (p.peek_keyword("for") && p.peek_punct('<', 1)) return parse_type_for(p, allow_plus);
  if (peek_fn_ptr_head(p)) return parse_fn_ptr_rest(p, p.make(NodeKind::TypeFnPtr));
  if (p.peek_keyword("impl")) {
    return parse_type_with_keyword_bounds(p, NodeKind::TypeImplTrait, allow_plus);
  }
  if (peek_dyn_keyword(p)) {
    return parse_type_with_keyword_bounds(p, NodeKind::TypeTraitObject, allow_plus);
  }
  return nullptr;
}

// `'` and the name, at the cursor.
Node* parse_plain_lifetime(Parser& p) {
  Node* lt = p.make(NodeKind::Lifetime);
  p.bump(lt);
  p.bump(lt);
  return lt;
}

}  // namespace

Node* types::parse_type_with(Parser& p, bool allow_plus) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  const Tok* t = p.peek();
  if (!t) return p.fail_expected("type");
  // `'a + Trait`, an old-style trait object (its lifetime maybe forwarded).
  if (allow_plus && (t->is_punct('\'') || t->is_open(Delim::None)) && peek_lifetime_plus(p)) {
    Node* lt = p.parse_lifetime();
    return lt ? parse_bare_trait_object(p, lt, true) : nullptr;
  }
  if (t->is_open(Delim::None)) {
    return peek_group_path(p) ? parse_type_from_path(p, allow_plus) : parse_type_group(p);
  }
  if (t->is_open(Delim::Paren)) return parse_type_paren_or_tuple(p);
  if (t->is_open(Delim::Bracket)) return parse_type_slice_or_array(p);
  if (t->is_punct('&')) return parse_type_ref(p);
  if (t->is_punct('*')) return parse_type_ptr(p);
  if (t->is_punct('!')) {
    Node* ty = p.make(NodeKind::TypeNever);
    p.bump(ty);
    return ty;
  }
  if (t->kind == TokKind::Ident) {
    if (Node* ty = parse_type_keyword(p, allow_plus)) return ty;
    if (!p.ok()) return nullptr;
  }
  if (peek_path_start(p)) return parse_type_from_path(p, allow_plus);
  return p.fail_expected("type");
}

// A type where `+` may continue it: `dyn A + B`, `impl A + 'a`.
Node* Parser::parse_type() { return types::parse_type_with(*this, true); }

// A type where `+` may not follow: after `&`, `*const` and as a function
// pointer's return type.
Node* Parser::parse_type_no_bounds() { return types::parse_type_with(*this, false); }

// A lifetime: `'a`, `'static`, `'_`; a forwarded `$l` in a Forwarded node
// for each of its invisible groups (read without recursion, however many).
Node* Parser::parse_lifetime() {
  if (!peek_lifetime()) return fail_expected("lifetime");
  if (peek_open(Delim::None)) {
    ForwardedGroups groups;
    enter_forwarded(groups);
    return leave_forwarded(groups, parse_plain_lifetime(*this));
  }
  return parse_plain_lifetime(*this);
}

// `-> Type`, or nullptr when there is no `->`.
Node* Parser::parse_ret_type_opt() {
  if (!peek_op("->")) return nullptr;
  return types::parse_ret_type_with(*this, true);
}

}  // namespace quorvel
