#include "syntax/views_tokens.h"

namespace quorvel {

OwnTokens MacroCall::body() const {
  size_t begin = 0;
  size_t end = 0;
  if (!macro_body_range(*n_, begin, end)) return OwnTokens();
  return OwnTokens(n_->elems.begin() + begin, n_->elems.begin() + end);
}

TokenStream MacroCall::body_tokens() const {
  TokenStream out;
  for (const Tok& t : body()) out.push_back(t);
  return out;
}

void Verbatim::set_tokens(const TokenStream& toks) const {
  n_->elems.clear();
  for (const Tok& t : toks) n_->push(t);
}

Generated Generated::make(Arena& arena, const TokenStream& toks) {
  Node* n = arena.make(NodeKind::Generated);
  n->elems.reserve(toks.size());
  for (const Tok& t : toks) n->push(t);
  return Generated(n);
}

bool Generated::splice_over(const Tok& first, Node* with) const {
  ElemList& elems = n_->elems;
  for (size_t i = 0; i + 1 < elems.size(); ++i) {
    const Elem& e = elems[i];
    if (!e.is_tok() || !same_token(e.tok, first, true) || !elems[i + 1].is_tok()) continue;
    elems[i] = Elem::of(with);
    elems.erase(elems.begin() + i + 1);
    return true;
  }
  return false;
}

}  // namespace quorvel
