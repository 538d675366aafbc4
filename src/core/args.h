// The attribute's argument: nothing, or `?Send`.
#pragma once

#include "syntax/parser.h"

namespace quorvel {

struct Args {
  bool not_send = false;  // written `#[quorvel(?Send)]`
};

namespace kw {

// The keyword `Send`: one identifier whose text is exactly "Send".
struct Send {
  Span span = span::call_site();
};

// Consumes the keyword or fails with "expected `Send`".
bool parse_send(Parser& p, Send& out);

}  // namespace kw

// The lenient reading: `?Send` or nothing; it may stop before the end.
bool try_parse(Parser& p, Args& out);

// The one error for every malformed argument, at the call site.
ParseError error();

// The whole argument stream as `Args`; anything else is `error()`.
bool parse_args(const TokenStream& toks, Args& out, ParseError& err);

}  // namespace quorvel
