#include "front/args.h"

#include "front/nesting.h"
#include "syntax/tree.h"

namespace quorvel {

namespace kw {

bool parse_send(Parser& p, Send& out) {
  const Tok* t = p.peek();
  if (t && t->is_ident("Send")) {
    out.span = t->span;
    p.skip();
    return true;
  }
  p.fail_here("expected `Send`");
  return false;
}

}  // namespace kw

bool try_parse(Parser& p, Args& out) {
  if (!p.peek_punct('?')) {
    out.not_send = false;
    return true;
  }
  p.skip();
  kw::Send send;
  if (!kw::parse_send(p, send)) return false;
  out.not_send = true;
  return true;
}

ParseError error() {
  return ParseError{span::call_site(), Text("expected #[quorvel] or #[quorvel(?Send)]")};
}

ParseError forward_error() {
  return ParseError{span::call_site(),
                    Text("expected #[quorvel], #[quorvel(?Send)], #[quorvel(forward)] or "
                         "#[quorvel(?Send, forward)]")};
}

namespace {

// Consumes the word `forward`.
bool parse_forward(Parser& p) {
  const Tok* t = p.peek();
  if (!t || !t->is_ident("forward")) return false;
  p.skip();
  return true;
}

// Consumes a `,`.
bool parse_comma(Parser& p) {
  if (!p.peek_punct(',')) return false;
  p.skip();
  return true;
}

// One word of the argument list: `?Send` or `forward`, each at most once.
bool parse_word(Parser& p, Args& args) {
  if (p.peek_punct('?')) {
    if (args.not_send) return false;
    Args send;
    if (!try_parse(p, send)) return false;
    args.not_send = true;
    return true;
  }
  if (args.forward || !parse_forward(p)) return false;
  args.forward = true;
  return true;
}

// The accepted streams: empty, `?Send`, `forward`, and the two words with
// a comma between them in either order.
bool parse_words(Parser& p, Args& args) {
  if (p.at_end()) return true;
  if (!parse_word(p, args)) return false;
  if (p.at_end()) return true;
  return parse_comma(p) && parse_word(p, args) && p.at_end();
}

// Whether the word `forward` stands anywhere in the stream.
bool names_forward(const TokenStream& toks) {
  for (const Tok& t : toks) {
    if (t.is_ident("forward")) return true;
  }
  return false;
}

}  // namespace

bool parse_args(const TokenStream& toks, Args& out, ParseError& err) {
  Arena arena;  // the argument parse builds no nodes that outlive it
  Parser p(arena, toks, kItemNesting);
  Args args;
  if (p.ok() && parse_words(p, args)) {
    out = args;
    return true;
  }
  err = names_forward(toks) ? forward_error() : error();
  return false;
}

}  // namespace quorvel
