// Printing the tree back into tokens.
//
// An unchanged node prints exactly the tokens it was parsed from. Nodes that
// the expansion edits follow a few rules, so edits need not keep the order or
// the punctuation that the grammar wants:
// - a generic parameter list prints its lifetime parameters first, then the
//   type and const parameters, each group in list order, and a missing `<`
//   or `>` prints as a call-site token; without parameters it prints its
//   tokens as written (`<>`, or nothing);
// - a type or lifetime parameter prints its `:` token as written (also
//   before an empty bound list: `T:`), and a call-site `:` when it has
//   bounds but no `:` token.
#pragma once

#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel {

// Takes printed tokens one at a time, for a caller that writes them on
// without holding them all.
class TokenSink {
 public:
  virtual void put(const Tok& t) = 0;

 protected:
  TokenSink() = default;
  TokenSink(const TokenSink&) = default;
  TokenSink& operator=(const TokenSink&) = default;
  ~TokenSink() = default;
};

// The printed tokens as copies, as pointers to the tokens printed (each
// lives as long as the tree), or handed to a sink in order.
void print(const Node& n, TokenStream& out);
void print(const Node& n, TokRefs& out);
void print(const Node& n, TokenSink& out);

// The number of tokens `print` writes for `n`.
size_t printed_size(const Node& n);

inline TokenStream print(const Node& n) {
  TokenStream out;
  print(n, out);
  return out;
}

}  // namespace quorvel
