// Generated syntax is built as tokens and parsed back as the node kind it
// must become. A fixed template that fails to parse is a fault of the macro
// itself: the first such failure is kept and ends the call as an internal
// failure.
//
// The two large fragments of every method, the return type and the body's
// wrapper statements, repeat the user's types and patterns; parsing them
// back cost about a fifth of a call. Nothing reads their structure after
// they are stored, so they are stored as `Generated` nodes of their tokens.
// With `check` set (the tests, the fuzzers and the tools) they are parsed
// back as well, and one that does not parse fails the call as above; the
// stored node is the same either way, so checked and unchecked calls print
// the same tokens.
#pragma once

#include <cstddef>
#include <string>

#include "syntax/parser.h"
#include "syntax/template.h"
#include "syntax/tree.h"

namespace quorvel {

// Tokens the expansion writes out carry the call site unless said otherwise.
constexpr Span kCall = span::call_site();

// Appends the tokens of `more` to `out` (one function for every such
// joining of generated pieces).
void append(TokRefs& out, const TokRefs& more);

class Fragments {
 public:
  explicit Fragments(Arena& arena, bool check = false) : arena_(arena), check_(check) {}

  Arena& arena() { return arena_; }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  void fail(std::string message);

  // Each returns the parsed node, or nullptr after recording the failure.
  Node* attr(const TokenStream& toks);
  Node* where_pred(const TokenStream& toks);
  Node* bound(const TokenStream& toks);
  Node* type(const TokenStream& toks);
  // A path with turbofish generic arguments (an expression's or a pattern's).
  Node* path(const TokenStream& toks);
  // The attribute that template `t` writes at the call site, the same every
  // time: parsed on its first use in the call, a copy of that node (sharing
  // its tokens) on every later one.
  template <size_t N>
  Node* fixed_attr(const Template<N>& t) {
    return fixed_attr_at(&t, t.pieces, N);
  }
  // A `Generated` node holding `toks`; parsed back first when checking.
  Node* ret_type(const TokRefs& toks);
  Node* stmts(const TokRefs& toks);

 private:
  Node* parse(const char* what, const TokenStream& toks, FragmentParse f);
  Node* generated(const char* what, const TokRefs& toks, FragmentParse f);
  // Whether `toks` parse as `f` wants (recording the failure when not).
  bool parses(const char* what, const TokRefs& toks, FragmentParse f);
  // The attribute of the `count` pieces at `pieces`, known by `key` (one
  // function for every template, whatever its size).
  Node* fixed_attr_at(const void* key, const TemplatePiece* pieces, size_t count);

  struct FixedAttr {
    const void* key = nullptr;  // the template
    Node* node = nullptr;       // its attribute as parsed, never put in the tree
  };
  // Room for the fixed attributes a call writes (three templates use them);
  // one beyond it is parsed on every use.
  static constexpr size_t kFixedAttrs = 4;
  Arena& arena_;
  bool check_;
  std::string failure_;
  FixedAttr fixed_[kFixedAttrs];
  size_t fixed_count_ = 0;
};

}  // namespace quorvel
