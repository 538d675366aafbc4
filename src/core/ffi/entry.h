// The whole attribute call: argument tokens and item tokens in, the
// replacement tokens out.
#pragma once

#include <string_view>

#include "syntax/printer.h"
#include "syntax/text.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel {

// Outcome of one call. `ok` is false only for an internal failure (a broken
// invariant of the macro itself); `message` then says what broke and the host
// reports the macro as failed. User errors are ordinary output tokens
// (`::core::compile_error! { "..." }`), described by `rejection` as well.
struct AttributeOutput {
  bool ok = true;
  TokenStream tokens;
  Text message;
  // When the attribute rejects its input (`ok` stays true): why and where;
  // `tokens` are then the compile_error! that tells the compiler so.
  Text rejection;
  Span rejection_span = span::call_site();

  bool rejected() const { return !rejection.empty(); }
};

struct ExpandOptions {
  // Parse every generated fragment back, also those the expansion stores
  // unparsed, and fail the call on one that does not parse (a fault of the
  // macro). The tests, fuzzers and tools set it; the macro itself does not.
  bool check_fragments = false;
  // Asked about the parsed item and again about the rewritten one, before it
  // is printed; an answer other than empty fails the call as a fault of the
  // macro. The tests, fuzzers and tools check the tree's shape here
  // (check_shape); the macro itself sets none.
  Text (*check_tree)(const Node& item) = nullptr;
};

// Runs the pipeline: arguments, item parse, expansion, printing. Token text in
// `args` and `item` must stay alive until the output has been consumed;
// generated text lives in `arena`. The tree lives in an arena of the call's
// own, freed before this returns, so that the output is used (encoded, for
// the macro) without the tree beside it.
AttributeOutput expand_attribute(Arena& arena, const TokenStream& args,
                                 const TokenStream& item, ExpandOptions options = {});

// The same, but the output tokens go to `sink` in order as they are
// printed, and `tokens` of the result stays empty: the output is never held
// beside the tree (for a large item it takes more memory than the tree). On
// an internal failure the sink gets nothing.
AttributeOutput expand_attribute(Arena& arena, const TokenStream& args, const TokenStream& item,
                                 ExpandOptions options, TokenSink& sink);

// The tokens `::core::compile_error! { "message" }`, all with span `at`.
TokenStream compile_error_tokens(Arena& arena, std::string_view message, Span at);

// `text` as the source of a Rust string literal ("...", escaped).
Text string_literal(std::string_view text);

}  // namespace quorvel
