// The annotated item: a trait definition or a trait impl, nothing else.
#pragma once

#include "syntax/parser.h"
#include "syntax/tree.h"

namespace quorvel {

struct Item {
  enum class Kind { Trait, Impl };
  Kind kind = Kind::Trait;
  Node* node = nullptr;  // ItemTrait or ItemImpl
};

// Parses the annotated item at the cursor. On failure returns false and the
// parser holds the error. The item's attributes become exactly its outer
// attributes; inner attributes at the start of its body are dropped.
bool parse_annotated_item(Parser& p, Item& out);

// Whether an ItemImpl has a trait part (`impl Trait for Type`).
bool impl_has_trait(const Node& impl);

}  // namespace quorvel
