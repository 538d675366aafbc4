// Typed views over the syntax tree.
//
// A view is a small value over a `Node*` of a kind (or of a category: a
// type, a pattern, an expression) with named accessors for the children
// that the kind's grammar in kinds.def names, and setters for those the
// expansion changes. The macro's steps read and edit the tree only through
// views and through the untyped ranges below (a node's child nodes, its own
// tokens), never through a node's element list, so a change of a node's
// shape or of the tree's storage stays inside the syntax layer.
//
// Views cost nothing: they are a pointer, their accessors inline, and an
// accessor that looks for a child by kind fails to compile when the kind's
// grammar names no such child (`KindView::child`), so a view cannot drift
// from the grammar that the shape checker holds trees to.
//
// A null view (no such child) tests false. Accessors that give a type, a
// pattern or an expression give it as written (printing or replacing it
// keeps a forwarded fragment's group); the category views answer their
// questions through the group (groups.h).
#pragma once

#include <cstddef>
#include <type_traits>

#include "syntax/access.h"
#include "syntax/groups.h"
#include "syntax/kinds.h"
#include "syntax/tree.h"

namespace quorvel {

// ---- Untyped ranges ------------------------------------------------------------------
//
// Their iterators run for every element of every node that a walk visits;
// they are forced inline so that an unoptimised build (cargo builds proc
// macros at opt-level 0, which quorvel compiles with -Og) pays for them no
// more than for a loop over the elements.

// The child nodes (`ElemRange<Node>`), the own tokens (`ElemRange<const
// Tok>`: those directly in the node, not in its children) or the slots of
// the own tokens (`ElemRange<TokenSlot>`, through which an edit replaces
// one) of a node, in order.

// A token element of a node, which an edit may point at another token.
class TokenSlot {
 public:
  [[gnu::always_inline]] explicit TokenSlot(Elem* at) : at_(at) {}
  [[gnu::always_inline]] const Tok& tok() const { return at_->tok(); }
  // `t` must outlive the tree (the arena's, or one of a tree).
  void set(const Tok* t) const { *at_ = Elem::of(t); }

 private:
  Elem* at_;
};

template <class T>
class ElemRange {
  static constexpr bool kNodes = std::is_same_v<T, Node>;
  static constexpr bool kSlots = std::is_same_v<T, TokenSlot>;

 public:
  class iterator {
   public:
    using reference = std::conditional_t<kSlots, T, T&>;

    [[gnu::always_inline]] iterator(Elem* at, Elem* end) : at_(at), end_(end) { skip(); }
    // The end: nothing to skip.
    [[gnu::always_inline]] explicit iterator(Elem* end) : at_(end), end_(end) {}
    [[gnu::always_inline]] reference operator*() const {
      if constexpr (kNodes) {
        return *at_->node();
      } else if constexpr (kSlots) {
        return TokenSlot(at_);
      } else {
        return at_->tok();
      }
    }
    [[gnu::always_inline]] iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    [[gnu::always_inline]] bool operator==(const iterator& o) const { return at_ == o.at_; }
    [[gnu::always_inline]] bool operator!=(const iterator& o) const { return at_ != o.at_; }

   private:
    [[gnu::always_inline]] void skip() {
      while (at_ != end_ && at_->is_node() != kNodes) ++at_;
    }
    Elem* at_;
    Elem* end_;
  };

  ElemRange() = default;  // empty
  [[gnu::always_inline]] ElemRange(Elem* begin, Elem* end) : begin_(begin), end_(end) {}
  [[gnu::always_inline]] explicit ElemRange(Node& n)
      : begin_(n.elems().begin()), end_(n.elems().end()) {}
  [[gnu::always_inline]] iterator begin() const { return iterator(begin_, end_); }
  [[gnu::always_inline]] iterator end() const { return iterator(end_); }

 private:
  Elem* begin_ = nullptr;
  Elem* end_ = nullptr;
};

using ChildNodes = ElemRange<Node>;
using OwnTokens = ElemRange<const Tok>;
using OwnTokenSlots = ElemRange<TokenSlot>;

[[gnu::always_inline]] inline ChildNodes children(Node& n) { return ChildNodes(n); }
[[gnu::always_inline]] inline OwnTokens own_tokens(Node& n) { return OwnTokens(n); }
[[gnu::always_inline]] inline OwnTokenSlots own_token_slots(Node& n) { return OwnTokenSlots(n); }

// ---- Views ---------------------------------------------------------------------------

class View {
 public:
  View() = default;
  explicit View(Node* n) : n_(n) {}
  Node* node() const { return n_; }
  explicit operator bool() const { return n_ != nullptr; }

 protected:
  Node* n_ = nullptr;
};

// `n` as a view of type V when V accepts it, else a null view.
template <class V>
V view_of(Node* n) {
  return n && V::accepts(*n) ? V(n) : V();
}

// What `n` stands for (seen through invisible groups) as a view of type V.
template <class V>
V view_through(Node* n) {
  return view_of<V>(ungroup(n));
}

// The child nodes that view type V accepts, as views.
template <class V>
class ChildViews {
 public:
  class iterator {
   public:
    iterator(ChildNodes::iterator at, ChildNodes::iterator end) : at_(at), end_(end) { skip(); }
    // The end: nothing to skip.
    explicit iterator(ChildNodes::iterator end) : at_(end), end_(end) {}
    V operator*() const { return V(&*at_); }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }
    bool operator!=(const iterator& o) const { return at_ != o.at_; }

   private:
    void skip() {
      while (at_ != end_ && !V::accepts(*at_)) ++at_;
    }
    ChildNodes::iterator at_;
    ChildNodes::iterator end_;
  };

  explicit ChildViews(Node* n) : nodes_(n ? ChildNodes(*n) : ChildNodes()) {}
  iterator begin() const { return iterator(nodes_.begin(), nodes_.end()); }
  iterator end() const { return iterator(nodes_.end()); }

 private:
  ChildNodes nodes_;
};

// A view of any node of a category (a type, a pattern, an expression) as
// written. Its kind and its casts see through the invisible groups of a
// forwarded fragment.
template <KindCategory C>
class CategoryView : public View {
 public:
  static bool accepts(const Node& n) { return category_through(n) == C; }
  using View::View;
  NodeKind kind() const { return kind_through(*n_); }
  template <class V>
  V as() const {
    return view_through<V>(n_);
  }
};

// A view of the nodes of one kind.
template <NodeKind K>
class KindView : public View {
 public:
  static constexpr NodeKind kKind = K;
  static bool accepts(const Node& n) { return n.kind == K; }
  using View::View;

 protected:
  // The first child of kind C, which K's grammar must name.
  template <NodeKind C>
  Node* child() const {
    static_assert(grammar_has_child(K, C), "the grammar of this kind names no such child");
    return quorvel::child(*n_, C);
  }
  // The child views of type V, whose kind K's grammar must name.
  template <class V>
  ChildViews<V> children_of() const {
    static_assert(grammar_has_child(K, V::kKind), "the grammar of this kind names no such child");
    return ChildViews<V>(n_);
  }
};

}  // namespace quorvel
