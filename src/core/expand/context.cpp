/*
 * Matches an item's declared lifetimes by name against a caller's list.
 */
#include "expand/context.h"

namespace quorvel {

std::vector<GenericParam> Context::lifetimes(const std::vector<Node*>& used) const {
  std::vector<GenericParam> out;
  if (!generics) return out;
  for (const GenericParam param : generics.params()) {
    const Lifetime lt = param.lifetime();
    if (!lt) continue;
    for (Node* u : used) {
      if (Lifetime(u).name() == lt.name()) {
        out.push_back(param);
        // Without this, a lifetime listed twice in `used` would be returned twice.
        break;
      }
    }
  }
  return out;
}

}  // namespace quorvel
