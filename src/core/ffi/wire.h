// The wire format between the Rust shim and the core.
//
// The shim flattens the compiler's token trees into a byte buffer, the core
// decodes it into a `TokenStream`, and the result travels back the same way.
// All integers are little-endian.
//
//   buffer  = u32 count, then `count` tokens, then nothing
//   token   = u8 kind, then by kind:
//     0 Ident    u8 raw (0|1), u32 span, u32 len, len bytes (name without `r#`)
//     1 Punct    u8 char, u8 joint (0|1), u32 span
//     2 Literal  u32 span, u32 len, len bytes (the literal as written)
//     3 Open     u8 delim, u32 span
//     4 Close    u8 delim, u32 span
//     5 Copy     u32 index (output only)
//   delim   = 0 paren, 1 brace, 2 bracket, 3 none (an invisible group)
//
// A group is its Open token, its contents and its Close token, as in the
// token model. `count` counts every token, Open and Close included.
//
// Copy stands for the input token tree with span-table entry `index`, exactly
// as the shim sent it: a leaf, or a whole group with everything inside it.
// The shim hands back the tree it already holds instead of building a new
// one, which saves the compiler's token interface a call or more per token.
// The encoder uses it only for output that is identical to an input tree
// (tokens and spans alike), so the result is the same either way.
//
// Spans. In an input buffer a span is a plain index into the shim's span
// table for the call: the argument tokens first, then the item tokens, one
// entry per token tree (a group's Open and Close share the group's entry),
// numbered in order. The decoder turns index `i` into `span::input(i)` and
// requires every tree's index to be above the previous tree's, across both
// buffers of a call: no two trees share an entry, which the core relies on
// (the body rewriting finds the body's braces by their spans, and a copy
// names one tree by its entry). In an output buffer a
// span is a full handle (`span::make`), tag bits included, which the shim
// resolves against the same table.
//
// The decoder trusts nothing: every length, kind, delimiter, flag, character,
// span index and the nesting of groups is checked, text must be UTF-8, and a
// bad buffer yields an error message, never a crash. Decoded texts are views
// into the buffer, which must outlive the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.h"

namespace quorvel::wire {

enum class Kind : uint8_t { Ident = 0, Punct = 1, Literal = 2, Open = 3, Close = 4, Copy = 5 };

// Outcome of a decode or an encode: empty `error` means success.
struct Status {
  std::string error;

  bool ok() const { return error.empty(); }
};

// Decodes an input buffer whose span indices must be below `span_count`.
// Its token trees' indices must rise from `next_tree` on; on success
// `next_tree` is one past the last tree's index, the bound for the call's
// next buffer. On failure `out` holds the tokens decoded so far and the
// status says what was wrong and at which byte offset.
Status decode_input(const uint8_t* data, size_t len, uint32_t span_count,
                    uint32_t& next_tree, TokenStream& out);
// A buffer on its own: its trees' indices rise from 0 on.
Status decode_input(const uint8_t* data, size_t len, uint32_t span_count,
                    TokenStream& out);

// Whether `c` is a character the compiler accepts as punctuation.
bool is_punct_char(char c);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool is_utf8(std::string_view text);

// The output tokens that can travel as Copy tokens. `starts[i]` describes
// output token i: `kNoCopy`, or the span-table index of the input tree that
// the output from `i` to `ends[i]` (a leaf, or a group up to its Close)
// equals exactly. Empty when nothing is copied.
struct CopyPlan {
  static constexpr uint32_t kNoCopy = 0xFFFFFFFFu;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> ends;
};

// Checks that `toks` can be sent to the shim: balanced groups with matching
// delimiters, valid punctuation, non-empty UTF-8 texts, spans that are
// well-formed handles whose input indices are below `span_count`, and sizes
// that fit the format. The ranges `plan` copies equal input trees, which
// decoding checked already, and are passed over.
Status check_output(const TokenStream& toks, uint32_t span_count,
                    const CopyPlan* plan = nullptr);

// The exact number of bytes `encode_into` writes for `toks`. Call only after
// `check_output` succeeded (which guarantees every length fits in u32).
size_t encoded_size(const TokenStream& toks);

// Writes `toks` to `dst`, which has room for `encoded_size(toks)` bytes.
void encode_into(const TokenStream& toks, uint8_t* dst);


// Plans the copies of `out` from the decoded input streams (`args`, then
// `item`, numbered as one span table). Copies are planned only when the
// input's spans number its trees in order from 0, as the shim numbers them;
// otherwise the plan is empty. Linear in the sizes of the streams.
CopyPlan plan_copies(const TokenStream& out, const TokenStream& args, const TokenStream& item);

// `encoded_size` and `encode_into` with the copies of `plan` (made for
// `toks` by `plan_copies`).
size_t encoded_size(const TokenStream& toks, const CopyPlan& plan);
void encode_into(const TokenStream& toks, const CopyPlan& plan, uint8_t* dst);

// `toks` as a buffer; for tests and tools. Spans are written as they are, so
// a stream numbered by `number_trees` encodes to a valid input buffer.
std::vector<uint8_t> encode(const TokenStream& toks);

// Gives the trees of `toks` the spans the shim would: `span::input(first)`,
// `span::input(first + 1)`, ... in order, a group's Close sharing its Open's
// entry. `toks` must be balanced. Returns one past the last index used, the
// first index of the call's next buffer. For tests and tools, whose lexed
// streams share one span among the tokens of a doc comment.
uint32_t number_trees(TokenStream& toks, uint32_t first);

}  // namespace quorvel::wire
