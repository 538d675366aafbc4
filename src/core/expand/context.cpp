#include "expand/context.h"

#include "syntax/access.h"

namespace quorvel {

std::string_view lifetime_name(const Node& lifetime) {
  size_t id = find_tok(lifetime, TokKind::Ident);
  return id == kNone ? std::string_view() : lifetime.elems[id].tok.text;
}

std::vector<const Node*> Context::lifetimes(const std::vector<Node*>& used) const {
  std::vector<const Node*> out;
  if (!generics) return out;
  for (const Elem& e : generics->elems) {
    if (!e.is_node() || e.node->kind != NodeKind::LifetimeParam) continue;
    const Node* lt = child(*e.node, NodeKind::Lifetime);
    if (!lt) continue;
    std::string_view name = lifetime_name(*lt);
    for (const Node* u : used) {
      if (lifetime_name(*u) == name) {
        out.push_back(e.node);
        break;
      }
    }
  }
  return out;
}

}  // namespace quorvel
