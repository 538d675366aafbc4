#include "syntax/tree.h"

namespace quorvel {

Node* Arena::clone(const Node& n) {
  Node* copy = make(n.kind);
  copy->elems.reserve(n.elems.size());
  for (const Elem& e : n.elems) {
    if (e.is_node()) {
      copy->push(clone(*e.node));
    } else {
      copy->push(e.tok);
    }
  }
  return copy;
}

void flatten(const Node& n, TokenStream& out) {
  for (const Elem& e : n.elems) {
    if (e.is_node()) {
      flatten(*e.node, out);
    } else {
      out.push_back(e.tok);
    }
  }
}

size_t token_count(const Node& n) {
  size_t count = 0;
  std::vector<const Node*> pending{&n};
  while (!pending.empty()) {
    const Node* at = pending.back();
    pending.pop_back();
    for (const Elem& e : at->elems) {
      if (e.is_node()) {
        pending.push_back(e.node);
      } else {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace quorvel
