// A method written without a body inside an impl (`async fn f(&self);`).
// The impl keeps such an item as raw tokens; this gives it structure so that
// its signature can be rewritten like any other, and prints it back, still
// without a body.
#pragma once

#include "syntax/parser.h"
#include "syntax/views_item.h"

namespace quorvel {

// The node is an ItemFn whose elements are, in order: outer attributes, an
// optional visibility, an optional `default`, the Signature and the `;`.
struct VerbatimFn {
  Node* node = nullptr;

  Signature signature() const { return node ? ItemFn(node).sig() : Signature(); }
  // Appends an attribute after the existing ones.
  void push_attribute(Arena& arena, Node* attr) const {
    if (node && attr) ItemFn(node).push_attr(arena, attr);
  }
};

// Parses a bodiless method at the cursor; the parser holds the error on
// failure.
bool parse_verbatim_fn(Parser& p, VerbatimFn& out);

// Parses a whole token stream as a bodiless method (its tree points at
// copies of the tokens in the arena).
bool parse_verbatim_fn(Arena& arena, const TokenStream& toks, VerbatimFn& out);

void print(const VerbatimFn& f, TokenStream& out);

}  // namespace quorvel
