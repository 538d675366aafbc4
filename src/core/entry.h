// The whole attribute call: argument tokens and item tokens in, the
// replacement tokens out.
#pragma once

#include <string>

#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel {

// Outcome of one call. `ok` is false only for an internal failure (a broken
// invariant of the macro itself); `message` then says what broke and the host
// reports the macro as failed. User errors are ordinary output tokens
// (`::core::compile_error! { "..." }`).
struct AttributeOutput {
  bool ok = true;
  TokenStream tokens;
  std::string message;
};

// Runs the pipeline: arguments, item parse, expansion, printing. Token text in
// `args` and `item` must stay alive until the output has been consumed;
// generated text lives in `arena`.
AttributeOutput expand_attribute(Arena& arena, const TokenStream& args,
                                 const TokenStream& item);

// The tokens `::core::compile_error! { "message" }`, all with span `at`.
TokenStream compile_error_tokens(Arena& arena, std::string_view message, Span at);

// `text` as the source of a Rust string literal ("...", escaped).
std::string string_literal(std::string_view text);

}  // namespace quorvel
