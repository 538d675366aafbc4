// The annotated item: a trait definition or a trait impl, nothing else.
#pragma once

#include "syntax/parser.h"
#include "syntax/tree.h"

namespace quorvel {

// How deep the macro lets an item nest, and what it says past that. The
// expansion parses code it writes around the user's tokens (the body goes
// inside the future's block), a few levels deeper than the item was: parses
// of generated code get an allowance on top, and the item's own parse keeps
// that much stack free for them.
inline constexpr std::string_view kTooDeep = "nesting too deep: the macro cannot parse this item";
inline constexpr int kGeneratedExtraDepth = 100;
inline constexpr size_t kGeneratedExtraStack = 64 * 1024;
inline constexpr NestingLimits kItemNesting{kTooDeep, 0, 0, kGeneratedExtraStack};
inline constexpr NestingLimits kGeneratedNesting{kTooDeep, kGeneratedExtraDepth,
                                                 kGeneratedExtraStack, 0};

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
