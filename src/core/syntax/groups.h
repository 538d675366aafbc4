// Forwarded fragments: the one place that says how the tree holds them.
//
// A declarative macro hands every fragment it substitutes (`$t:ty`,
// `$e:expr`, `$l:lifetime`, `$b:block`, `$i:item`, ...) over wrapped in an
// invisible group, the tokens Open(none) and Close(none) (written ⟦ ⟧ in
// comments, « » in the tree dump); a fragment forwarded from macro to macro
// may sit in several. A fragment means exactly what its contents would mean
// written in place. The tree keeps every marker (printing an unchanged tree
// gives back its tokens), and one rule says where:
//
// Every invisible group is a node of its own, of the one kind Forwarded:
// `Attr* Open(none) X Close(none)`, where X is what the group holds, a node
// (a group inside the group is a Forwarded X in turn). The attributes are
// those written in front of a forwarded expression or item. X is:
// - a type, a pattern or an expression (`⟦1 + 2⟧ * 3`, `&⟦dyn A + Send⟧`),
//   where the group decides the grouping; expand/grouping turns such a node
//   into parentheses where the compiler would lose the grouping;
// - a Lifetime (`⟦'a⟧`), a Block (`⟦{ .. }⟧`), a Vis (`⟦pub⟧`; an empty
//   group is an empty Vis), a StmtLet (`⟦let x = 1;⟧`; a `;` after the group
//   is a StmtEmpty of its own), an item (`#[a] ⟦ fn f() {} ⟧`; in a block, in
//   a StmtItem that holds the `;` after it), the Path at the start of a
//   longer one (`⟦a::b⟧::c`, in the Path it starts), or the contents of an
//   attribute (`#[⟦path = ..⟧]`, a Meta).
// No marker is a token of any other node. A Forwarded node stands wherever
// what it holds may: the shape checker accepts it where a grammar names its
// contents' kind or category, lookups by kind (find_node, child) find it as
// that kind, and kind_through/category_through tell what it stands for.
// Views hold the node as written; those of kinds a fragment may be (a
// lifetime, a block, an item kept raw, the category views) accept it and
// read through it, and an edit that must not write into the user's group
// makes the node the fragment itself first (its markers go).
//
// Outside the parsers (syntax/parse_*, front/parse) nothing reads a marker
// itself: every question about a node that may be a fragment goes through
// these helpers or through the typed views, and the token streams handed in
// whole through the last two below.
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

// Whether nodes of the kind are forwarded fragments (Forwarded). This and
// the tests below are forced inline: the lookups by kind and the walks ask
// them of every node they pass, also in an unoptimised build (cargo builds
// proc macros at opt-level 0, which quorvel compiles with -Og).
[[gnu::always_inline]] inline bool is_group_kind(NodeKind kind) {
  return kind == NodeKind::Forwarded;
}

// The fragment that one Forwarded node holds (its child node after the
// attributes), or nullptr.
Node* group_content(const Node& group);

// The node inside the Forwarded node `group`, through any number of groups.
Node* ungroup_forwarded(Node* group);

// The node that a forwarded fragment stands for: `n` itself, or the node
// inside its Forwarded nodes, however many there are.
[[gnu::always_inline]] inline Node* ungroup(Node* n) {
  return n && is_group_kind(n->kind) ? ungroup_forwarded(n) : n;
}
[[gnu::always_inline]] inline const Node* ungroup(const Node* n) {
  return ungroup(const_cast<Node*>(n));
}

// The kind of what `n` stands for.
[[gnu::always_inline]] inline NodeKind kind_through(const Node& n) { return ungroup(&n)->kind; }

// Whether `n` is of `kind` or a forwarded fragment of that kind.
[[gnu::always_inline]] inline bool is_kind_through(const Node& n, NodeKind kind) {
  return n.kind == kind || (is_group_kind(n.kind) && kind_through(n) == kind);
}

// The category of what `n` stands for: a Forwarded node is of its
// contents' category (a type, a pattern, an expression, an item, ...).
[[gnu::always_inline]] inline KindCategory category_through(const Node& n) {
  return kind_category(kind_through(n));
}

// The apostrophe and the name of a Lifetime node, or of the Forwarded
// nodes around one (`⟦'a⟧`); nullptr for a malformed one.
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

// The braces of a Block (seen through the Forwarded nodes of a forwarded
// `$b:block`): the indices of its `{` and `}` in the Block itself. False for
// a block without them.
bool block_braces(const Node& block, size_t& open, size_t& close);

// Turns a Forwarded node into the parenthesized kind of its contents'
// category (TypeParen, PatParen, ExprParen), in place: its markers become
// parentheses with the same spans.
void group_to_parens(Arena& arena, Node& group);

// Makes the Forwarded nodes of a forwarded item the item itself, in place:
// `#[a] ⟦ #[b] fn f() {} ⟧` becomes `#[a] #[b] fn f() {}`, one ItemFn node.
// Code the expansion writes into the item must not end up inside a group
// that stood for the user's fragment. Anything else stays as it is.
void strip_item_markers(Arena& arena, Node& item);

// Whether the tokens hold an invisible group anywhere.
bool has_invisible_group(const TokenStream& toks);

// Removes, in place, the markers of the invisible groups that enclose all
// of the tokens (a method forwarded whole, `⟦ async fn f(); ⟧`).
void strip_enclosing_groups(TokenStream& toks);

}  // namespace quorvel
