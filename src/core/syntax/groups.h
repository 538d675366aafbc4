// Seeing through invisible groups.
//
// A declarative macro hands every fragment it substitutes (`$t:ty`,
// `$e:expr`, `$l:lifetime`, `$b:block`, ...) over wrapped in an invisible
// group, and a fragment forwarded from macro to macro may sit in several.
// A fragment means exactly what its contents would mean written in place,
// so every question the macro asks of a token or a node goes through these
// helpers rather than reading the first element it meets. The tree keeps
// the groups (printing an unchanged tree gives back its tokens, markers
// included):
//
// - as nodes of their own for types, patterns and expressions
//   (TypeGroup, PatGroup, ExprGroup: Open(none) X Close(none));
// - as marker tokens inside the node they delimit for everything else
//   (a Lifetime, a Block, a Vis, a forwarded item, a statement, a path
//   start, an attribute's contents).
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/tree.h"

namespace quorvel {

// Whether the token opens or closes an invisible group.
inline bool is_invisible_marker(const Tok& t) {
  return (t.kind == TokKind::Open || t.kind == TokKind::Close) && t.delim == Delim::None;
}
inline bool is_invisible_marker(const Elem& e) { return e.is_tok() && is_invisible_marker(e.tok()); }

// TypeGroup, PatGroup or ExprGroup.
bool is_group_kind(NodeKind kind);

// The node that a forwarded fragment stands for: `n` itself, or the node
// inside its group nodes, however many there are.
Node* ungroup(Node* n);
const Node* ungroup(const Node* n);

// The kind of what `n` stands for.
inline NodeKind kind_through(const Node& n) { return ungroup(&n)->kind; }

// The apostrophe and the name of a Lifetime node (`'a`, or a forwarded
// `⟦'a⟧`), or nullptr for a malformed one.
const Tok* lifetime_quote(const Node& lifetime);
const Tok* lifetime_ident(const Node& lifetime);

// The path a Path node stands for when it is nothing but a forwarded path
// (`⟦a::b⟧`): the inner one, through any number of groups; else `path`.
const Node& path_through(const Node& path);

// The Path that holds a path's first segment: `path` itself, or the path
// of a forwarded start (`⟦a::b⟧::c`), through any number of groups.
const Node& path_start(const Node& path);

// Whether a Path is exactly the one plain identifier `word` (no leading
// `::`, one segment, no generic arguments), also when it was forwarded in
// an invisible group.
bool path_is_ident(const Node& path, std::string_view word);

// The braces of a Block, which a forwarded `$b:block` wraps in invisible
// markers: the indices of its `{` and `}`. False for a block without them.
bool block_braces(const Node& block, size_t& open, size_t& close);

// Turns a group node (TypeGroup, PatGroup, ExprGroup) into the parenthesized
// kind of the same shape (TypeParen, PatParen, ExprParen), in place: its
// markers become parentheses with the same spans.
void group_to_parens(Arena& arena, Node& group);

// Removes the invisible markers around a forwarded item's own elements
// (`#[attr] ⟦ fn f() {} ⟧` keeps `#[attr]` and loses the markers), in
// place: code the expansion writes into the item must not end up inside a
// group that stood for the user's fragment.
void strip_item_markers(Node& item);

}  // namespace quorvel
