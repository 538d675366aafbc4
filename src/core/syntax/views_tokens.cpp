#include "syntax/views_tokens.h"

namespace quorvel {

OwnTokens MacroCall::body() const {
  size_t begin = 0;
  size_t end = 0;
  // Without a delimited body the range is empty.
  if (!macro_body_range(*n_, begin, end)) return OwnTokens();
  return OwnTokens(n_->elems().begin() + begin, n_->elems().begin() + end);
}

OwnTokenSlots MacroCall::body_slots() const {
  size_t begin = 0;
  size_t end = 0;
  if (!macro_body_range(*n_, begin, end)) return OwnTokenSlots();
  return OwnTokenSlots(n_->elems().begin() + begin, n_->elems().begin() + end);
}

void Verbatim::set_tokens(Arena& arena, const TokRefs& toks) const {
  n_->kind = NodeKind::Verbatim;
  arena.assign_tokens(*n_, toks);
}

Generated Generated::make(Arena& arena, const TokRefs& toks) {
  Node* n = arena.make(NodeKind::Generated);
  arena.assign_tokens(*n, toks);
  return Generated(n);
}

bool Generated::splice_over(const Tok& first, Node* with) const {
  const ElemSpan elems = n_->elems();
  for (size_t i = 0; i + 1 < elems.size(); ++i) {
    const Elem& e = elems[i];
    // The next element must be a token too; a match followed by a spliced node is passed over and
    // the search goes on.
    if (!e.is_tok() || !same_token(e.tok(), first, true) || !elems[i + 1].is_tok()) continue;
    n_->set(i, Elem::of(with));
    // Two tokens become one node: `a first b c` ends as `a with c`.
    n_->erase(i + 1);
    return true;
  }
  return false;
}

}  // namespace quorvel
