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

// Whether a span may appear in the output of a call whose span table has
// `span_count` entries.
inline bool output_span_ok(Span s, uint32_t span_count) {
  const span::Tag tag = span::tag_of(s);
  if (tag == span::Tag::Input || tag == span::Tag::InputAtMixed) {
    return span::index_of(s) < span_count;
  }
  return span::index_of(s) == 0;
}

// Reads an output buffer the way the Rust shim does (src/bridge.rs), written
// separately from the core's encoder so that the two check each other. Empty
// result: the shim would accept the buffer.
class OutputReader {
 public:
  OutputReader(const uint8_t* data, size_t len, uint32_t span_count)
      : data_(data), len_(len), span_count_(span_count) {}

  std::string check() {
    uint32_t count = 0;
    if (!u32(count)) return "no token count";
    std::vector<uint8_t> open;
    for (uint32_t i = 0; i < count; ++i) {
      std::string why = token(open);
      if (!why.empty()) return "token " + std::to_string(i) + ": " + why;
    }
    if (pos_ != len_) return "bytes after the last token";
    if (!open.empty()) return "group not closed";
    return "";
  }

 private:
  bool u8(uint8_t& out) {
    if (len_ - pos_ < 1) return false;
    out = data_[pos_++];
    return true;
  }
  bool u32(uint32_t& out) {
    if (len_ - pos_ < 4) return false;
    out = read_u32(data_, pos_);
    pos_ += 4;
    return true;
  }
  std::string span() {
    uint32_t s = 0;
    if (!u32(s)) return "truncated span";
    return output_span_ok(s, span_count_) ? "" : "span handle outside the table";
  }
  std::string text(bool ident) {
    uint32_t n = 0;
    if (!u32(n) || len_ - pos_ < n) return "truncated text";
    std::string_view t(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    if (t.empty()) return "empty text";
    if (!wire::is_utf8(t)) return "text is not UTF-8";
    if (ident && !ident_text_ok(t)) return "invalid identifier `" + std::string(t) + "`";
    return "";
  }
  static bool ident_text_ok(std::string_view t) {
    if (t == "$crate") return true;
    const auto first = static_cast<unsigned char>(t[0]);
    if (first >= '0' && first <= '9') return false;
    for (unsigned char c : t) {
      bool word = c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9');
      if (!word) return false;
    }
    return true;
  }
  std::string token(std::vector<uint8_t>& open) {
    uint8_t kind = 0;
    uint8_t a = 0;
    uint8_t b = 0;
    if (!u8(kind)) return "truncated kind";
    switch (kind) {
      case 0:  // Ident
        if (!u8(a) || a > 1) return "raw flag";
        if (std::string s = span(); !s.empty()) return s;
        return text(true);
      case 1:  // Punct
        if (!u8(a) || !wire::is_punct_char(static_cast<char>(a))) return "punctuation";
        if (!u8(b) || b > 1) return "joint flag";
        return span();
      case 2:  // Literal
        if (std::string s = span(); !s.empty()) return s;
        return text(false);
      case 3:  // Open
        if (!u8(a) || a > 3) return "delimiter";
        open.push_back(a);
        return span();
      case 4:  // Close
        if (!u8(a) || a > 3) return "delimiter";
        if (open.empty() || open.back() != a) return "close does not match";
        open.pop_back();
        return span();
      case 5: {  // Copy of the input tree with this span-table entry
        uint32_t index = 0;
        if (!u32(index)) return "truncated copy";
        return index < span_count_ ? "" : "copy index outside the table";
      }
      default:
        return "unknown kind";
    }
  }

  const uint8_t* data_;
  size_t len_;
  uint32_t span_count_;
  size_t pos_ = 0;
};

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
//   byte % 4 == 1   `?Send`
//   byte % 4 == 2   one of kBadArgs (byte / 4 picks which)
//   byte % 4 == 3   the first line of the text (the item is the rest)
constexpr std::string_view kBadArgs[] = {
    "Send",   "?Sync",  "?Send ?Send", "?Send,", "? Send", "?",   "!Send",
    "?Send, ?Send", "(?Send)", "r#Send", "?send", "'a", "1", "?Send = 1", "\"?Send\"",
};

}  // namespace quorvel::fuzz
