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
// parser holds the error. The item's outer attributes are those written
// before it (and inside the groups of a forwarded item); inner attributes at
// the start of its body stay where they were written.
bool parse_annotated_item(Parser& p, Item& out);

}  // namespace quorvel
