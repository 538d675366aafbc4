// The wire format between the Rust shim and the core.
//
// The shim flattens the compiler's token trees into a byte buffer, the core
// decodes it into a `TokenStream`, and the result travels back in a second
// format laid out for the shim, which runs unoptimised in a user's dev
// build: fixed-size records it reads in place, in the order it builds trees.
//
// Input buffers (shim to core). All integers are little-endian.
//
//   buffer  = u32 count, then `count` tokens, then nothing
//   token   = u8 kind, then by kind:
//     0 Ident    u8 raw (0|1), u32 span, u32 len, len bytes (name without `r#`)
//     1 Punct    u8 char, u8 joint (0|1), u32 span
//     2 Literal  u32 span, u32 len, len bytes (the literal as written)
//     3 Open     u8 delim, u32 span
//     4 Close    u8 delim, u32 span
//   delim   = 0 paren, 1 brace, 2 bracket, 3 none (an invisible group)
//
// A group is its Open token, its contents and its Close token, as in the
// token model. `count` counts every token, Open and Close included.
//
// Spans. In an input buffer a span is a plain index into the shim's span
// table for the call: the argument tokens first, then the item tokens, one
// entry per token tree (a group's Open and Close share the group's entry),
// numbered in order. The decoder turns index `i` into `span::input(i)` and
// requires every tree's index to be above the previous tree's, across both
// buffers of a call: no two trees share an entry, which the core relies on
// (the body rewriting finds the body's braces by their spans, and a copy
// names one tree by its entry).
//
// The decoder trusts nothing: every length, kind, delimiter, flag, character,
// span index and the nesting of groups is checked, text must be UTF-8, and a
// bad buffer yields an error message, never a crash. Decoded texts are views
// into the buffer, which must outlive the stream.
//
// Output buffers (core to shim). Integers are in the machine's own byte
// order (both ends run in one process), and the buffer comes from malloc, so
// the records are aligned for the shim to read them where they lie.
//
//   output  = u32 records, u32 text_len, the records, text_len bytes of text
//   record  = u8 kind, u8 flags, u8 ch, u8 0, u32 span, u32 value  (12 bytes)
//     0 Ident    flags: 1 raw, 2 not ASCII; value: the length of its text
//     1 Punct    ch: the character; flags: 1 joint
//     2 Literal  value: the length of its text
//     3 Group    flags: delim (bits 0-1), 4 kept; value: how many trees it holds
//     4 Copy     value: the span-table index of an input tree; flags: 1 last use
//     5 Repeat   value: the number of a kept group; flags: 1 last use
//
// The records list the trees in post-order, each group after its contents:
// the shim pushes each tree it builds on one stack, and a Group takes the
// `value` topmost trees, in order, as its stream. What the stack holds at the
// end is the output. So every record is one tree, no group needs a frame or
// a closing record, and nothing in the format can leave a group unbalanced.
// Texts lie back to back in record order, each an identifier's name (without
// `r#`) or a literal as written; a span is a full handle (`span::make`), tag
// bits included, which the shim resolves against its table.
//
// Copy stands for the input token tree with span-table entry `index`, exactly
// as the shim sent it: a leaf, or a whole group with everything inside it.
// The shim hands back the tree it already holds instead of building a new
// one, which saves the compiler's token interface a call or more per token.
// The encoder uses it only for output that is identical to an input tree
// (tokens and spans alike), so the result is the same either way.
//
// Repeat stands for a group identical (tokens and spans) to an earlier group
// of the same output that was built from records, such as the lint
// attribute every rewritten method gets: the shim hands out the group it
// built for the first one (marked kept; kept groups are numbered from 0 in
// record order) instead of building it again.
//
// "Last use" marks the final Copy of an input tree or Repeat of a kept group:
// the shim may hand over the tree itself rather than a copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "syntax/list.h"
#include "syntax/token.h"

namespace quorvel::wire {

// The kinds of input tokens.
enum class Kind : uint8_t { Ident = 0, Punct = 1, Literal = 2, Open = 3, Close = 4 };

// The kinds of output records.
enum class Record : uint8_t { Ident = 0, Punct = 1, Literal = 2, Group = 3, Copy = 4, Repeat = 5 };

// The output's layout: the header, one record, and the records' flags.
constexpr size_t kHeaderSize = 8;
constexpr size_t kRecordSize = 12;
constexpr uint8_t kIdentRaw = 1;
constexpr uint8_t kIdentNotAscii = 2;
constexpr uint8_t kPunctJoint = 1;
constexpr uint8_t kGroupDelim = 3;
constexpr uint8_t kGroupKept = 4;
constexpr uint8_t kLastUseFlag = 1;

// Outcome of a decode or an encode: empty `error` means success.
struct Status {
  Text error;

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

// Whether `text` is all ASCII.
bool is_ascii(std::string_view text);

// How the output tokens travel: which are Copy tokens, which groups are
// Repeats. Empty vectors mean none. Made by `plan_copies`.
struct CopyPlan {
  static constexpr uint32_t kNoCopy = 0xFFFFFFFFu;
  // Marks of an output token.
  static constexpr uint8_t kLastUse = 1;  // the last Copy or Repeat of its source
  static constexpr uint8_t kKept = 2;     // an Open whose group a later Repeat names

  // `starts[i]`: kNoCopy, or the span-table index of the input tree that the
  // output from `i` to `ends[i]` (a leaf, or a group up to its Close) equals
  // exactly.
  List<uint32_t> starts;
  // The end of the copied tree, or of the repeated group, that starts at `i`.
  List<uint32_t> ends;
  // `repeats[i]`, for an Open: kNoCopy, or the Open of the earlier group,
  // encoded from records, that the group at `i` equals exactly.
  List<uint32_t> repeats;
  List<uint8_t> marks;
};

// Checks that `toks` can be sent to the shim: balanced groups with matching
// delimiters, valid punctuation, non-empty UTF-8 texts, identifiers the
// compiler accepts (ASCII ones exactly as it checks them, so that the shim
// can hand them over unchecked; a raw one not a path keyword), spans that
// are well-formed handles whose input indices are below `span_count`, and
// sizes that fit the format. The ranges `plan` copies equal input trees,
// which decoding checked already, and those it repeats equal a group checked
// before: both are passed over.
Status check_output(const TokenStream& toks, uint32_t span_count,
                    const CopyPlan* plan = nullptr);

// Plans the output of a call: the copies of `out` from the decoded input
// streams (`args`, then `item`, numbered as one span table), the repeats of
// its groups, and their marks. Copies are planned only when the input's
// spans number its trees in order from 0, as the shim numbers them.
// Linear in the sizes of the streams (a repeat is confirmed by comparing it
// with the group it repeats, and then passed over).
CopyPlan plan_copies(const TokenStream& out, const TokenStream& args, const TokenStream& item);

// The exact number of bytes of the output buffer for `toks` sent with
// `plan` (made for `toks` by `plan_copies`, or empty). Call only after
// `check_output` succeeded (which guarantees every length fits in u32).
size_t encoded_size(const TokenStream& toks, const CopyPlan& plan);

// Writes that output buffer to `dst`, which has room for
// `encoded_size(toks, plan)` bytes and is aligned for u32 (as malloc's are).
void encode_into(const TokenStream& toks, const CopyPlan& plan, uint8_t* dst);

}  // namespace quorvel::wire
