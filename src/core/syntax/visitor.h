// The in-place mutable visitor.
//
// `visit` is called for every node the walk reaches; its default descends
// into every child node in source order. A visitor overrides `visit`, acts on
// the kinds it cares about, and calls `walk` where it wants the plain descent.
#pragma once

#include "syntax/tree.h"

namespace quorvel {

class VisitorMut {
 public:
  virtual ~VisitorMut() = default;
  virtual void visit(Node& n) { walk(n); }

 protected:
  VisitorMut() = default;
  // Visits every child node of `n`, in order.
  void walk(Node& n) {
    for (size_t i = 0; i < n.size(); ++i) {
      if (n.elems()[i].is_node()) visit(*n.elems()[i].node());
    }
  }
};

}  // namespace quorvel
