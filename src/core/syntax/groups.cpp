/*
 * Reads and edits nodes that may be forwarded fragments, by stepping from a Forwarded node to its
 * content until a node of another kind is reached. The lifetime, path and block lookups go through
 * that descent first, so they answer alike for plain and wrapped nodes. The tree edits rewrite the
 * given node in place, so pointers to it stay valid, and take new storage from the arena. The last
 * helpers work on flat token streams, where groups are found by their markers.
 */
#include "syntax/groups.h"

#include "syntax/access.h"

namespace quorvel {

Node* group_content(const Node& group) {
  for (const Elem& e : group.elems()) {
    // Markers are tokens and leading attributes are Attr nodes, so for `#[a] ⟦X⟧` both are passed
    // over and X is returned.
    if (e.is_node() && e.node()->kind != NodeKind::Attr) return e.node();
  }
  return nullptr;
}

Node* ungroup_forwarded(Node* n) {
  // Bounded by the tree's depth: each step goes one level down.
  while (is_group_kind(n->kind)) {
    Node* inner = group_content(*n);
    // A group without content ends the descent, so the result can itself still be a Forwarded
    // node.
    if (!inner) break;
    n = inner;
  }
  return n;
}

const Tok* lifetime_quote(const Node& lifetime) {
  for (const Elem& e : ungroup(&lifetime)->elems()) {
    if (e.is_tok() && e.tok().is_punct('\'')) return &e.tok();
  }
  return nullptr;
}

const Tok* lifetime_ident(const Node& lifetime) {
  const Node& inner = *ungroup(&lifetime);
  size_t id = find_tok(inner, TokKind::Ident);
  return id == kNone ? nullptr : &inner.elems()[id].tok();
}

const Node& path_through(const Node& path) {
  const Node* at = &path;
  // A forwarded path alone: a Path holding nothing but a Forwarded path.
  while (at->size() == 1 && at->elems()[0].is_node()) {
    const Node* only = at->elems()[0].node();
    // A plain one-segment path also has a single child node; this test stops there instead of
    // descending into the segment.
    if (!is_group_kind(only->kind) || kind_through(*only) != NodeKind::Path) break;
    at = ungroup(only);
  }
  return *at;
}

const Node& path_start(const Node& path) {
  const Node* at = &path;
  // Through a forwarded start's Forwarded nodes and the Paths they hold.
  for (size_t i = find_node(*at, NodeKind::Path); i != kNone; i = find_node(*at, NodeKind::Path)) {
    at = ungroup(at->elems()[i].node());
  }
  return *at;
}

bool path_is_ident(const Node& written, std::string_view word) {
  const Node& path = path_through(written);
  if (path.size() != 1 || !path.elems()[0].is_node()) return false;
  const Node& seg = *path.elems()[0].node();
  return seg.kind == NodeKind::PathSegment && seg.size() == 1 && seg.elems()[0].is_tok() &&
         seg.elems()[0].tok().is_ident(word);
}

bool block_braces(const Node& written, size_t& open, size_t& close) {
  const Node& block = *ungroup(&written);
  // With a single element, front and back would be the same token.
  if (block.size() < 2) return false;
  const Elem& o = block.elems().front();
  const Elem& c = block.elems().back();
  if (!o.is_tok() || !o.tok().is_open(Delim::Brace) || !c.is_tok() || !c.tok().is_close()) return false;
  open = 0;
  close = block.size() - 1;
  return true;
}

void group_to_parens(Arena& arena, Node& group) {
  switch (category_through(group)) {
    case KindCategory::Type:
      group.kind = NodeKind::TypeParen;
      break;
    case KindCategory::Pat:
      group.kind = NodeKind::PatParen;
      break;
    default:
      group.kind = NodeKind::ExprParen;
      break;
  }
  for (Elem& e : group.elems()) {
    if (!is_invisible_marker(e)) continue;
    // Only this node's direct markers change: `⟦⟦a⟧⟧` becomes `(⟦a⟧)`.
    Tok paren = e.tok();
    paren.delim = Delim::Paren;
    e = Elem::of(arena.token(paren));
  }
}

bool has_invisible_group(const TokenStream& toks) {
  for (const Tok& t : toks) {
    if (t.is_open(Delim::None)) return true;
  }
  return false;
}

namespace {

// Whether the tokens are one invisible group, whole.
bool is_one_invisible_group(const TokenStream& toks) {
  if (toks.size() < 2 || !toks.front().is_open(Delim::None)) return false;
  size_t depth = 0;
  for (size_t i = 0; i + 1 < toks.size(); ++i) {
    if (toks[i].kind == TokKind::Open) ++depth;
    if (toks[i].kind == TokKind::Close) --depth;
    // The opening group closed before the last token: `⟦a⟧⟦b⟧` reaches depth 0 at index 2, so its
    // outer markers are not a pair.
    if (depth == 0) return false;
  }
  return is_invisible_marker(toks.back());
}

}  // namespace

void strip_enclosing_groups(TokenStream& toks) {
  while (is_one_invisible_group(toks)) {
    toks.erase(toks.begin());
    toks.pop_back();
  }
}

void strip_item_markers(Arena& arena, Node& item) {
  const Node* inner = ungroup(&item);
  if (inner == &item || kind_category(inner->kind) != KindCategory::Item) return;
  // The attributes of every group from the outside in, then the item's own
  // elements.
  List<Elem> elems;
  // This takes the same steps as `ungroup`, so it reaches `inner` without meeting a null.
  for (const Node* at = &item; at != inner; at = group_content(*at)) {
    for (const Elem& e : at->elems()) {
      if (e.is_node() && e.node()->kind == NodeKind::Attr) elems.push_back(e);
    }
  }
  elems.insert(elems.end(), inner->elems().begin(), inner->elems().end());
  item.kind = inner->kind;
  arena.assign(item, elems.data(), elems.data() + elems.size());
}

}  // namespace quorvel
