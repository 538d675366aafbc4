// What the method rewriters know of the enclosing trait or impl.
#pragma once

#include <string_view>
#include <vector>

#include "syntax/tree.h"

namespace quorvel {

struct Context {
  enum class Kind { Trait, Impl };
  Kind kind = Kind::Trait;
  const Node* generics = nullptr;     // the item's Generics, or nullptr
  const Node* supertraits = nullptr;  // a trait's supertrait Bounds, or nullptr
  // An impl's associated types defined as an impl-Trait type, by name (a
  // short list: an impl has few associated types).
  const std::vector<std::string_view>* associated_type_impl_traits = nullptr;

  static Context trait(const Node* generics, const Node* supertraits) {
    return Context{Kind::Trait, generics, supertraits, nullptr};
  }
  static Context impl(const Node* generics, const std::vector<std::string_view>* names) {
    return Context{Kind::Impl, generics, nullptr, names};
  }

  // The item's lifetime parameters whose name is among `used`, once each, in
  // declaration order.
  std::vector<const Node*> lifetimes(const std::vector<Node*>& used) const;
};

// The name of a Lifetime node without its quote ("a" for `'a`).
std::string_view lifetime_name(const Node& lifetime);

}  // namespace quorvel
