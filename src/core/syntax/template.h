// Building token streams from fixed tokens and interpolated pieces, and
// parsing them back into nodes.
//
// Written tokens take the builder's current span (`at`); interpolated nodes
// and tokens keep their own. Multi-character punctuation is written as
// one-character tokens, each but the last joint to the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/parser.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel {

class TokenBuilder {
 public:
  // Room for a typical fragment up front: growing from empty took several
  // reallocations per fragment.
  explicit TokenBuilder(Arena& arena, Span span = span::call_site())
      : arena_(arena), span_(span) {
    out_.reserve(kInitialCapacity);
  }

  // Span for the tokens written from now on.
  TokenBuilder& at(Span s) {
    span_ = s;
    return *this;
  }
  // `text` is copied into the arena unless `is_static` says it lives forever.
  TokenBuilder& ident(std::string_view text, bool is_static = true);
  TokenBuilder& punct(char c);  // alone
  TokenBuilder& op(std::string_view op);
  // A lifetime: `'` joint, then the identifier (`name` without the quote).
  TokenBuilder& lifetime(std::string_view name, bool is_static = true);
  TokenBuilder& open(Delim d);
  TokenBuilder& close();
  TokenBuilder& node(const Node& n);  // printed, with its own spans
  TokenBuilder& tokens(const TokenStream& toks);
  TokenBuilder& tok(const Tok& t);

  TokenStream take() { return std::move(out_); }

 private:
  static constexpr size_t kInitialCapacity = 64;
  Arena& arena_;
  Span span_;
  TokenStream out_;
  std::vector<Delim> open_;
};

// A parse function for one kind of fragment (a plain function, so that this
// header needs no <functional>).
using FragmentParse = Node* (*)(Parser&);

// Parses `toks` as a whole stream with `parse` under `nesting`; on failure
// returns nullptr and stores the parser's message in `error`.
Node* parse_fragment(Arena& arena, const TokenStream& toks, FragmentParse parse,
                     const NestingLimits& nesting, std::string& error);

}  // namespace quorvel
