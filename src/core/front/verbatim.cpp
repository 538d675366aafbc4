/*
 * Builds an ItemFn node for a bodiless method element by element, in source order, and prints it
 * back; the token-stream form wraps the cursor form.
 */
#include "front/verbatim.h"

#include "front/nesting.h"
#include "syntax/printer.h"

namespace quorvel {

bool parse_verbatim_fn(Parser& p, VerbatimFn& out) {
  Node* n = p.make(NodeKind::ItemFn);
  if (!p.parse_outer_attrs(n)) return false;
  Node* vis = p.parse_vis_opt();
  // A null visibility is also the normal result when none is written, so the parser's state tells
  // failure apart.
  if (!p.ok()) return false;
  if (vis) p.push(n, vis);
  if (p.peek_keyword("default")) p.bump(n);
  Node* sig = p.parse_signature();
  if (!sig) return false;
  p.push(n, sig);
  if (!p.expect_punct(n, ';')) return false;
  out.node = n;
  return true;
}

bool parse_verbatim_fn(Arena& arena, const TokenStream& toks, VerbatimFn& out) {
  Parser p(arena, arena.tokens(toks.data(), toks.size()), toks.size(), kItemNesting);
  if (!p.ok()) return false;
  VerbatimFn f;
  if (!parse_verbatim_fn(p, f)) return false;
  if (!p.at_end()) return false;
  // Assigned only once the whole stream is consumed.
  out = f;
  return true;
}

void print(const VerbatimFn& f, TokenStream& out) {
  if (f.node) print(*f.node, out);
}

}  // namespace quorvel
