#include "syntax/views_fn.h"

#include "syntax/printer.h"

namespace quorvel {

// ---- Parameters ------------------------------------------------------------------------

void Receiver::set_lifetime(Lifetime lifetime) const { set_lifetime_after_amp(*n_, lifetime.node()); }

void Receiver::remove_mut() const {
  const size_t m = find_keyword(*n_, "mut");
  if (m != kNone) erase_elem(*n_, m);
}

namespace {

// Index of a typed parameter's pattern: the node before its `:`.
size_t pat_index(const Node& param) {
  const size_t colon = find_punct(param, ':');
  if (colon == kNone) return kNone;  // a parameter written as a type alone
  for (size_t i = attrs_end(param); i < colon; ++i) {
    if (param.elems[i].is_node()) return i;
  }
  return kNone;
}

}  // namespace

Pat Param::pat() const {
  const size_t i = pat_index(*n_);
  return i == kNone ? Pat() : Pat(n_->elems[i].node);
}

void Param::set_pat(Pat pat) const {
  const size_t i = pat_index(*n_);
  if (i != kNone) n_->elems[i] = Elem::of(pat.node());
}

Type Param::type() const {
  const size_t ty = last_node(*n_);
  if (ty == kNone || n_->elems[ty].node->kind == NodeKind::Attr) return Type();
  return Type(n_->elems[ty].node);
}

// ---- Signature -------------------------------------------------------------------------

const Tok* Signature::async_token() const {
  const size_t at = find_keyword(*n_, "async");
  return at != kNone && at < find_keyword(*n_, "fn") ? &n_->elems[at].tok : nullptr;
}

void Signature::remove_async() const {
  const size_t at = find_keyword(*n_, "async");
  if (at != kNone && at < find_keyword(*n_, "fn")) erase_elem(*n_, at);
}

void Signature::set_fn_span(Span span) const {
  const size_t fn = find_keyword(*n_, "fn");
  if (fn != kNone) n_->elems[fn].tok.span = span;
}

const Tok* Signature::name() const {
  const size_t fn = find_keyword(*n_, "fn");
  if (fn == kNone || fn + 1 >= n_->elems.size() || !n_->elems[fn + 1].is_tok()) return nullptr;
  return &n_->elems[fn + 1].tok;
}

void Signature::set_generics(Generics generics) const {
  const size_t fn = find_keyword(*n_, "fn");
  insert_elem(*n_, fn == kNone ? 0 : fn + 2, Elem::of(generics.node()));
}

void Signature::set_ret_type(Node* ret) const {
  const size_t old = find_node(*n_, NodeKind::RetType);
  if (old != kNone) {
    n_->elems[old] = Elem::of(ret);
    return;
  }
  const size_t params = find_node(*n_, NodeKind::ParamList);
  insert_elem(*n_, params == kNone ? n_->elems.size() : params + 1, Elem::of(ret));
}

void Signature::set_where_clause(WhereClause where) const {
  size_t after = find_node(*n_, NodeKind::RetType);
  if (after == kNone) after = find_node(*n_, NodeKind::ParamList);
  insert_elem(*n_, after == kNone ? n_->elems.size() : after + 1, Elem::of(where.node()));
}

// ---- Block -----------------------------------------------------------------------------

const Tok* Block::open_brace() const {
  size_t open = 0;
  size_t close = 0;
  return block_braces(*n_, open, close) ? &n_->elems[open].tok : nullptr;
}

const Tok* Block::close_brace() const {
  size_t open = 0;
  size_t close = 0;
  return block_braces(*n_, open, close) ? &n_->elems[close].tok : nullptr;
}

void Block::print_statements(TokenStream& out) const {
  for (const Elem& e : n_->elems) {
    if (e.is_node() && e.node->kind != NodeKind::Attr) print(*e.node, out);
  }
}

Block Block::copy_without_inner_attrs(Arena& arena) const {
  Node* copy = arena.make(NodeKind::Block);
  copy->elems.reserve(n_->elems.size());
  for (const Elem& e : n_->elems) {
    if (e.is_tok() || e.node->kind != NodeKind::Attr) copy->elems.push_back(e);
  }
  return Block(copy);
}

void Block::replace_statements(Node* with) const {
  size_t open = 0;
  size_t close = 0;
  if (!block_braces(*n_, open, close)) return;
  ElemList elems(n_->elems.pool());
  elems.reserve(n_->elems.size() + 3);
  elems.push_back(n_->elems[open]);
  for (const Elem& e : n_->elems) {
    if (e.is_node() && e.node->kind == NodeKind::Attr) elems.push_back(e);
  }
  elems.push_back(Elem::of(with));
  elems.push_back(n_->elems[close]);
  n_->elems = std::move(elems);
}

}  // namespace quorvel
