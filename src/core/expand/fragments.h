// Generated syntax is built as tokens and parsed back as the node kind it
// must become. A fixed template that fails to parse is a fault of the macro
// itself: the first such failure is kept and ends the call as an internal
// failure.
#pragma once

#include <string>

#include "syntax/parser.h"
#include "syntax/template.h"
#include "syntax/tree.h"

namespace quorvel {

// Tokens the expansion writes out carry the call site unless said otherwise.
constexpr Span kCall = span::call_site();

class Fragments {
 public:
  explicit Fragments(Arena& arena) : arena_(arena) {}

  Arena& arena() { return arena_; }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  void fail(std::string message);

  // Each returns the parsed node, or nullptr after recording the failure.
  Node* attr(const TokenStream& toks);
  Node* where_pred(const TokenStream& toks);
  Node* bound(const TokenStream& toks);
  Node* ret_type(const TokenStream& toks);
  Node* stmts(const TokenStream& toks);

 private:
  Node* parse(const char* what, const TokenStream& toks, FragmentParse f);
  Arena& arena_;
  std::string failure_;
};

}  // namespace quorvel
