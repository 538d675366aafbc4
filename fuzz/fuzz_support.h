// Checks shared by the fuzz targets. A target calls `fuzz_fail` when an
// invariant breaks: under libFuzzer the abort is a finding, in the replay
// test it fails the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "devkit/token_text.h"
#include "devkit/wire_read.h"
#include "ffi/wire.h"
#include "syntax/token.h"

namespace quorvel::fuzz {

[[noreturn]] inline void fuzz_fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "fuzz %s: %s\n", target, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Little-endian u32 at `data[at..at+4)`; the caller checked the length.
inline uint32_t read_u32(const uint8_t* data, size_t at) {
  return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
         (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
}

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads an OK answer of the C entry back as the shim does (the input
// buffers decoded again, so that copies resolve to the trees they name) and
// checks that the buffer is one the shim accepts and its spans and copies
// stay inside the table; spans of the call or mixed site carry no index.
// Empty result: the shim would accept the answer.
inline std::string check_answer(const uint8_t* answer, size_t len,
                                const std::vector<uint8_t>& args,
                                const std::vector<uint8_t>& item, uint32_t span_count) {
  TokenStream input;
  uint32_t next_tree = 0;
  wire::Status st = wire::decode_input(args.data(), args.size(), span_count, next_tree, input);
  if (st.ok()) st = wire::decode_input(item.data(), item.size(), span_count, next_tree, input);
  if (!st.ok()) return "the call succeeded on input it refuses: " + to_string(st.error);
  if (reinterpret_cast<uintptr_t>(answer) % alignof(uint32_t) != 0) return "misaligned answer";
  TokenStream out;
  st = wire::decode_output(answer, len, input, span_count, out);
  if (!st.ok()) return to_string(st.error);
  for (const Tok& t : out) {
    const span::Tag tag = span::tag_of(t.span);
    const bool indexed = tag == span::Tag::Input || tag == span::Tag::InputAtMixed;
    if (!indexed && span::index_of(t.span) != 0) return "site span with an index";
  }
  return "";
}

// The input of the C-entry target, as the target splits it:
//   u32 span_count, u32 args_len, args_len bytes of argument buffer, the rest
//   the item buffer.
// A shorter input is all item buffer with a span table of its own length.
inline std::vector<uint8_t> entry_input(const std::vector<uint8_t>& args,
                                        const std::vector<uint8_t>& item, uint32_t span_count) {
  std::vector<uint8_t> out;
  put_u32(out, span_count);
  put_u32(out, static_cast<uint32_t>(args.size()));
  out.insert(out.end(), args.begin(), args.end());
  out.insert(out.end(), item.begin(), item.end());
  return out;
}

// Attribute arguments of the pipeline target: its first input byte picks
// the arguments, the rest is the item's source text.
//   byte % 4 == 0   no arguments
//   byte % 4 == 1   one of kGoodArgs (byte / 4 picks which)
//   byte % 4 == 2   one of kBadArgs (byte / 4 picks which)
//   byte % 4 == 3   the first line of the text (the item is the rest)
constexpr std::string_view kGoodArgs[] = {"?Send", "forward", "?Send, forward",
                                          "forward, ?Send"};
constexpr std::string_view kBadArgs[] = {
    "Send",   "?Sync",  "?Send ?Send", "?Send,", "? Send", "?",   "!Send",
    "?Send, ?Send", "(?Send)", "r#Send", "?send", "'a", "1", "?Send = 1", "\"?Send\"",
    "forward, forward", "forward,", "?Send forward",
};

}  // namespace quorvel::fuzz
