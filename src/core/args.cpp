/*
 * Turns the attribute's argument tokens into an `Args` value, with a lenient reader inside a
 * strict one that collapses every failure into one error.
 */
#include "args.h"

#include "parse.h"
#include "syntax/tree.h"

namespace quorvel {

namespace kw {

bool parse_send(Parser& p, Send& out) {
  const Tok* t = p.peek();
  if (t && t->is_ident("Send")) {
    out.span = t->span;
    Node scratch(NodeKind::Error);
    p.bump(&scratch);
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
  Node scratch(NodeKind::Error);
  p.bump(&scratch);
  kw::Send send;
  if (!kw::parse_send(p, send)) return false;
  out.not_send = true;
  return true;
}

ParseError error() {
  return ParseError{span::call_site(), "expected #[quorvel] or #[quorvel(?Send)]"};
}

bool parse_args(const TokenStream& toks, Args& out, ParseError& err) {
  Arena arena;  // the argument parse builds no nodes that outlive it
  Parser p(arena, toks, kItemNesting);
  Args args;
  // For a lone `Send`, try_parse succeeds without consuming anything, and only the at_end test
  // rejects it.
  if (p.ok() && try_parse(p, args) && p.at_end()) {
    // Written only on success, so a failed parse leaves the caller's `out` untouched.
    out = args;
    return true;
  }
  err = error();
  return false;
}

}  // namespace quorvel
