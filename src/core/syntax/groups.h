// Forwarded fragments: the one place that says how the tree holds them.
//
// A declarative macro hands every fragment it substitutes (`$t:ty`,
// `$e:expr`, `$l:lifetime`, `$b:block`, `$i:item`, ...) over wrapped in an
// invisible group, the tokens Open(none) and Close(none) (written ⟦ ⟧ in
// comments, « » in the tree dump); a fragment forwarded from macro to macro
// may sit in several. A fragment means exactly what its contents would mean
// written in place. The tree keeps every marker (printing an unchanged tree
// gives back its tokens), in one of two ways, and one rule decides which:
// whether the group can change how its contents bind.
//
// - Where the fragment is an operand (a type, a pattern, an expression), the
//   group decides the grouping: `⟦1 + 2⟧ * 3` is 9 and `&⟦dyn A + Send⟧` is
//   one reference type. The group is then a node of its own around the
//   operand, of the one kind Forwarded: Open(none) X Close(none), with the
//   outer attributes in front of a forwarded expression. It is a type, a
//   pattern or an expression as X is (category_through), so it stands, and
//   the shape checker accepts it, wherever X may. expand/grouping turns it
//   into parentheses where the compiler would lose the grouping.
// - Everywhere else the fragment is one whole construct that nothing beside
//   it can attach to, and its markers are tokens at the edges of that
//   construct's node: a Lifetime (`⟦'a⟧`), a Block (`⟦{ .. }⟧`), a Vis, a
//   forwarded item (after the attributes written in front of it:
//   `#[a] ⟦ fn f() {} ⟧`), a StmtLet or StmtItem (`⟦let x = 1;⟧`), the
//   contents of an attribute (`#[⟦path = ..⟧]`), and the start of a Path
//   (`⟦a::b⟧::c`: the inner Path is the child between the markers).
//
// Outside the parsers (syntax/parse_*, front/parse) nothing reads a marker
// itself: every question about a token, a node or a token stream that may
// hold a fragment goes through these helpers, or through the typed views,
// which use them.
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

// Whether nodes of the kind are forwarded fragments (Forwarded).
bool is_group_kind(NodeKind kind);

// The fragment that one Forwarded node holds (its child node after the
// attributes), or nullptr.
Node* group_content(const Node& group);

// The node that a forwarded fragment stands for: `n` itself, or the node
// inside its Forwarded nodes, however many there are.
Node* ungroup(Node* n);
const Node* ungroup(const Node* n);

// The kind of what `n` stands for.
inline NodeKind kind_through(const Node& n) { return ungroup(&n)->kind; }

// Whether `n` is of `kind` or a forwarded fragment of that kind.
inline bool is_kind_through(const Node& n, NodeKind kind) {
  return n.kind == kind || (is_group_kind(n.kind) && kind_through(n) == kind);
}

// The category of what `n` stands for: a Forwarded node is a type, a
// pattern or an expression as its contents are.
inline KindCategory category_through(const Node& n) { return kind_category(kind_through(n)); }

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
