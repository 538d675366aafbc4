// Blocks and statements: `let` (with `else`), items in blocks, statement
// macros, expression statements and empty statements.

#include "syntax/parse_expr_internal.h"

namespace quorvel {

namespace {

using expr::Restrictions;

// Keywords that also start items but start an expression here: `unsafe { }`,
// `async move { }`, `const { }`, `static || ..`, `gen { }`.
bool peek_expr_not_item(const Parser& p) {
  if (p.peek_keyword("unsafe")) return p.peek_open(Delim::Brace, 1);
  if (p.peek_keyword("const")) {
    return p.peek_open(Delim::Brace, 1) || p.peek_punct('|', 1) || p.peek_keyword("move", 1);
  }
  if (p.peek_keyword("async")) {
    return p.peek_open(Delim::Brace, 1) || p.peek_punct('|', 1) || p.peek_keyword("move", 1) ||
           (p.peek_keyword("gen", 1) && !p.peek_keyword("fn", 2));
  }
  if (p.peek_keyword("static")) {
    return p.peek_punct('|', 1) || p.peek_keyword("move", 1) || p.peek_keyword("async", 1);
  }
  if (p.peek_keyword("gen")) return p.peek_open(Delim::Brace, 1) || p.peek_keyword("move", 1);
  return false;
}

// Whether an item starts at the cursor (after any outer attributes).
bool peek_item(const Parser& p) { return !peek_expr_not_item(p) && p.peek_item_start(); }

// The rest of a `let` statement after its attributes:
// `let pat: Type = expr else { .. };`. The `;` is optional when
// `semi_optional` (a statement forwarded in an invisible group).
Node* finish_let(Parser& p, Node* node, bool semi_optional) {
  p.bump(node);  // `let`
  Node* pat = p.parse_pat();
  if (!pat) return nullptr;
  p.push(node, pat);
  if (p.peek_punct(':') && !p.peek_op("::")) {
    p.bump(node);
    Node* ty = p.parse_type();
    if (!ty) return nullptr;
    p.push(node, ty);
  }
  if (p.peek_punct('=') && !p.peek_op("==")) {
    p.bump(node);
    Node* init = p.parse_expr();
    if (!init) return nullptr;
    p.push(node, init);
    if (p.peek_keyword("else")) {
      p.bump(node);
      Node* diverge = p.parse_block();
      if (!diverge) return nullptr;
      p.push(node, diverge);
    }
  }
  if (p.peek_punct(';')) {
    p.bump(node);
  } else if (!semi_optional) {
    return p.fail_expected("`;`");
  }
  return node;
}

// An item in a block: `fn f() {}`, `struct S;`, `use a::b;`, `macro_rules!`.
Node* parse_item_stmt(Parser& p) {
  Node* node = p.make(NodeKind::StmtItem);
  Node* item = p.parse_item(ItemContext::Block);
  if (!item) return nullptr;
  p.push(node, item);
  return node;
}

// A macro call statement: `m!(..);`, `m! { .. }`. `e` is the ExprMacro
// that was parsed; its attributes and call move to the statement.
Node* to_stmt_macro(Parser& p, Node* e) {
  Node* node = p.make(NodeKind::StmtMacro);
  p.append_elems(node, *e);
  e->clear();
  if (p.peek_punct(';')) p.bump(node);
  return node;
}

// An expression statement: `f();`, `x += 1;`, `if a { } else { }`, or the
// block's final expression without `;`.
Node* parse_expr_stmt(Parser& p, Node* attrs) {
  Restrictions r;
  r.stmt = true;
  Node* e = expr::parse_expr_res(p, r, attrs);
  if (!e) return nullptr;
  bool block_like = expr::is_block_like(*e);
  if (e->kind == NodeKind::ExprMacro && (block_like || p.peek_punct(';'))) {
    return to_stmt_macro(p, e);
  }
  Node* node = p.make(NodeKind::StmtExpr);
  p.push(node, e);
  if (p.peek_punct(';')) {
    p.bump(node);
  } else if (!block_like && !p.at_end()) {
    return p.fail_expected("`;`");
  }
  return node;
}

// What an invisible group at the start of a statement holds.
enum class GroupStmt { Let, Item, Expr };

GroupStmt classify_group_stmt(Parser& p) {
  Parser::Mark m = p.mark();
  Node scratch(NodeKind::Pending);
  uint32_t saved = 0;
  GroupStmt kind = GroupStmt::Expr;
  if (p.enter(&scratch, Delim::None, saved) && p.parse_outer_attrs(&scratch)) {
    if (p.peek_keyword("let")) {
      kind = GroupStmt::Let;
    } else if (peek_item(p)) {
      kind = GroupStmt::Item;
    }
  }
  p.reset(m);
  return kind;
}

// A statement forwarded by a declarative macro in an invisible group
// (`$s:stmt`, `$i:item`): a Forwarded node around the StmtLet, or a StmtItem
// holding a Forwarded node around the item. A `;` after the group belongs
// to the StmtItem; after a `let` it is a statement of its own (StmtEmpty).
Node* parse_group_stmt(Parser& p, GroupStmt kind) {
  Node* group = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(group, Delim::None, saved)) return nullptr;
  Node* inner = nullptr;
  if (kind == GroupStmt::Let) {
    inner = p.make(NodeKind::StmtLet);
    if (!p.parse_outer_attrs(inner)) return nullptr;
    if (!finish_let(p, inner, true)) return nullptr;
  } else {
    inner = p.parse_item(ItemContext::Block);
    if (!inner) return nullptr;
  }
  p.push(group, inner);
  if (!p.leave(group, saved)) return nullptr;
  if (kind == GroupStmt::Let) return group;
  Node* node = p.make(NodeKind::StmtItem);
  p.push(node, group);
  if (p.peek_punct(';')) p.bump(node);
  return node;
}

// The statements of a block or statement list, up to the end of the group.
bool parse_stmts_into(Parser& p, Node* into) {
  while (!p.at_end()) {
    Node* stmt = p.parse_stmt();
    if (!stmt) return false;
    p.push(into, stmt);
  }
  return true;
}

// A block forwarded by a declarative macro (`$b:block`) in its invisible
// groups: a Forwarded node around the Block for each group.
Node* parse_forwarded_block(Parser& p) {
  Parser::ForwardedGroups groups;
  p.enter_forwarded(groups);
  Node* block = p.parse_block();
  return block ? p.leave_forwarded(groups, block) : nullptr;
}

}  // namespace

// `{ #![inner] stmts }`, or a forwarded one. No DepthGuard of its own: it
// recurses only through parse_stmt and the attribute parser, which both
// hold one.
Node* Parser::parse_block() {
  if (peek_open(Delim::None)) return parse_forwarded_block(*this);
  Node* node = make(NodeKind::Block);
  uint32_t saved = 0;
  if (!enter(node, Delim::Brace, saved)) return nullptr;
  if (!parse_inner_attrs(node)) return nullptr;
  if (!parse_stmts_into(*this, node)) return nullptr;
  if (!leave(node, saved)) return nullptr;
  return node;
}

Node* Parser::parse_stmt() {
  DepthGuard g(*this);
  if (!g) return nullptr;
  if (peek_punct(';')) {
    Node* node = make(NodeKind::StmtEmpty);
    bump(node);
    return node;
  }
  if (peek_open(Delim::None)) {
    GroupStmt kind = classify_group_stmt(*this);
    if (kind != GroupStmt::Expr) return parse_group_stmt(*this, kind);
  }
  Mark start = mark();
  Node* attrs = nullptr;
  if (!expr::parse_attrs_into(*this, attrs)) return nullptr;
  if (peek_keyword("let")) {
    Node* node = make(NodeKind::StmtLet);
    expr::attach_attrs(*this, node, attrs);
    return finish_let(*this, node, false);
  }
  if (peek_item(*this)) {
    // The item parses its own attributes.
    reset(start);
    return parse_item_stmt(*this);
  }
  return parse_expr_stmt(*this, attrs);
}

Node* Parser::parse_stmt_list() {
  Node* node = make(NodeKind::StmtList);
  if (!parse_stmts_into(*this, node)) return nullptr;
  return node;
}

}  // namespace quorvel
