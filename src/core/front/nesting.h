// The nesting limits of the macro's parses: the item's own (the attribute, the
// item, bodiless methods) and those of the code the expansion writes.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/parser.h"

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

}  // namespace quorvel
