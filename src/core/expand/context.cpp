#include "expand/context.h"

namespace quorvel {

std::vector<Node*> Context::lifetimes(const std::vector<Node*>& used) const {
  std::vector<Node*> out;
  if (!generics) return out;
  for (const GenericParam param : generics.params()) {
    const Lifetime lt = param.lifetime();
    if (!lt) continue;
    for (Node* u : used) {
      if (Lifetime(u).name() == lt.name()) {
        out.push_back(lt.node());
        break;
      }
    }
  }
  return out;
}

}  // namespace quorvel
