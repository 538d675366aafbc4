// Small helpers for reading and editing a node's elements by kind and by
// keyword: what the typed views (view.h) are built from. The macro's steps
// use the views instead.
#pragma once

#include <string_view>

#include "syntax/tree.h"

namespace quorvel {

constexpr size_t kNone = static_cast<size_t>(-1);

// Index of the first child node of `kind`, or kNone. A forwarded fragment
// (a Forwarded node, groups.h) counts as the kind of what it stands for.
size_t find_node(const Node& n, NodeKind kind, size_t from = 0);
// The first child node of `kind` as written (a forwarded one's outermost
// Forwarded node), or nullptr.
Node* child(const Node& n, NodeKind kind);
// Index of the first direct token that is the keyword `word`, or kNone.
size_t find_keyword(const Node& n, std::string_view word, size_t from = 0);
// Index of the first direct punctuation token `c`, or kNone.
size_t find_punct(const Node& n, char c, size_t from = 0);
// Index of the first direct token of `kind`, or kNone.
size_t find_tok(const Node& n, TokKind kind, size_t from = 0);
// Index of the last child node, or kNone.
size_t last_node(const Node& n);
// The last child node of `category`, or nullptr.
Node* last_child_in(const Node& n, KindCategory category);
// The first direct token that is the keyword `word`, or the punctuation
// `c`; nullptr when there is none.
const Tok* own_keyword(const Node& n, std::string_view word);
const Tok* own_punct(const Node& n, char c);

// The first token of `n` in print order (nullptr for an empty node).
const Tok* first_token(const Node& n);

// Whether the element is a lifetime, type or const parameter.
bool is_generic_param(const Elem& e);

// Index just past the leading Attr children (where another attribute goes).
size_t attrs_end(const Node& n);
// Whether the attribute node is an inner attribute (`#![...]`).
bool is_inner_attr(const Node& attr);

void insert_elem(Arena& arena, Node& n, size_t at, Elem e);
// Puts `lifetime` right after the node's first `&`: in place of a lifetime
// written there, or inserted.
void set_lifetime_after_amp(Arena& arena, Node& n, Node* lifetime);
void erase_elem(Node& n, size_t at);
// Inserts `item` at `end` (where the list's elements end), after a
// separator `sep` at `span` when the list has items and does not end in a
// separator already.
void push_separated(Arena& arena, Node& list, size_t end, Elem item, char sep, Span span,
                    bool has_items);

// The content tokens of a MacroCall's delimited group (without the
// delimiters): [begin, end) indices into its elems.
bool macro_body_range(const Node& mac, size_t& begin, size_t& end);

}  // namespace quorvel
