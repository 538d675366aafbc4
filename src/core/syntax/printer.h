// Printing the tree back into tokens.
//
// An unchanged node prints exactly the tokens it was parsed from. Nodes that
// the expansion edits follow a few rules, so edits need not keep the order or
// the punctuation that the grammar wants:
// - a generic parameter list prints its lifetime parameters first, then the
//   type and const parameters, each group in list order; it prints nothing
//   when it has no parameters, and a missing `<` or `>` prints as a
//   call-site token;
// - a where clause prints nothing when it has no predicates;
// - a type or lifetime parameter prints its `:` only with a non-empty bound
//   list, and a call-site `:` when it has bounds but no `:` token.
#pragma once

#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel {

void print(const Node& n, TokenStream& out);

inline TokenStream print(const Node& n) {
  TokenStream out;
  print(n, out);
  return out;
}

}  // namespace quorvel
