// Functions: signatures, parameter lists, receivers and variadics.
#include "syntax/parse_item_internal.h"
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace {

using items::expect_item_name;

bool is_fn_qualifier(const Tok* t) {
  return t && t->is_ident_in({"const", "async", "gen", "unsafe", "safe"});
}

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`
// (each possibly followed by `: Type`), but not a path `self::X`.
bool peek_receiver(const Parser& p) {
  int i = 0;
  if (p.peek_punct('&')) {
    i = 1 + p.lifetime_trees(1);  // `&`, then `'a` or a forwarded lifetime
  }
  if (p.peek_keyword("mut", i)) ++i;
  return p.peek_keyword("self", i) && !p.peek_op("::", i + 1);
}

// Receiver after its attributes: `(& Lifetime? mut? | mut?) self (: Type)?`
Node* finish_receiver(Parser& p, Node* param) {
  param->kind = NodeKind::Receiver;
  if (p.peek_punct('&')) {
    p.bump(param);
    if (p.peek_lifetime()) {
      Node* lt = p.parse_lifetime();
      if (!lt) return nullptr;
      p.push(param, lt);
    }
  }
  if (p.peek_keyword("mut")) p.bump(param);
  if (!p.expect_keyword(param, "self")) return nullptr;
  if (types::peek_single_colon(p)) {
    p.bump(param);
    Node* ty = p.parse_type();
    if (!ty) return nullptr;
    p.push(param, ty);
  }
  return param;
}

// `...` of a C-variadic function; the pattern and `:` (if any) are already in
// `param`.
Node* finish_variadic(Parser& p, Node* param) {
  param->kind = NodeKind::Variadic;
  p.bump_op(param, "...");
  return param;
}

// A type-only parameter `Type` (edition 2015 trait methods).
Node* finish_anonymous_param(Parser& p, Node* param) {
  Node* ty = p.parse_type();
  if (!ty) return nullptr;
  p.push(param, ty);
  return param;
}

// One parameter: Receiver, `Attr* Pat : Type`, `Attr* (Pat :)? ...`, or, when
// `anonymous` is allowed, `Attr* Type`.
Node* parse_fn_param(Parser& p, bool anonymous) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* param = p.make(NodeKind::Param);
  if (!p.parse_outer_attrs(param)) return nullptr;
  if (peek_receiver(p)) return finish_receiver(p, param);
  if (p.peek_op("...")) return finish_variadic(p, param);
  Parser::Mark before = p.mark();
  Node* pat = p.parse_pat_no_top_alt();
  if (pat && types::peek_single_colon(p)) {
    p.push(param, pat);
    p.bump(param);
    if (p.peek_op("...")) return finish_variadic(p, param);
    Node* ty = p.parse_type();
    if (!ty) return nullptr;
    p.push(param, ty);
    return param;
  }
  if (anonymous && !p.failed_too_deep()) {
    p.reset(before);
    return finish_anonymous_param(p, param);
  }
  if (!pat) return nullptr;
  return p.fail_expected("`:`");
}

// `( Sep<(Receiver | Param | Variadic), ,> )`
Node* parse_param_list(Parser& p, bool anonymous) {
  Node* list = p.make(NodeKind::ParamList);
  uint32_t saved = 0;
  if (!p.enter(list, Delim::Paren, saved)) return nullptr;
  while (!p.at_end()) {
    Node* param = parse_fn_param(p, anonymous);
    if (!param) return nullptr;
    p.push(list, param);
    if (p.at_end()) break;
    if (!p.expect_punct(list, ',')) return nullptr;
  }
  if (!p.leave(list, saved)) return nullptr;
  return list;
}

}  // namespace

// `const? async? gen? (unsafe|safe)? Abi? fn Ident Generics? ParamList
//  RetType? WhereClause?`
Node* items::parse_signature_with(Parser& p, bool anonymous_params) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* sig = p.make(NodeKind::Signature);
  while (is_fn_qualifier(p.peek())) p.bump(sig);
  if (p.peek_keyword("extern")) {
    Node* abi = types::parse_abi(p);
    if (!abi) return nullptr;
    p.push(sig, abi);
  }
  if (!p.expect_keyword(sig, "fn")) return nullptr;
  if (!expect_item_name(p, sig)) return nullptr;
  if (Node* generics = p.parse_generics_opt()) {
    p.push(sig, generics);
  } else if (!p.ok()) {
    return nullptr;
  }
  Node* params = parse_param_list(p, anonymous_params);
  if (!params) return nullptr;
  p.push(sig, params);
  if (Node* ret = p.parse_ret_type_opt()) {
    p.push(sig, ret);
  } else if (!p.ok()) {
    return nullptr;
  }
  if (Node* where = p.parse_where_clause_opt()) {
    p.push(sig, where);
  } else if (!p.ok()) {
    return nullptr;
  }
  return sig;
}

Node* Parser::parse_signature() { return items::parse_signature_with(*this, false); }

// `Signature (Block | ;)`
Node* items::finish_fn(Parser& p, Node* item, bool anonymous_params) {
  item->kind = NodeKind::ItemFn;
  Node* sig = parse_signature_with(p, anonymous_params);
  if (!sig) return nullptr;
  p.push(item, sig);
  if (p.peek_punct(';')) {
    p.bump(item);
    return item;
  }
  Node* body = p.parse_block();
  if (!body) return nullptr;
  p.push(item, body);
  return item;
}

}  // namespace quorvel
