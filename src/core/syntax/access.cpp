/*
 * Finds and edits the direct elements of a syntax node. The searches scan one element list and
 * give an index, or `kNone`, on which the pointer-returning helpers and several edits build; only
 * `first_token` goes deeper. Token searches see just the tokens a node holds itself. An insert or
 * erase shifts the elements behind it, so an index found earlier may no longer fit.
 */
#include "syntax/access.h"

#include "syntax/groups.h"

namespace quorvel {

namespace {

bool ends_with_punct(const Node& n, char c, size_t end) {
  return end > 0 && n.elems()[end - 1].is_tok() && n.elems()[end - 1].tok().is_punct(c);
}

}  // namespace

size_t find_node(const Node& n, NodeKind kind, size_t from) {
  for (size_t i = from; i < n.size(); ++i) {
    // The kind is compared through groups, but the index is that of the element in `n`: for a
    // grouped match, `child` returns the outer node, whose own kind may differ.
    if (n.elems()[i].is_node() && is_kind_through(*n.elems()[i].node(), kind)) return i;
  }
  return kNone;
}

Node* child(const Node& n, NodeKind kind) {
  size_t i = find_node(n, kind);
  return i == kNone ? nullptr : n.elems()[i].node();
}

size_t find_keyword(const Node& n, std::string_view word, size_t from) {
  for (size_t i = from; i < n.size(); ++i) {
    if (n.elems()[i].is_tok() && n.elems()[i].tok().is_ident(word)) return i;
  }
  return kNone;
}

size_t find_punct(const Node& n, char c, size_t from) {
  for (size_t i = from; i < n.size(); ++i) {
    if (n.elems()[i].is_tok() && n.elems()[i].tok().is_punct(c)) return i;
  }
  return kNone;
}

size_t find_tok(const Node& n, TokKind kind, size_t from) {
  for (size_t i = from; i < n.size(); ++i) {
    if (n.elems()[i].is_tok() && n.elems()[i].tok().kind == kind) return i;
  }
  return kNone;
}

size_t last_node(const Node& n) {
  for (size_t i = n.size(); i-- > 0;) {
    if (n.elems()[i].is_node()) return i;
  }
  return kNone;
}

Node* last_child_in(const Node& n, KindCategory category) {
  for (size_t i = n.size(); i-- > 0;) {
    const Elem& e = n.elems()[i];
    if (e.is_node() && category_through(*e.node()) == category) return e.node();
  }
  return nullptr;
}

const Tok* own_keyword(const Node& n, std::string_view word) {
  const size_t i = find_keyword(n, word);
  return i == kNone ? nullptr : &n.elems()[i].tok();
}

const Tok* own_punct(const Node& n, char c) {
  const size_t i = find_punct(n, c);
  return i == kNone ? nullptr : &n.elems()[i].tok();
}

const Tok* first_token(const Node& n) {
  // Descends through first children; bounded by the tree's depth.
  const Node* cur = &n;
  while (cur) {
    // An empty node on the way down ends the search with null, even if later siblings hold tokens.
    if (cur->empty()) return nullptr;
    const Elem& e = cur->elems().front();
    if (e.is_tok()) return &e.tok();
    cur = e.node();
  }
  return nullptr;
}

bool is_generic_param(const Elem& e) {
  return e.is_node() && (e.node()->kind == NodeKind::LifetimeParam ||
                         e.node()->kind == NodeKind::TypeParam || e.node()->kind == NodeKind::ConstParam);
}

size_t attrs_end(const Node& n) {
  size_t i = 0;
  // Counts only the unbroken run at the front, so the result is also the index of the first
  // element after the attributes: 2 for two attributes, 0 for none.
  while (i < n.size() && n.elems()[i].is_node() && n.elems()[i].node()->kind == NodeKind::Attr) {
    ++i;
  }
  return i;
}

bool is_inner_attr(const Node& attr) {
  return attr.size() > 1 && attr.elems()[1].is_tok() && attr.elems()[1].tok().is_punct('!');
}

void insert_elem(Arena& arena, Node& n, size_t at, Elem e) { arena.insert(n, at, e); }

void set_lifetime_after_amp(Arena& arena, Node& n, Node* lifetime) {
  // The node must hold an `&` of its own, since the slot is counted from it. A lifetime already
  // there is replaced, so there are never two in a row.
  const size_t slot = find_punct(n, '&') + 1;
  if (slot < n.size() && n.elems()[slot].is_node() &&
      is_kind_through(*n.elems()[slot].node(), NodeKind::Lifetime)) {
    n.set(slot, Elem::of(lifetime));
    return;
  }
  insert_elem(arena, n, slot, Elem::of(lifetime));
}

void erase_elem(Node& n, size_t at) { n.erase(at); }

void push_separated(Arena& arena, Node& list, size_t end, Elem item, char sep, Span span,
                    bool has_items) {
  // A separator is added only between items and never doubled: appending `b` to `a` at 1 inserts
  // `,` at 1 and `b` at 2, while `a,` at 2 just gets `b`.
  if (has_items && !ends_with_punct(list, sep, end)) {
    insert_elem(arena, list, end, Elem::of(arena.token(Tok::punct(sep, false, span))));
    ++end;
  }
  insert_elem(arena, list, end, item);
}

bool macro_body_range(const Node& mac, size_t& begin, size_t& end) {
  size_t open = find_tok(mac, TokKind::Open);
  if (open == kNone) return false;
  // The group is the last element run: Open ... Close at the end.
  if (mac.empty() || !mac.elems().back().is_tok() || !mac.elems().back().tok().is_close()) {
    return false;
  }
  // The range is half-open and leaves out both delimiters: with the opening one at 2 in five
  // elements, it is 3 to 4, one element. An empty group gives `begin == end` and still succeeds.
  begin = open + 1;
  end = mac.size() - 1;
  return begin <= end;
}

}  // namespace quorvel
