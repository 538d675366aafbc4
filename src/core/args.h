// The attribute's argument: nothing, `?Send`, `forward`, or `?Send` and
// `forward` separated by a comma, in either order.
#pragma once

#include "syntax/parser.h"

namespace quorvel {

struct Args {
  bool not_send = false;  // written `#[quorvel(?Send)]`
  bool forward = false;   // written `#[quorvel(forward)]`: the forwarding body form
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

// The one error for every malformed argument without the word `forward`,
// at the call site.
ParseError error();

// The error for a malformed argument that names `forward`: it lists every
// accepted form.
ParseError forward_error();

// The whole argument stream as `Args`; anything else is `error()`, or
// `forward_error()` when the stream holds the word `forward`.
bool parse_args(const TokenStream& toks, Args& out, ParseError& err);

}  // namespace quorvel
