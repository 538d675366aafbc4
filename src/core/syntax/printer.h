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

// Where printed tokens go, one at a time. Every token handed to `put` lives
// as long as the tree (it is the tree's own, or one of the printer's fixed
// call-site tokens), so a sink may keep its address.
class TokenSink {
 public:
  virtual void put(const Tok& t) = 0;

 protected:
  TokenSink() = default;
  TokenSink(const TokenSink&) = default;
  TokenSink& operator=(const TokenSink&) = default;
  ~TokenSink() = default;
};

void print(const Node& n, TokenSink& out);
// The printed tokens as copies, or as pointers to the tokens printed.
void print(const Node& n, TokenStream& out);
void print(const Node& n, TokRefs& out);

inline TokenStream print(const Node& n) {
  TokenStream out;
  print(n, out);
  return out;
}

}  // namespace quorvel
