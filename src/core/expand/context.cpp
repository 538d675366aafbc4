#include "expand/context.h"

namespace quorvel {

List<GenericParam> Context::lifetimes(const List<Node*>& used) const {
  List<GenericParam> out;
  if (!generics) return out;
  for (const GenericParam param : generics.params()) {
    const Lifetime lt = param.lifetime();
    if (!lt) continue;
    for (Node* u : used) {
      if (Lifetime(u).name() == lt.name()) {
        out.push_back(param);
        break;
      }
    }
  }
  return out;
}

}  // namespace quorvel
