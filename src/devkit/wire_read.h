// Reading an output buffer back into tokens, as the shim does: for the
// tests and the fuzzers, which hold every answer of the core to what the
// shim accepts. The macro itself never reads its own answers, so its build
// leaves this out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ffi/wire.h"
#include "syntax/token.h"

namespace quorvel::wire {

// Reads the output buffer `data` back into `out` and checks what the shim
// checks, identifiers included: Copy records become the trees of `input`
// (the arguments then the item, numbered from 0 as `number_trees` numbers
// them) that they name, Repeat records the groups kept before them. Texts
// are views into the buffer.
Status decode_output(const uint8_t* data, size_t len, const TokenStream& input,
                     uint32_t span_count, TokenStream& out);

}  // namespace quorvel::wire
