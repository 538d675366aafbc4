// Checks on the content of quoted literals, and the UTF-8 helpers the lexer
// shares with them. The lexer finds where a literal ends; these functions
// decide whether what is between the quotes is well formed (escapes, bare CR,
// non-ASCII in byte literals, NUL in C strings), with the offending offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

enum class LiteralMode : uint8_t {
  Char,        // 'x'
  Byte,        // b'x'
  Str,         // "x"
  ByteStr,     // b"x"
  CStr,        // c"x"
  RawStr,      // r"x"
  RawByteStr,  // br"x"
  RawCStr,     // cr"x"
};

// Outcome of a check: `offset` and `message` describe the first fault.
struct LiteralCheck {
  bool ok = true;
  size_t offset = 0;
  std::string message;
};

// The content `s[begin, end)` of a char or byte literal starting at `start`:
// exactly one character or escape.
LiteralCheck check_char_content(const unsigned char* s, size_t start,
                                size_t begin, size_t end, LiteralMode mode);

// The content of a plain, byte or C string. Sets `*saw_cr` when a CRLF line
// end occurs (the literal text then needs folding).
LiteralCheck check_string_content(const unsigned char* s, size_t begin,
                                  size_t end, LiteralMode mode, bool* saw_cr);

// The content of a raw string of any kind: no escapes, but no bare CR, no
// non-ASCII in raw byte strings, no NUL in raw C strings.
LiteralCheck check_raw_content(const unsigned char* s, size_t begin,
                               size_t end, LiteralMode mode, bool* saw_cr);

// Decodes the code point at `p` of valid UTF-8 (`avail` bytes readable) and
// sets `*len`; a truncated sequence reads as U+FFFD of length 1.
uint32_t decode_utf8(const unsigned char* p, size_t avail, size_t* len);

// Offset of the first byte that is not part of well-formed UTF-8 (overlong
// forms, surrogates and values past U+10FFFF are ill-formed), or `n`.
size_t find_invalid_utf8(const unsigned char* s, size_t n);

// `text` with every CRLF replaced by LF.
std::string fold_crlf(std::string_view text);

// Value of a hexadecimal digit, or -1.
int hex_digit_value(int c);

// Appends `v` in lowercase hexadecimal without leading zeros (as in `\u{1f}`).
void append_hex(std::string& out, uint32_t v);

}  // namespace quorvel
