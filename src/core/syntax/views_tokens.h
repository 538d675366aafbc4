// Views of the nodes whose contents stay tokens: attributes, macro calls,
// items kept raw (Verbatim) and pre-built tokens (Generated).
#pragma once

#include "syntax/views_path.h"

namespace quorvel {

// `#[path args]`, `#![path args]`
class Attribute : public KindView<NodeKind::Attr> {
 public:
  using KindView::KindView;
  // The attribute's path (none for `#[unsafe(..)]`), a forwarded one's read
  // inside its groups.
  Path path() const {
    const Node* contents = n_;
    // Bounded by the tree's depth: each step goes one level down.
    Node* meta = child<NodeKind::Meta>();
    while (meta) {
      contents = ungroup(meta);
      meta = quorvel::child(*contents, NodeKind::Meta);
    }
    return Path(quorvel::child(*contents, NodeKind::Path));
  }
};

// `m!(..)`, `m![..]`, `m! { .. }`, `macro_rules! m { .. }`
class MacroCall : public KindView<NodeKind::MacroCall> {
 public:
  using KindView::KindView;
  Path path() const { return Path(child<NodeKind::Path>()); }
  // The tokens between the call's delimiters, in place.
  OwnTokens body() const;
  // The same as slots, for an edit that replaces some of them.
  OwnTokenSlots body_slots() const;
};

// An item kept as its raw tokens (a bodiless method in an impl).
class Verbatim : public KindView<NodeKind::Verbatim> {
 public:
  // A forwarded one too: the Forwarded node around it, as written.
  static bool accepts(const Node& n) { return is_kind_through(n, kKind); }
  using KindView::KindView;
  // Replaces the item's tokens (its attributes included, and a forwarded
  // one's groups: the node becomes the Verbatim itself) by `toks`.
  void set_tokens(Arena& arena, const TokRefs& toks) const;
};

// Pre-built tokens standing for a node, with nodes spliced in.
class Generated : public KindView<NodeKind::Generated> {
 public:
  using KindView::KindView;
  static Generated make(Arena& arena, const TokRefs& toks);
  // Puts `with` in place of the first token that is `first` (spans
  // compared too) and the token after it; false when there is none.
  bool splice_over(const Tok& first, Node* with) const;
};

}  // namespace quorvel
