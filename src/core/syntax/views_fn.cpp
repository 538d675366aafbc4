#include "syntax/views_fn.h"

#include "syntax/printer.h"

namespace quorvel {

// ---- Parameters ------------------------------------------------------------------------

void Receiver::set_lifetime(Arena& arena, Lifetime lifetime) const {
  set_lifetime_after_amp(arena, *n_, lifetime.node());
}

void Receiver::remove_mut() const {
  const size_t m = find_keyword(*n_, "mut");
  if (m != kNone) erase_elem(*n_, m);
}

namespace {

// Index of a typed parameter's pattern: the node before its `:`.
size_t pat_index(const Node& param) {
  const size_t colon = find_punct(param, ':');
  if (colon == kNone) return kNone;  // a parameter written as a type alone
  // An attribute is a node too, so the search starts past the leading ones: `#[a] x: u8` is Attr,
  // pattern, `:`, type, and gives 1.
  for (size_t i = attrs_end(param); i < colon; ++i) {
    if (param.elems()[i].is_node()) return i;
  }
  return kNone;
}

}  // namespace

Pat Param::pat() const {
  const size_t i = pat_index(*n_);
  return i == kNone ? Pat() : Pat(n_->elems()[i].node());
}

void Param::set_pat(Pat pat) const {
  const size_t i = pat_index(*n_);
  if (i != kNone) n_->set(i, Elem::of(pat.node()));
}

Type Param::type() const {
  const size_t ty = last_node(*n_);
  if (ty == kNone || n_->elems()[ty].node()->kind == NodeKind::Attr) return Type();
  return Type(n_->elems()[ty].node());
}

// ---- Signature -------------------------------------------------------------------------

const Tok* Signature::async_token() const {
  const size_t at = find_keyword(*n_, "async");
  // Only an `async` before `fn` counts. The pointer is to the token, not its element, so it still
  // holds after remove_async().
  return at != kNone && at < find_keyword(*n_, "fn") ? &n_->elems()[at].tok() : nullptr;
}

void Signature::remove_async() const {
  const size_t at = find_keyword(*n_, "async");
  if (at != kNone && at < find_keyword(*n_, "fn")) erase_elem(*n_, at);
}

void Signature::set_fn_span(Arena& arena, Span span) const {
  const size_t fn = find_keyword(*n_, "fn");
  if (fn == kNone) return;
  // Other elements may point at the same token and must keep their span, so a changed copy takes
  // its place here.
  Tok moved = n_->elems()[fn].tok();
  moved.span = span;
  n_->set(fn, Elem::of(arena.token(moved)));
}

const Tok* Signature::name() const {
  const size_t fn = find_keyword(*n_, "fn");
  if (fn == kNone || fn + 1 >= n_->size() || !n_->elems()[fn + 1].is_tok()) return nullptr;
  return &n_->elems()[fn + 1].tok();
}

void Signature::set_generics(Arena& arena, Generics generics) const {
  const size_t fn = find_keyword(*n_, "fn");
  // In `async fn f()`, `fn` is at 1 and the generics go in at 3, after the name. Nothing is
  // replaced, so the signature must have no generics yet.
  insert_elem(arena, *n_, fn == kNone ? 0 : fn + 2, Elem::of(generics.node()));
}

void Signature::set_ret_type(Arena& arena, Node* ret) const {
  const size_t old = find_node(*n_, NodeKind::RetType);
  if (old != kNone) {
    n_->set(old, Elem::of(ret));
    return;
  }
  const size_t params = find_node(*n_, NodeKind::ParamList);
  // A where clause already there ends up behind the return type, so the two setters work in either
  // order.
  insert_elem(arena, *n_, params == kNone ? n_->size() : params + 1, Elem::of(ret));
}

void Signature::set_where_clause(Arena& arena, WhereClause where) const {
  size_t after = find_node(*n_, NodeKind::RetType);
  if (after == kNone) after = find_node(*n_, NodeKind::ParamList);
  insert_elem(arena, *n_, after == kNone ? n_->size() : after + 1, Elem::of(where.node()));
}

// ---- Block -----------------------------------------------------------------------------

const Tok* Block::open_brace() const {
  size_t open = 0;
  size_t close = 0;
  return block_braces(*n_, open, close) ? &ungroup(n_)->elems()[open].tok() : nullptr;
}

const Tok* Block::close_brace() const {
  size_t open = 0;
  size_t close = 0;
  return block_braces(*n_, open, close) ? &ungroup(n_)->elems()[close].tok() : nullptr;
}

void Block::print_statements(TokRefs& out) const {
  for (const Elem& e : ungroup(n_)->elems()) {
    if (e.is_node() && e.node()->kind != NodeKind::Attr) print(*e.node(), out);
  }
}

namespace {

// A copy of the Block `block`, without its inner attributes.
Node* block_copy_without_inner_attrs(Arena& arena, const Node& block) {
  Node* copy = arena.make(NodeKind::Block);
  const ConstElemSpan elems = block.elems();
  arena.assign(*copy, elems.begin(), elems.end());
  for (size_t i = copy->size(); i-- > 0;) {
    if (elems[i].is_node() && elems[i].node()->kind == NodeKind::Attr) copy->erase(i);
  }
  return copy;
}

// A copy of the Forwarded node `group` holding `inner` in place of its
// contents.
Node* group_copy_around(Arena& arena, const Node& group, Node* inner) {
  Node* copy = arena.make(group.kind);
  const ConstElemSpan elems = group.elems();
  arena.assign(*copy, elems.begin(), elems.end());
  for (size_t i = 0; i < copy->size(); ++i) {
    if (elems[i].is_node() && elems[i].node()->kind != NodeKind::Attr) {
      copy->set(i, Elem::of(inner));
    }
  }
  return copy;
}

}  // namespace

Block Block::copy_without_inner_attrs(Arena& arena) const {
  // The groups from the outside in; then the copies from the inside out.
  List<const Node*> groups;
  const Node* at = n_;
  while (is_group_kind(at->kind) && group_content(*at)) {
    groups.push_back(at);
    at = group_content(*at);
  }
  Node* copy = block_copy_without_inner_attrs(arena, *ungroup(n_));
  for (size_t i = groups.size(); i-- > 0;) copy = group_copy_around(arena, *groups[i], copy);
  return Block(copy);
}

void Block::replace_statements(Arena& arena, Node* with) const {
  size_t open = 0;
  size_t close = 0;
  if (!block_braces(*n_, open, close)) return;
  if (n_ != ungroup(n_)) {
    const Node& inner = *ungroup(n_);
    arena.assign(*n_, inner.elems().begin(), inner.elems().end());
    n_->kind = NodeKind::Block;
  }
  const Elem open_brace = n_->elems()[open];
  const Elem close_brace = n_->elems()[close];
  // The inner attributes, in order, stay between the new braces.
  size_t kept = 0;
  for (const Elem& e : n_->elems()) {
    if (e.is_node() && e.node()->kind == NodeKind::Attr) n_->set(kept++, e);
  }
  while (n_->size() > kept) n_->erase(n_->size() - 1);
  arena.insert(*n_, 0, open_brace);
  arena.push(*n_, Elem::of(with));
  arena.push(*n_, close_brace);
}

}  // namespace quorvel
