// Questions about `self` and `Self` in a method, and the renaming of the
// receiver `self` to `__self` throughout a body.
//
// Walks never enter nested items (their `self` is their own) and never parse
// macro invocations: a macro's tokens are scanned as they are, and a macro
// whose tokens hold `fn` is left alone, since it may define its own
// receiver.
#pragma once

#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorvel {

// Whether the tokens hold the identifier `fn`, at any depth.
bool contains_fn(const TokenStream& toks);
bool contains_fn(OwnTokens toks);
// Whether the tokens hold the identifier `Self`, at any depth.
bool has_self_in_token_stream(const TokenStream& toks);
bool has_self_in_token_stream(OwnTokens toks);

// Finds a receiver or a use of `Self`.
class HasSelf : public VisitorMut {
 public:
  bool found = false;
  void visit(Node& n) override;
};

// Finds the `mut` of a by-value binding in a pattern.
class HasMutPat : public VisitorMut {
 public:
  const Tok* mut_token = nullptr;
  void visit(Node& n) override;
};

// Renames the receiver `self` to `__self`: the renamed tokens are new ones,
// in `arena`.
class ReplaceSelf : public VisitorMut {
 public:
  explicit ReplaceSelf(Arena& arena) : arena_(arena) {}
  void visit(Node& n) override;

  // Replaces `self` by `__self` in the tokens of a MacroCall's group, in
  // place; returns whether anything changed.
  bool visit_token_stream(Node& mac);

 private:
  void visit_path(Node& path);
  // The qualified self type and the segments' generic arguments.
  void walk_path_parts(Node& path);
  void visit_macro(Node& mac);
  void visit_item_macro(Node& item);
  // Points `slot` at `__self` when it holds `self`; returns whether it did.
  bool rename_self(TokenSlot slot);

  Arena& arena_;
};

// A receiver in the signature, or `Self` anywhere in it.
bool has_self_in_sig(Node& sig);
// `Self` anywhere in the block.
bool has_self_in_block(Node& block);
// The `mut` of the last by-value `mut` binding of the pattern, or nullptr.
const Tok* mut_pat(Node& pat);

// `__self` at the span of `ident` when it is the identifier `self`, else
// nullptr.
const Tok* prepend_underscore_to_self(Arena& arena, const Tok& ident);

}  // namespace quorvel
