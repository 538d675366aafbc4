// Writing input buffers as the shim does: for the tests, tools and
// benchmark drivers, which call the core with tokens they lexed themselves.
// The macro itself only reads input buffers, so its build leaves this out.
#pragma once

#include <cstdint>
#include <vector>

#include "ffi/wire.h"
#include "syntax/token.h"

namespace quorvel::wire {

// `toks` as an input buffer; for tests and tools. Spans are written as they
// are, so a stream numbered by `number_trees` encodes to a valid input
// buffer.
std::vector<uint8_t> encode(const TokenStream& toks);

// Gives the trees of `toks` the spans the shim would: `span::input(first)`,
// `span::input(first + 1)`, ... in order, a group's Close sharing its Open's
// entry. `toks` must be balanced. Returns one past the last index used, the
// first index of the call's next buffer. For tests and tools, whose lexed
// streams share one span among the tokens of a doc comment.
uint32_t number_trees(TokenStream& toks, uint32_t first);

}  // namespace quorvel::wire
