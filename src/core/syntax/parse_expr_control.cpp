// Expressions introduced by a keyword or a label: blocks (`unsafe`, `async`,
// `const`, `try`, `gen`, labelled), `if`, `match`, loops, closures, `let`
// conditions and the jumps `return`, `break`, `continue`, `yield`, `become`.
#include "syntax/parse_expr_internal.h"

namespace quorvel {
namespace expr {

namespace {

Restrictions head_restrictions() {
  Restrictions r;
  r.no_struct = true;
  return r;
}

// Pushes `block` (a Block, or nullptr after a failure) into `node`.
Node* finish_with_block(Parser& p, Node* node) {
  Node* block = p.parse_block();
  if (!block) return nullptr;
  p.push(node, block);
  return node;
}

// A block after one keyword: `unsafe { }`, `const { }`, `try { }`.
Node* parse_keyword_block(Parser& p, NodeKind kind) {
  Node* node = p.make(kind);
  p.bump(node);
  return finish_with_block(p, node);
}

// `async { }`, `async move { }`, `async gen { }`, `gen { }`, `gen move { }`.
Node* parse_async_block(Parser& p) {
  Node* node = p.make(NodeKind::ExprAsync);
  if (p.peek_keyword("async")) p.bump(node);
  if (p.peek_keyword("gen")) p.bump(node);
  if (p.peek_keyword("move")) p.bump(node);
  return finish_with_block(p, node);
}

// A label: `'a:`.
Node* parse_label(Parser& p) {
  Node* node = p.make(NodeKind::Label);
  Node* lifetime = p.parse_lifetime();
  if (!lifetime) return nullptr;
  p.push(node, lifetime);
  if (!p.expect_punct(node, ':')) return nullptr;
  return node;
}

Node* start_node(Parser& p, NodeKind kind, Node* label) {
  Node* node = p.make(kind);
  if (label) p.push(node, label);
  return node;
}

// `loop { }`.
Node* parse_loop(Parser& p, Node* label) {
  Node* node = start_node(p, NodeKind::ExprLoop, label);
  p.bump(node);
  return finish_with_block(p, node);
}

// `while cond { }`, `while let Some(x) = it.next() { }`.
Node* parse_while(Parser& p, Node* label) {
  Node* node = start_node(p, NodeKind::ExprWhile, label);
  p.bump(node);
  Node* cond = parse_expr_res(p, head_restrictions());
  if (!cond) return nullptr;
  p.push(node, cond);
  return finish_with_block(p, node);
}

// `for pat in iter { }`.
Node* parse_for(Parser& p, Node* label) {
  Node* node = start_node(p, NodeKind::ExprFor, label);
  p.bump(node);
  Node* pat = p.parse_pat();
  if (!pat) return nullptr;
  p.push(node, pat);
  if (!p.expect_keyword(node, "in")) return nullptr;
  Node* iter = parse_expr_res(p, head_restrictions());
  if (!iter) return nullptr;
  p.push(node, iter);
  return finish_with_block(p, node);
}

// A labelled block or loop: `'a: { }`, `'a: loop { }`, `'a: while ..`,
// `'a: for ..`.
Node* parse_labeled(Parser& p) {
  Node* label = parse_label(p);
  if (!label) return nullptr;
  if (p.peek_keyword("loop")) return parse_loop(p, label);
  if (p.peek_keyword("while")) return parse_while(p, label);
  if (p.peek_keyword("for")) return parse_for(p, label);
  if (!p.peek_open(Delim::Brace) && !p.peek_open(Delim::None)) {
    return p.fail_expected("`loop`, `while`, `for` or a block after a label");
  }
  Node* node = start_node(p, NodeKind::ExprBlock, label);
  return finish_with_block(p, node);
}

// `if cond { } else if cond { } else { }`; the condition may be a chain of
// `let` bindings: `if let Some(x) = a && b && let Ok(y) = c { }`.
Node* parse_if(Parser& p) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* node = p.make(NodeKind::ExprIf);
  p.bump(node);
  Node* cond = parse_expr_res(p, head_restrictions());
  if (!cond) return nullptr;
  p.push(node, cond);
  if (!finish_with_block(p, node)) return nullptr;
  if (!p.peek_keyword("else")) return node;
  p.bump(node);
  Node* branch = p.peek_keyword("if") ? parse_if(p) : p.parse_block_expr();
  if (!branch) return nullptr;
  p.push(node, branch);
  return node;
}

// A `let` condition: `let Some(x) = opt`. The scrutinee binds tighter than
// `&&` and `||`, which chain conditions.
Node* parse_let_expr(Parser& p, Restrictions r) {
  Node* node = p.make(NodeKind::ExprLet);
  p.bump(node);
  Node* pat = p.parse_pat();
  if (!pat) return nullptr;
  p.push(node, pat);
  if (!p.expect_punct(node, '=')) return nullptr;
  Node* scrutinee = parse_assoc(p, kPrecCompare, without_stmt(r));
  if (!scrutinee) return nullptr;
  p.push(node, scrutinee);
  return node;
}

// One match arm: `pat if guard => body,`. A block-like body needs no comma.
Node* parse_arm(Parser& p) {
  Node* node = p.make(NodeKind::Arm);
  if (!p.parse_outer_attrs(node)) return nullptr;
  Node* pat = p.parse_pat();
  if (!pat) return nullptr;
  p.push(node, pat);
  if (p.peek_keyword("if")) {
    p.bump(node);
    Node* guard = p.parse_expr();
    if (!guard) return nullptr;
    p.push(node, guard);
  }
  if (!p.expect_op(node, "=>")) return nullptr;
  Restrictions body_r;
  body_r.stmt = true;
  Node* body = parse_expr_res(p, body_r);
  if (!body) return nullptr;
  p.push(node, body);
  if (p.peek_punct(',')) {
    p.bump(node);
  } else if (!p.at_end() && !is_block_like(*body)) {
    return p.fail_expected("`,` after a match arm");
  }
  return node;
}

// `match x { arms }`, inner attributes allowed before the arms.
Node* parse_match(Parser& p) {
  Node* node = p.make(NodeKind::ExprMatch);
  p.bump(node);
  Node* scrutinee = parse_expr_res(p, head_restrictions());
  if (!scrutinee) return nullptr;
  p.push(node, scrutinee);
  uint32_t saved = 0;
  if (!p.enter(node, Delim::Brace, saved)) return nullptr;
  if (!p.parse_inner_attrs(node)) return nullptr;
  while (!p.at_end()) {
    Node* arm = parse_arm(p);
    if (!arm) return nullptr;
    p.push(node, arm);
  }
  if (!p.leave(node, saved)) return nullptr;
  return node;
}

// An optional operand of a jump: `return x`, `break 'a x`, `yield x`.
bool parse_jump_operand(Parser& p, Node* node, Restrictions r) {
  if (!can_begin_expr(p, r)) return true;
  Node* value = parse_expr_res(p, without_stmt(r));
  if (!value) return false;
  p.push(node, value);
  return true;
}

bool parse_jump_label(Parser& p, Node* node) {
  if (!p.peek_lifetime()) return true;
  Node* lifetime = p.parse_lifetime();
  if (!lifetime) return false;
  p.push(node, lifetime);
  return true;
}

// `return x?`, `break 'a x?`, `continue 'a`, `yield x?`, `become f()`.
Node* parse_jump(Parser& p, NodeKind kind, Restrictions r) {
  Node* node = p.make(kind);
  p.bump(node);
  if (kind == NodeKind::ExprBreak || kind == NodeKind::ExprContinue) {
    if (!parse_jump_label(p, node)) return nullptr;
  }
  if (kind == NodeKind::ExprContinue) return node;
  if (kind == NodeKind::ExprBecome) {
    Node* call = parse_expr_res(p, without_stmt(r));
    if (!call) return nullptr;
    p.push(node, call);
    return node;
  }
  if (!parse_jump_operand(p, node, r)) return nullptr;
  return node;
}

// One closure parameter: `x`, `x: u8`, `(a, b): (u8, u8)`, `#[attr] x`.
Node* parse_closure_param(Parser& p) {
  Node* node = p.make(NodeKind::ClosureParam);
  if (!p.parse_outer_attrs(node)) return nullptr;
  Node* pat = p.parse_pat_no_top_alt();
  if (!pat) return nullptr;
  p.push(node, pat);
  if (p.peek_punct(':') && !p.peek_op("::")) {
    p.bump(node);
    Node* ty = p.parse_type();
    if (!ty) return nullptr;
    p.push(node, ty);
  }
  return node;
}

// `|a, b: u8|` or `||`.
bool parse_closure_params(Parser& p, Node* node) {
  if (!p.expect_punct(node, '|')) return false;
  while (!p.peek_punct('|')) {
    Node* param = parse_closure_param(p);
    if (!param) return false;
    p.push(node, param);
    if (p.peek_punct('|')) break;
    if (!p.expect_punct(node, ',')) return false;
  }
  p.bump(node);  // closing `|`
  return true;
}

// `for<'a>` before a closure.
Node* parse_closure_binder(Parser& p) {
  Node* node = p.make(NodeKind::ForBinder);
  p.bump(node);
  Node* generics = p.parse_generics_opt();
  if (!generics) return p.ok() ? p.fail_expected("`<`") : nullptr;
  p.push(node, generics);
  return node;
}

// Whether the cursor is at a closure's modifiers and `|`, as in `move |x|`,
// `async move || ..`, `static ||`, `const ||`.
bool peek_closure_after_modifiers(const Parser& p) {
  int i = 0;
  for (std::string_view word : {"const", "static", "async", "move"}) {
    if (p.peek_keyword(word, i)) ++i;
  }
  return i > 0 && p.peek_punct('|', i);
}

// The block or labelled form a keyword at the cursor starts, if any.
Node* parse_block_keyword(Parser& p, Restrictions r) {
  if (p.peek_keyword("unsafe") && p.peek_open(Delim::Brace, 1)) {
    return parse_keyword_block(p, NodeKind::ExprUnsafe);
  }
  if (p.peek_keyword("const") && p.peek_open(Delim::Brace, 1)) {
    return parse_keyword_block(p, NodeKind::ExprConstBlock);
  }
  if (p.peek_keyword("try") && p.peek_open(Delim::Brace, 1)) {
    return parse_keyword_block(p, NodeKind::ExprTryBlock);
  }
  if (p.peek_keyword("async")) {
    int i = 1;
    if (p.peek_keyword("gen", i)) ++i;
    if (p.peek_keyword("move", i)) ++i;
    if (p.peek_open(Delim::Brace, i)) return parse_async_block(p);
  }
  // `gen` is an ordinary name outside its block; in a condition head `gen {`
  // is a variable and the block after it.
  if (p.peek_ident() && p.peek_keyword("gen")) {
    bool with_move = p.peek_keyword("move", 1) && p.peek_open(Delim::Brace, 2);
    bool bare = p.peek_open(Delim::Brace, 1) && !r.no_struct;
    if (with_move || bare) return parse_async_block(p);
  }
  return nullptr;
}

// The keywords of the jumps, which all take an optional operand.
struct JumpKeyword {
  std::string_view word;
  NodeKind kind;
};
constexpr JumpKeyword kJumpKeywords[] = {
    {"return", NodeKind::ExprReturn}, {"break", NodeKind::ExprBreak},
    {"continue", NodeKind::ExprContinue}, {"yield", NodeKind::ExprYield},
    {"become", NodeKind::ExprBecome},
};

// The control-flow form a keyword at the cursor starts, if any.
Node* parse_control_keyword(Parser& p, Restrictions r) {
  if (p.peek_keyword("if")) return parse_if(p);
  if (p.peek_keyword("match")) return parse_match(p);
  if (p.peek_keyword("loop")) return parse_loop(p, nullptr);
  if (p.peek_keyword("while")) return parse_while(p, nullptr);
  if (p.peek_keyword("for")) {
    return p.peek_punct('<', 1) ? parse_closure(p, r) : parse_for(p, nullptr);
  }
  if (p.peek_keyword("let")) return parse_let_expr(p, r);
  for (const JumpKeyword& jump : kJumpKeywords) {
    if (p.peek_keyword(jump.word)) return parse_jump(p, jump.kind, r);
  }
  return nullptr;
}

}  // namespace

Node* parse_closure(Parser& p, Restrictions r) {
  Node* node = p.make(NodeKind::ExprClosure);
  if (p.peek_keyword("for")) {
    Node* binder = parse_closure_binder(p);
    if (!binder) return nullptr;
    p.push(node, binder);
  }
  for (std::string_view word : {"const", "static", "async", "move"}) {
    if (p.peek_keyword(word)) p.bump(node);
  }
  if (!parse_closure_params(p, node)) return nullptr;
  Node* ret = p.parse_ret_type_opt();
  if (!p.ok()) return nullptr;
  if (ret) {
    // With a return type the body must be a block: `|x| -> u8 { x }`.
    p.push(node, ret);
    Node* body = p.parse_block_expr();
    if (!body) return nullptr;
    p.push(node, body);
    return node;
  }
  Node* body = parse_expr_res(p, without_stmt(r));
  if (!body) return nullptr;
  p.push(node, body);
  return node;
}

Node* parse_keyword_atom(Parser& p, Restrictions r) {
  if (const int lifetime = p.lifetime_trees()) {
    if (p.peek_punct(':', lifetime) && !p.peek_op("::", lifetime)) return parse_labeled(p);
    return p.fail_expected("expression, found a lifetime");
  }
  if (p.peek_punct('|') || peek_closure_after_modifiers(p)) return parse_closure(p, r);
  const Tok* t = p.peek();
  if (!t || t->kind != TokKind::Ident || t->raw) return nullptr;
  // Only reserved words and `gen` introduce anything here.
  if (!is_reserved_keyword(t->text()) && t->text() != "gen") return nullptr;
  Node* block = parse_block_keyword(p, r);
  if (block || !p.ok()) return block;
  return parse_control_keyword(p, r);
}

}  // namespace expr
}  // namespace quorvel
