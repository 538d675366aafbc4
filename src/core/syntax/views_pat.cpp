/*
 * Builds identifier patterns and reads or strips the `ref` and `mut` that stand before the bound
 * name.
 */
#include "syntax/views_pat.h"

namespace quorvel {

PatIdent PatIdent::make(Arena& arena, const Tok* mut_kw, const Tok* name) {
  Node* n = arena.make(NodeKind::PatIdent);
  if (mut_kw) arena.push(*n, mut_kw);
  arena.push(*n, name);
  return PatIdent(n);
}

const Tok* PatIdent::name() const {
  for (const Elem& e : n_->elems()) {
    if (e.is_tok() && e.tok().is_ident() && !e.tok().is_ident("ref") && !e.tok().is_ident("mut")) {
      return &e.tok();
    }
  }
  return nullptr;
}

const Tok* PatIdent::own_keyword_before_name(std::string_view word) const {
  for (const Elem& e : n_->elems()) {
    if (!e.is_tok()) break;
    if (e.tok().is_ident(word)) return &e.tok();
    // Any other token is the name or something past it, so the search ends there.
    if (!e.tok().is_ident("ref") && !e.tok().is_ident("mut")) break;
  }
  return nullptr;
}

void PatIdent::remove_binding_modes() const {
  // Erasing `ref` from `ref mut x` moves `mut` to index 0, where the next pass removes it.
  while (!n_->empty() && n_->elems()[0].is_tok() &&
         (n_->elems()[0].tok().is_ident("ref") || n_->elems()[0].tok().is_ident("mut"))) {
    erase_elem(*n_, 0);
  }
}

}  // namespace quorvel
