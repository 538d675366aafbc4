// What the method rewriters know of the enclosing trait or impl.
#pragma once

#include <string_view>

#include "syntax/views_generics.h"

namespace quorvel {

// Read only: the rewriters never change what these views show.
struct Context {
  enum class Kind { Trait, Impl };
  Kind kind = Kind::Trait;
  Generics generics;    // the item's generic parameters, or a null view
  Bounds supertraits;   // a trait's supertraits, or a null view
  // An impl's associated types defined as an impl-Trait type, by name (a
  // short list: an impl has few associated types).
  const List<std::string_view>* associated_type_impl_traits = nullptr;

  static Context trait(Generics generics, Bounds supertraits) {
    return Context{Kind::Trait, generics, supertraits, nullptr};
  }
  static Context impl(Generics generics, const List<std::string_view>* names) {
    return Context{Kind::Impl, generics, Bounds(), names};
  }

  // The lifetimes of the item's lifetime parameters whose name is among
  // `used`, once each, in declaration order.
  List<Node*> lifetimes(const List<Node*>& used) const;
};

}  // namespace quorvel
