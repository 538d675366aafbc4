/*
 * Filters the item's lifetime parameters down to those a given list names.
 */
#include "expand/context.h"

namespace quorvel {

List<Node*> Context::lifetimes(const List<Node*>& used) const {
  List<Node*> out;
  if (!generics) return out;
  for (const GenericParam param : generics.params()) {
    const Lifetime lt = param.lifetime();
    if (!lt) continue;
    for (Node* u : used) {
      if (Lifetime(u).name() == lt.name()) {
        out.push_back(lt.node());
        // Without this, a name repeated in `used` would add its parameter twice.
        break;
      }
    }
  }
  return out;
}

}  // namespace quorvel
