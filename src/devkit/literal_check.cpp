// Literal content checks, written after the compiler's unescaping rules so
// that a literal the compiler rejects is rejected here too, at the same place.
#include "devkit/literal_check.h"

#include <cstring>

namespace quorvel {
namespace {

// The three byte modes refuse raw bytes from 0x80 up; C strings accept them, raw or not, since
// their content is bytes that may spell UTF-8.
bool allows_non_ascii(LiteralMode mode) {
  return mode != LiteralMode::Byte && mode != LiteralMode::ByteStr &&
         mode != LiteralMode::RawByteStr;
}

bool allows_unicode_escape(LiteralMode mode) {
  return mode == LiteralMode::Char || mode == LiteralMode::Str ||
         mode == LiteralMode::CStr;
}

// `\x` must stay ASCII where the literal holds chars; byte and C strings take
// any byte.
bool hex_escape_must_be_ascii(LiteralMode mode) {
  return mode == LiteralMode::Char || mode == LiteralMode::Str;
}

bool forbids_nul(LiteralMode mode) {
  return mode == LiteralMode::CStr || mode == LiteralMode::RawCStr;
}

// Callers ask for this text only after `allows_non_ascii` has said no, so the default case stands
// for ByteStr.
const char* non_ascii_message(LiteralMode mode) {
  switch (mode) {
    case LiteralMode::Byte:
      return "non-ASCII character in byte literal";
    case LiteralMode::RawByteStr:
      return "non-ASCII character in raw byte string literal";
    default:
      return "non-ASCII character in byte string literal";
  }
}

constexpr const char* kNulMessage =
    "null characters in C string literals are not supported";

LiteralCheck failure(size_t offset, std::string message) {
  LiteralCheck r;
  r.ok = false;
  r.offset = offset;
  r.message = std::move(message);
  return r;
}

// The character at `s[i]` as shown in a message.
std::string show_char(const unsigned char* s, size_t i, size_t end) {
  unsigned char c = s[i];
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  if (c < 0x80) {
    std::string out = "\\u{";
    append_hex(out, c);
    return out + "}";
  }
  size_t len = 0;
  decode_utf8(s + i, end - i, &len);
  return std::string(reinterpret_cast<const char*>(s) + i, len);
}

// `\u{...}` with `s[i]` the backslash and `s[i + 1]` the `u`. On success sets
// `*next` past the closing brace.
LiteralCheck scan_unicode_escape(const unsigned char* s, size_t i, size_t end,
                                 LiteralMode mode, size_t* next) {
  // Faults of the escape as a whole are reported at the backslash `i`, and a wrong character
  // inside the braces at its own position `k`.
  size_t k = i + 2;
  if (k >= end || s[k] != '{') {
    return failure(i, "incorrect unicode escape sequence");
  }
  ++k;
  if (k >= end) return failure(i, "unterminated unicode escape");
  if (s[k] == '_') return failure(k, "invalid start of unicode escape: `_`");
  if (s[k] == '}') return failure(i, "empty unicode escape");
  int first = hex_digit_value(s[k]);
  if (first < 0) {
    return failure(k, "invalid character in unicode escape: `" +
                          show_char(s, k, end) + "`");
  }
  uint32_t value = static_cast<uint32_t>(first);
  int digits = 1;
  for (++k;; ++k) {
    if (k >= end) return failure(i, "unterminated unicode escape");
    unsigned char c = s[k];
    if (c == '_') continue;
    if (c == '}') break;
    int d = hex_digit_value(c);
    if (d < 0) {
      return failure(k, "invalid character in unicode escape: `" +
                            show_char(s, k, end) + "`");
    }
    // Past six digits the escape is wrong anyway; stop growing the value.
    if (++digits <= 6) value = value * 16 + static_cast<uint32_t>(d);
  }
  // Six digits give at most 0xFFFFFF, so `value` cannot overflow 32 bits. The length is tested
  // before the range because `value` is incomplete once there are more digits.
  if (digits > 6) {
    return failure(i, "overlong unicode escape: must have at most 6 hex digits");
  }
  if (!allows_unicode_escape(mode)) {
    return failure(i, "unicode escape in byte string");
  }
  if (value > 0x10FFFF) {
    return failure(i,
                   "invalid unicode character escape: must be at most 10FFFF");
  }
  if (value >= 0xD800 && value <= 0xDFFF) {
    return failure(
        i, "invalid unicode character escape: must not be a surrogate");
  }
  if (value == 0 && forbids_nul(mode)) return failure(i, kNulMessage);
  *next = k + 1;
  return LiteralCheck{};
}

// One escape with `s[i]` the backslash; sets `*next` past it.
LiteralCheck scan_escape(const unsigned char* s, size_t i, size_t end,
                         LiteralMode mode, size_t* next) {
  size_t j = i + 1;
  if (j >= end) return failure(i, "invalid trailing slash in literal");
  switch (s[j]) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"':
      *next = j + 1;
      return LiteralCheck{};
    case '0':
      if (forbids_nul(mode)) return failure(i, kNulMessage);
      *next = j + 1;
      return LiteralCheck{};
    case 'x': {
      int digits[2] = {0, 0};
      for (int k = 0; k < 2; ++k) {
        size_t at = j + 1 + static_cast<size_t>(k);
        if (at >= end) {
          return failure(i, "numeric character escape is too short");
        }
        // The digit is checked before the next one is read, so the error points at the first bad
        // character.
        digits[k] = hex_digit_value(s[at]);
        if (digits[k] < 0) {
          return failure(at, "invalid character in numeric character escape: `" +
                                 show_char(s, at, end) + "`");
        }
      }
      int value = digits[0] * 16 + digits[1];
      // `\x7F` gives 7 * 16 + 15 = 127 and passes everywhere; `\x80` gives 128 and fails in Char
      // and Str but is an ordinary byte in the other modes.
      if (value > 0x7F && hex_escape_must_be_ascii(mode)) {
        return failure(i,
                       "out of range hex escape: must be a character in the "
                       "range [\\x00-\\x7f]");
      }
      if (value == 0 && forbids_nul(mode)) return failure(i, kNulMessage);
      *next = j + 3;
      return LiteralCheck{};
    }
    case 'u':
      return scan_unicode_escape(s, i, end, mode, next);
    default:
      return failure(i, "unknown character escape: `" + show_char(s, j, end) +
                            "`");
  }
}

}  // namespace

// Consumes one character or escape from `[begin, end)` and then requires that nothing is left.
// `start` serves only as the error position for faults of the literal as a whole: empty, or too
// long.
LiteralCheck check_char_content(const unsigned char* s, size_t start,
                                size_t begin, size_t end, LiteralMode mode) {
  if (begin == end) return failure(start, "empty character literal");
  unsigned char c = s[begin];
  // Right for a plain ASCII character; the escape and multi-byte branches replace it with their
  // own length.
  size_t next = begin + 1;
  if (c == '\\') {
    LiteralCheck r = scan_escape(s, begin, end, mode, &next);
    if (!r.ok) return r;
  } else if (c == '\n' || c == '\t' || c == '\'' || c == '\r') {
    return failure(begin, "character constant must be escaped: `" +
                              show_char(s, begin, end) + "`");
  } else if (c >= 0x80) {
    if (!allows_non_ascii(mode)) return failure(begin, non_ascii_message(mode));
    size_t len = 0;
    decode_utf8(s + begin, end - begin, &len);
    next = begin + len;
  }
  // For `'ab'`, `next` is `begin + 1` while `end` is `begin + 2`. A letter followed by a combining
  // mark fails too, being two codepoints.
  if (next != end) {
    return failure(start, "character literal may only contain one codepoint");
  }
  return LiteralCheck{};
}

// `saw_cr` is only ever set, never cleared, so the caller must initialise it. It may be set even
// when a later fault makes the check fail.
LiteralCheck check_string_content(const unsigned char* s, size_t begin,
                                  size_t end, LiteralMode mode, bool* saw_cr) {
  bool non_ascii_ok = allows_non_ascii(mode);
  bool nul_bad = forbids_nul(mode);
  size_t i = begin;
  while (i < end) {
    unsigned char c = s[i];
    // Fast path for ordinary ASCII. Quotes pass here as well: where the literal ends was settled
    // by the caller's choice of `end`.
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      ++i;
      continue;
    }
    if (c == '\\') {
      // -1 matches no byte, so a backslash at the very end falls through to `scan_escape`, which
      // reports it.
      int c1 = i + 1 < end ? s[i + 1] : -1;
      bool crlf = c1 == '\r' && i + 2 < end && s[i + 2] == '\n';
      if (c1 == '\n' || crlf) {
        // Line continuation: the line end and the white space after it are
        // not part of the string.
        for (++i; i < end; ++i) {
          unsigned char w = s[i];
          if (w != ' ' && w != '\t' && w != '\n' && w != '\r') break;
          if (w == '\r') *saw_cr = true;
        }
        continue;
      }
      size_t next = i;
      LiteralCheck r = scan_escape(s, i, end, mode, &next);
      if (!r.ok) return r;
      i = next;
      continue;
    }
    if (c == '\r') {
      if (i + 1 < end && s[i + 1] == '\n') {
        *saw_cr = true;
        i += 2;
        continue;
      }
      return failure(i, "bare CR not allowed in string, use `\\r` instead");
    }
    if (c >= 0x80) {
      if (!non_ascii_ok) return failure(i, non_ascii_message(mode));
      size_t len = 0;
      decode_utf8(s + i, end - i, &len);
      i += len;
      continue;
    }
    // What reaches this point is a control character other than CR. Raw tabs, newlines and the
    // like are legal in strings; only NUL in a C string is not.
    if (c == 0 && nul_bad) return failure(i, kNulMessage);
    ++i;
  }
  return LiteralCheck{};
}

// Backslashes have no meaning here, so no escape is examined. Going byte by byte is enough, since
// no character has to be decoded.
LiteralCheck check_raw_content(const unsigned char* s, size_t begin,
                               size_t end, LiteralMode mode, bool* saw_cr) {
  bool non_ascii_ok = allows_non_ascii(mode);
  bool nul_bad = forbids_nul(mode);
  for (size_t i = begin; i < end; ++i) {
    unsigned char c = s[i];
    if (c == '\r') {
      if (i + 1 < end && s[i + 1] == '\n') {
        *saw_cr = true;
        // Only the CR is stepped over; the LF is taken as an ordinary byte in the next round.
        continue;
      }
      return failure(i, "bare CR not allowed in raw string");
    }
    if (c >= 0x80 && !non_ascii_ok) return failure(i, non_ascii_message(mode));
    if (c == 0 && nul_bad) return failure(i, kNulMessage);
  }
  return LiteralCheck{};
}

// Needs `avail` of at least 1. Continuation bytes are not verified, so the input should have
// passed `find_invalid_utf8`. A stray or truncated lead byte yields U+FFFD with length 1, which
// keeps callers moving forward.
uint32_t decode_utf8(const unsigned char* p, size_t avail, size_t* len) {
  uint32_t c = p[0];
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (avail < need || c < 0xC0) {
    *len = 1;
    return 0xFFFD;
  }
  // The shift leaves the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for 2, 3 and 4
  // bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  uint32_t cp = c & (0x7F >> need);
  for (size_t k = 1; k < need; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  *len = need;
  return cp;
}

// Returns the offset of the lead byte of the first bad sequence, or `n` when the text is valid.
size_t find_invalid_utf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case for source text.
    if (i + 8 <= n) {
      uint64_t word;
      // Copied rather than read through a cast pointer because `s + i` may be unaligned. The mask
      // tests the top bit of every byte, so byte order does not matter.
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Counts continuation bytes only, unlike `need` in `decode_utf8`, which includes the lead
    // byte. `lo` and `hi` narrow just the first continuation byte: ED A0 80 would be U+D800 and is
    // refused.
    size_t need;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      // Stray continuation bytes, C0 and C1 (always overlong), and F5 and above.
      return i;
    }
    if (i + need >= n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (size_t k = 2; k <= need; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return i;
    }
    i += need + 1;
  }
  return n;
}

int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_hex(std::string& out, uint32_t v) {
  // Eight digits hold any 32-bit value. They are produced lowest first and written out backwards:
  // 0x7F is stored as `f`, `7` and appended as `7f`. The do-while makes zero come out as `0`.
  char buf[8];
  int n = 0;
  do {
    buf[n++] = "0123456789abcdef"[v & 0xF];
    v >>= 4;
  } while (v != 0);
  while (n > 0) out += buf[--n];
}

std::string fold_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped: CR CR LF becomes CR LF.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace quorvel
