// Lexer: one forward pass over the bytes, no recursion, no regex. Token text
// is a view into the source; only doc comments (and literals with CRLF line
// ends) make new text.
//
// The decisions follow the compiler's own lexer closely, because a macro's
// output must not depend on whether its input came from the compiler or from
// this lexer: where a literal ends, when a `'` starts a lifetime, when a
// number stops before a `.`, which punctuation is joint.
#include "devkit/lexer.h"

#include <cstring>

#include "devkit/literal_check.h"
#include "devkit/unicode_tables.h"

namespace quorvel {
namespace {

// ---- Byte classes ---------------------------------------------------------

enum CharClass : uint8_t {
  kOther,     // not the start of any token
  kSpace,     // ASCII white space
  kWord,      // ASCII identifier start: letters and `_`
  kDigit,     // 0-9
  kPunct,     // one-character punctuation except `/`
  kSlash,     // `/`: division or a comment
  kQuote,     // `'`: char literal or lifetime
  kDquote,    // `"`: string literal
  kOpen,      // ( [ {
  kClose,     // ) ] }
  kNonAscii,  // lead byte of a multi-byte UTF-8 sequence
};

struct ByteTable {
  uint8_t v[256];
};

constexpr const char* kPunctChars = "=<>!~+-*%^&|@.,;:#$?";

constexpr ByteTable make_class_table() {
  ByteTable t{};
  for (int c = 0; c < 256; ++c) t.v[c] = c >= 0x80 ? kNonAscii : kOther;
  // \t \n \v \f \r and space; the non-ASCII Pattern_White_Space code points
  // are handled on the slow path.
  for (int c = 0x09; c <= 0x0D; ++c) t.v[c] = kSpace;
  t.v[static_cast<unsigned char>(' ')] = kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t.v[c] = kWord;
  for (int c = 'A'; c <= 'Z'; ++c) t.v[c] = kWord;
  t.v[static_cast<unsigned char>('_')] = kWord;
  for (int c = '0'; c <= '9'; ++c) t.v[c] = kDigit;
  for (const char* p = kPunctChars; *p != 0; ++p) {
    t.v[static_cast<unsigned char>(*p)] = kPunct;
  }
  t.v[static_cast<unsigned char>('/')] = kSlash;
  t.v[static_cast<unsigned char>('\'')] = kQuote;
  t.v[static_cast<unsigned char>('"')] = kDquote;
  t.v[static_cast<unsigned char>('(')] = kOpen;
  t.v[static_cast<unsigned char>('[')] = kOpen;
  t.v[static_cast<unsigned char>('{')] = kOpen;
  t.v[static_cast<unsigned char>(')')] = kClose;
  t.v[static_cast<unsigned char>(']')] = kClose;
  t.v[static_cast<unsigned char>('}')] = kClose;
  return t;
}

constexpr ByteTable kClass = make_class_table();

// ASCII identifier-continue bytes: letters, digits, `_`.
constexpr ByteTable make_ident_table() {
  ByteTable t{};
  for (int c = 'a'; c <= 'z'; ++c) t.v[c] = 1;
  for (int c = 'A'; c <= 'Z'; ++c) t.v[c] = 1;
  for (int c = '0'; c <= '9'; ++c) t.v[c] = 1;
  t.v[static_cast<unsigned char>('_')] = 1;
  return t;
}

constexpr ByteTable kIdentContinue = make_ident_table();

enum class Base { Binary, Octal, Decimal, Hexadecimal };

// Where a number literal ends and what kind it is.
struct NumberShape {
  Base base = Base::Decimal;
  bool empty_int = false;       // `0x` with no digits
  bool is_float = false;
  bool empty_exponent = false;  // `1e`, `1e+`
  size_t suffix = 0;            // start of the suffix (`u8`, `f64`, ...)
  size_t end = 0;
};

// Bytes a doc comment's text keeps unescaped: printable ASCII except the
// backslash and the quotes.
constexpr ByteTable make_doc_plain_table() {
  ByteTable t{};
  for (int c = 0x20; c < 0x7F; ++c) t.v[c] = 1;
  t.v[static_cast<unsigned char>('\\')] = 0;
  t.v[static_cast<unsigned char>('"')] = 0;
  t.v[static_cast<unsigned char>('\'')] = 0;
  return t;
}

constexpr ByteTable kDocPlain = make_doc_plain_table();

constexpr int kEof = -1;
constexpr uint32_t kEofCp = 0xFFFFFFFFu;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Non-ASCII Pattern_White_Space: NEL, LRM, RLM, LINE and PARAGRAPH SEPARATOR.
bool is_unicode_space(uint32_t cp) {
  return cp == 0x85 || cp == 0x200E || cp == 0x200F || cp == 0x2028 ||
         cp == 0x2029;
}

// Names a raw identifier may not have (`r#self` and friends).
bool can_be_raw(std::string_view name) {
  return name != "_" && name != "self" && name != "super" &&
         name != "crate" && name != "Self";
}

Delim delim_of(unsigned char c) {
  switch (c) {
    case '(':
    case ')':
      return Delim::Paren;
    case '[':
    case ']':
      return Delim::Bracket;
    default:
      return Delim::Brace;
  }
}

// ---- The lexer ------------------------------------------------------------

class Lexer {
 public:
  Lexer(std::string_view source, Lexed& out, LexError& err, const LexOptions& options)
      : s_(reinterpret_cast<const unsigned char*>(source.data())),
        n_(source.size()),
        reserved_prefixes_(options.edition >= 2021),
        out_(out),
        err_(err) {}

  // The whole source.
  bool run();
  // The window of the source from `begin` (where a token may start) to the
  // first `;` or `}` outside every group at or past `min_end`, or to the
  // end; the caller checked the whole source (check_source). `end` receives
  // where it stopped.
  bool run_window(size_t begin, size_t min_end, size_t& end);
  // What every lexing of this source needs: a size that spans can hold, and
  // UTF-8 throughout.
  bool check_source();

 private:
  bool lex_tokens();
  // Whether the last token ends an item at the top level: `;` or a `}`
  // outside every group.
  bool at_item_end() const;
  // Byte at `i`, or kEof past the end.
  int at(size_t i) const { return i < n_ ? s_[i] : kEof; }
  // Code point at `i` and its length in bytes (the text is valid UTF-8).
  uint32_t cp_at(size_t i, size_t* len) const;
  bool id_start_at(size_t i) const;
  // End of the identifier-continue run starting at `i`.
  size_t eat_ident_continue(size_t i) const;
  // End of a literal suffix starting at `i` (an identifier), or `i`.
  size_t eat_suffix(size_t i) const;
  // Whether a punctuation token starts at `i` (a comment does not count).
  bool punct_starts_at(size_t i) const;

  std::string_view text(size_t begin, size_t end) const {
    return std::string_view(reinterpret_cast<const char*>(s_) + begin,
                            end - begin);
  }
  Span add_span(size_t begin, size_t end);
  bool fail(size_t offset, std::string message);

  void skip_shebang();
  size_t skip_trivia(size_t i) const;

  bool lex_word();
  bool lex_ident(size_t start, size_t after_first);
  bool lex_raw_ident();
  bool lex_non_ascii();
  bool lex_number();
  NumberShape scan_number(size_t start) const;
  // End of a run of digits and `_` from `i`; `*any` tells if it held a digit.
  size_t eat_digits(size_t i, bool hex, bool* any) const;
  size_t eat_exponent(size_t i, NumberShape* n) const;
  bool check_number(size_t start, const NumberShape& n);
  bool lex_quote();
  bool lex_char_literal(size_t start, size_t content, LiteralMode mode);
  bool lex_quoted(size_t start, size_t content, LiteralMode mode);
  bool lex_raw_string(size_t start, size_t prefix_len, LiteralMode mode);
  bool lex_slash();
  bool lex_line_comment();
  bool lex_block_comment();
  bool emit_doc(size_t begin, size_t end, size_t text_begin, size_t text_end,
                bool inner);
  void lex_punct();
  void open_group();
  bool close_group();
  // A character for a message: itself when printable ASCII, else `\u{..}`.
  std::string describe_char(size_t i) const;
  bool fail_unknown(size_t i);
  bool push_literal(size_t start, size_t end, bool saw_cr);
  // A quoted literal ending at `suffix`, plus its suffix (`"a"_` is refused).
  bool push_suffixed_literal(size_t start, size_t suffix, bool saw_cr);
  bool check(const LiteralCheck& result);

  const unsigned char* s_;
  size_t n_;
  bool reserved_prefixes_;  // edition 2021 or later
  size_t pos_ = 0;
  size_t stop_at_ = static_cast<size_t>(-1);  // a window stops past here
  Lexed& out_;
  LexError& err_;
  std::vector<uint32_t> open_groups_;  // token indexes of unclosed Opens
};

uint32_t Lexer::cp_at(size_t i, size_t* len) const {
  if (i >= n_) {
    *len = 0;
    return kEofCp;
  }
  uint32_t c = s_[i];
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  return decode_utf8(s_ + i, n_ - i, len);
}

bool Lexer::id_start_at(size_t i) const {
  int c = at(i);
  if (c == kEof) return false;
  if (c < 0x80) return kClass.v[c] == kWord;
  size_t len = 0;
  return unicode::is_xid_start(cp_at(i, &len));
}

size_t Lexer::eat_ident_continue(size_t i) const {
  while (i < n_) {
    unsigned char c = s_[i];
    if (c < 0x80) {
      if (kIdentContinue.v[c] == 0) break;
      ++i;
      continue;
    }
    size_t len = 0;
    if (!unicode::is_xid_continue(cp_at(i, &len))) break;
    i += len;
  }
  return i;
}

size_t Lexer::eat_suffix(size_t i) const {
  if (!id_start_at(i)) return i;
  size_t len = 0;
  cp_at(i, &len);
  return eat_ident_continue(i + len);
}

bool Lexer::push_suffixed_literal(size_t start, size_t suffix, bool saw_cr) {
  size_t end = eat_suffix(suffix);
  if (end == suffix + 1 && s_[suffix] == '_') {
    return fail(suffix, "underscore literal suffix is not allowed");
  }
  return push_literal(start, end, saw_cr);
}

bool Lexer::punct_starts_at(size_t i) const {
  int c = at(i);
  if (c == kEof) return false;
  if (kClass.v[c] == kPunct) return true;
  if (c != '/') return false;
  int next = at(i + 1);
  return next != '/' && next != '*';
}

Span Lexer::add_span(size_t begin, size_t end) {
  out_.spans.push_back(
      ByteRange{static_cast<uint32_t>(begin), static_cast<uint32_t>(end)});
  return span::input(static_cast<uint32_t>(out_.spans.size() - 1));
}

bool Lexer::fail(size_t offset, std::string message) {
  if (offset > n_) offset = n_;
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (s_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  err_.offset = static_cast<uint32_t>(offset);
  err_.line = line;
  err_.column = static_cast<uint32_t>(offset - line_start + 1);
  err_.message = std::move(message);
  return false;
}

bool Lexer::check(const LiteralCheck& result) {
  if (result.ok) return true;
  return fail(result.offset, result.message);
}

bool Lexer::check_source() {
  if (n_ > span::kMaxIndex) return fail(0, "source text too large to lex");
  size_t bad = find_invalid_utf8(s_, n_);
  if (bad != n_) return fail(bad, "invalid UTF-8");
  return true;
}

bool Lexer::run() {
  if (!check_source()) return false;
  if (n_ >= 3 && s_[0] == 0xEF && s_[1] == 0xBB && s_[2] == 0xBF) pos_ = 3;
  skip_shebang();

  // About one token per four bytes of ordinary source; growing past this is
  // fine, re-allocating many times is not.
  out_.tokens.reserve(n_ / 4 + 16);
  out_.spans.reserve(n_ / 4 + 16);
  return lex_tokens();
}

bool Lexer::run_window(size_t begin, size_t min_end, size_t& end) {
  pos_ = begin < n_ ? begin : n_;
  if (pos_ == 0) {
    if (n_ >= 3 && s_[0] == 0xEF && s_[1] == 0xBB && s_[2] == 0xBF) pos_ = 3;
    skip_shebang();
  }
  stop_at_ = min_end > pos_ ? min_end : pos_;
  const bool ok = lex_tokens();
  end = pos_;
  return ok;
}

bool Lexer::at_item_end() const {
  if (!open_groups_.empty() || out_.tokens.empty()) return false;
  const Tok& last = out_.tokens.back();
  return last.is_punct(';') || (last.kind == TokKind::Close && last.delim == Delim::Brace);
}

bool Lexer::lex_tokens() {
  while (pos_ < n_) {
    if (pos_ >= stop_at_ && at_item_end()) return true;
    unsigned char c = s_[pos_];
    bool ok = true;
    switch (kClass.v[c]) {
      case kSpace:
        // Indentation and blank lines come in runs.
        do {
          ++pos_;
        } while (pos_ < n_ && kClass.v[s_[pos_]] == kSpace);
        continue;
      case kPunct:
        lex_punct();
        continue;
      case kOpen:
        open_group();
        continue;
      case kWord:
        ok = lex_word();
        break;
      case kDigit:
        ok = lex_number();
        break;
      case kSlash:
        ok = lex_slash();
        break;
      case kQuote:
        ok = lex_quote();
        break;
      case kDquote:
        ok = lex_quoted(pos_, pos_ + 1, LiteralMode::Str);
        break;
      case kClose:
        ok = close_group();
        break;
      case kNonAscii:
        ok = lex_non_ascii();
        break;
      default:
        ok = fail_unknown(pos_);
        break;
    }
    if (!ok) return false;
  }
  if (!open_groups_.empty()) {
    const Tok& open = out_.tokens[open_groups_.back()];
    return fail(out_.spans[span::index_of(open.span)].begin,
                "unclosed delimiter");
  }
  return true;
}

// A first line starting with `#!` is a shebang unless the next real token is
// `[` (then it is an inner attribute such as `#![allow(x)]`).
void Lexer::skip_shebang() {
  if (at(pos_) != '#' || at(pos_ + 1) != '!') return;
  if (at(skip_trivia(pos_ + 2)) == '[') return;
  const void* nl = std::memchr(s_ + pos_, '\n', n_ - pos_);
  size_t eol = nl != nullptr ? static_cast<size_t>(
                                   static_cast<const unsigned char*>(nl) - s_)
                             : n_;
  if (nl != nullptr && eol > pos_ && s_[eol - 1] == '\r') --eol;
  pos_ = eol;
}

// Skips white space and ordinary comments; stops at anything else, doc
// comments included (they are tokens).
size_t Lexer::skip_trivia(size_t i) const {
  while (i < n_) {
    int c = s_[i];
    if (kClass.v[c] == kSpace) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t len = 0;
      if (!is_unicode_space(cp_at(i, &len))) return i;
      i += len;
      continue;
    }
    if (c != '/') return i;
    int c1 = at(i + 1);
    int c2 = at(i + 2);
    if (c1 == '/') {
      if (c2 == '!' || (c2 == '/' && at(i + 3) != '/')) return i;
      const void* nl = std::memchr(s_ + i, '\n', n_ - i);
      if (nl == nullptr) return n_;
      i = static_cast<size_t>(static_cast<const unsigned char*>(nl) - s_);
      continue;
    }
    if (c1 != '*') return i;
    if (c2 == '!' || (c2 == '*' && at(i + 3) != '*' && at(i + 3) != '/')) {
      return i;
    }
    size_t depth = 1;
    i += 2;
    while (i < n_ && depth > 0) {
      int b = s_[i++];
      if (b == '/' && at(i) == '*') {
        ++i;
        ++depth;
      } else if (b == '*' && at(i) == '/') {
        ++i;
        --depth;
      }
    }
  }
  return i;
}

// ---- Identifiers and prefixed literals ------------------------------------

// A word starting with an ASCII letter or `_`: an identifier, a raw
// identifier, or a literal with a prefix (`r"` `r#` `b'` `b"` `br` `c"` `cr`).
bool Lexer::lex_word() {
  size_t start = pos_;
  int c = s_[start];
  int c1 = at(start + 1);
  int c2 = at(start + 2);
  if (c == 'r') {
    if (c1 == '#') {
      if (id_start_at(start + 2)) return lex_raw_ident();
      return lex_raw_string(start, 1, LiteralMode::RawStr);
    }
    if (c1 == '"') return lex_raw_string(start, 1, LiteralMode::RawStr);
  } else if (c == 'b') {
    if (c1 == '\'') return lex_char_literal(start, start + 2, LiteralMode::Byte);
    if (c1 == '"') return lex_quoted(start, start + 2, LiteralMode::ByteStr);
    if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
      return lex_raw_string(start, 2, LiteralMode::RawByteStr);
    }
  } else if (c == 'c' && reserved_prefixes_) {
    if (c1 == '"') return lex_quoted(start, start + 2, LiteralMode::CStr);
    if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
      return lex_raw_string(start, 2, LiteralMode::RawCStr);
    }
  }
  return lex_ident(start, start + 1);
}

bool Lexer::lex_ident(size_t start, size_t after_first) {
  size_t end = eat_ident_continue(after_first);
  int next = at(end);
  // Since the 2021 edition `ident#`, `ident"` and `ident'` are reserved
  // prefixes; the known ones were taken by `lex_word`.
  if (reserved_prefixes_ && (next == '#' || next == '"' || next == '\'')) {
    return fail(start, "prefix `" + std::string(text(start, end)) +
                           "` is unknown");
  }
  out_.tokens.push_back(Tok::ident(text(start, end), add_span(start, end)));
  pos_ = end;
  return true;
}

bool Lexer::lex_raw_ident() {
  size_t start = pos_;
  size_t len = 0;
  cp_at(start + 2, &len);
  size_t end = eat_ident_continue(start + 2 + len);
  std::string_view name = text(start + 2, end);
  if (!can_be_raw(name)) {
    return fail(start, "`" + std::string(name) + "` cannot be a raw identifier");
  }
  out_.tokens.push_back(Tok::ident(name, add_span(start, end), true));
  pos_ = end;
  return true;
}

bool Lexer::lex_non_ascii() {
  size_t len = 0;
  uint32_t cp = cp_at(pos_, &len);
  if (is_unicode_space(cp)) {
    pos_ += len;
    return true;
  }
  if (unicode::is_xid_start(cp)) return lex_ident(pos_, pos_ + len);
  return fail_unknown(pos_);
}

std::string Lexer::describe_char(size_t i) const {
  std::string what;
  size_t len = 0;
  uint32_t cp = cp_at(i, &len);
  if (cp >= 0x21 && cp < 0x7F) {
    what += static_cast<char>(cp);
  } else {
    what += "\\u{";
    append_hex(what, cp);
    what += '}';
  }
  return what;
}

bool Lexer::fail_unknown(size_t i) {
  return fail(i, "unknown start of token: " + describe_char(i));
}

// ---- Numbers --------------------------------------------------------------

size_t Lexer::eat_digits(size_t i, bool hex, bool* any) const {
  *any = false;
  for (;; ++i) {
    int c = at(i);
    if (c == '_') continue;
    if (!is_digit(c) && !(hex && hex_digit_value(c) >= 0)) return i;
    *any = true;
  }
}

// The extent of a number, decided as the compiler's lexer does; nothing is
// checked yet.
NumberShape Lexer::scan_number(size_t start) const {
  NumberShape n;
  size_t i = start + 1;
  bool any = false;
  bool done = false;
  if (s_[start] == '0') {
    int c = at(i);
    if (c == 'b' || c == 'o' || c == 'x') {
      n.base = c == 'b' ? Base::Binary : c == 'o' ? Base::Octal : Base::Hexadecimal;
      // Binary and octal take any decimal digit here; the check comes later.
      i = eat_digits(i + 1, n.base == Base::Hexadecimal, &any);
      n.empty_int = !any;
      done = n.empty_int;
    } else if (is_digit(c) || c == '_') {
      i = eat_digits(i, false, &any);
    } else if (c != '.' && c != 'e' && c != 'E') {
      done = true;
    }
  } else {
    i = eat_digits(i, false, &any);
  }
  if (!done) {
    int c = at(i);
    // `1..2`, `1.foo()` and `1.0.1`'s tail keep the integer apart from the
    // `.`; a `.` followed by anything else makes a float (`2.`).
    if (c == '.' && at(i + 1) != '.' && !id_start_at(i + 1)) {
      n.is_float = true;
      ++i;
      if (is_digit(at(i))) {
        i = eat_digits(i, false, &any);
        if (at(i) == 'e' || at(i) == 'E') i = eat_exponent(i + 1, &n);
      }
    } else if (c == 'e' || c == 'E') {
      n.is_float = true;
      i = eat_exponent(i + 1, &n);
    }
  }
  n.suffix = i;
  n.end = eat_suffix(i);
  return n;
}

size_t Lexer::eat_exponent(size_t i, NumberShape* n) const {
  if (at(i) == '-' || at(i) == '+') ++i;
  bool any = false;
  i = eat_digits(i, false, &any);
  n->empty_exponent = !any;
  return i;
}

bool Lexer::check_number(size_t start, const NumberShape& n) {
  if (n.empty_int) return fail(start, "no valid digits found for number");
  if (n.is_float) {
    if (n.empty_exponent) {
      return fail(start, "expected at least one digit in exponent");
    }
    switch (n.base) {
      case Base::Hexadecimal:
        return fail(start, "hexadecimal float literal is not supported");
      case Base::Octal:
        return fail(start, "octal float literal is not supported");
      case Base::Binary:
        return fail(start, "binary float literal is not supported");
      case Base::Decimal:
        return true;
    }
  }
  if (n.base != Base::Binary && n.base != Base::Octal) return true;
  unsigned char limit = n.base == Base::Binary ? '1' : '7';
  for (size_t k = start + 2; k < n.suffix; ++k) {
    if (s_[k] != '_' && s_[k] > limit) {
      return fail(k, std::string("invalid digit for a base ") +
                         (n.base == Base::Binary ? "2" : "8") + " literal");
    }
  }
  return true;
}

bool Lexer::lex_number() {
  size_t start = pos_;
  NumberShape n = scan_number(start);
  if (!check_number(start, n)) return false;
  return push_literal(start, n.end, false);
}

// ---- Quotes: lifetimes, chars, strings ------------------------------------

bool Lexer::push_literal(size_t start, size_t end, bool saw_cr) {
  std::string_view t = text(start, end);
  if (saw_cr) {
    // The compiler reads CRLF as LF before lexing; literal text keeps LF.
    out_.storage.push_back(fold_crlf(t));
    t = out_.storage.back();
  }
  out_.tokens.push_back(Tok::literal(t, add_span(start, end)));
  pos_ = end;
  return true;
}

// `'`: a char literal or a lifetime, told apart as the compiler does: `'x'`
// (one code point then `'`) and anything not starting like an identifier is
// a char literal; `'ident` not followed by `'` is a lifetime.
bool Lexer::lex_quote() {
  size_t start = pos_;
  size_t len1 = 0;
  uint32_t first = cp_at(start + 1, &len1);
  size_t second = start + 1 + len1;
  bool can_be_lifetime =
      first != kEofCp && at(second) != '\'' &&
      (id_start_at(start + 1) || (first >= '0' && first <= '9'));
  if (!can_be_lifetime) {
    return lex_char_literal(start, start + 1, LiteralMode::Char);
  }

  bool raw = first == 'r' && at(second) == '#' && id_start_at(second + 1);
  size_t name_begin = raw ? second + 1 : start + 1;
  size_t len = 0;
  cp_at(name_begin, &len);
  size_t end = eat_ident_continue(name_begin + len);
  // `'ab'` and `'r#a'` are char literals with too much in them.
  if (at(end) == '\'') {
    return fail(start, "character literal may only contain one codepoint");
  }
  if (!raw) {
    bool starts_with_number = first >= '0' && first <= '9';
    if (starts_with_number) {
      return fail(start, "lifetimes cannot start with a number");
    }
    if (reserved_prefixes_ && at(end) == '#') {
      return fail(start, "prefix `" + std::string(text(start, end)) +
                             "` is unknown");
    }
  }
  std::string_view name = text(name_begin, end);
  if (raw && !can_be_raw(name)) {
    return fail(start, "`" + std::string(name) + "` cannot be a raw lifetime");
  }
  // Both halves carry the span of the whole lifetime, as the compiler's do.
  out_.tokens.push_back(Tok::punct('\'', true, add_span(start, end)));
  out_.tokens.push_back(Tok::ident(name, add_span(start, end), raw));
  pos_ = end;
  return true;
}

// A char or byte literal whose content starts at `content`. Finds the closing
// quote as the compiler does (stopping at a `/` or at a line end, so an
// unclosed quote does not swallow the file), then checks the content.
bool Lexer::lex_char_literal(size_t start, size_t content, LiteralMode mode) {
  size_t len1 = 0;
  uint32_t first = cp_at(content, &len1);
  size_t close = n_;  // position of the closing quote
  if (first != kEofCp && first != '\\' && at(content + len1) == '\'') {
    close = content + len1;
  } else {
    size_t i = content;
    while (i < n_) {
      int c = s_[i];
      if (c == '\'') {
        close = i;
        break;
      }
      if (c == '/' || (c == '\n' && at(i + 1) != '\'')) break;
      i += c == '\\' ? 2 : 1;
    }
  }
  if (close >= n_) {
    return fail(start, mode == LiteralMode::Byte
                           ? "unterminated byte constant"
                           : "unterminated character literal");
  }
  if (!check(check_char_content(s_, start, content, close, mode))) return false;
  return push_suffixed_literal(start, close + 1, false);
}

// A `"..."` literal (plain, byte or C string) whose content starts at
// `content`.
bool Lexer::lex_quoted(size_t start, size_t content, LiteralMode mode) {
  size_t i = content;
  for (;;) {
    if (i >= n_) {
      const char* what = mode == LiteralMode::ByteStr ? "unterminated double quote byte string"
                         : mode == LiteralMode::CStr  ? "unterminated C string"
                                                      : "unterminated double quote string";
      return fail(start, what);
    }
    int c = s_[i++];
    if (c == '"') break;
    if (c == '\\' && (at(i) == '\\' || at(i) == '"')) ++i;
  }
  size_t close = i - 1;
  bool saw_cr = false;
  if (!check(check_string_content(s_, content, close, mode, &saw_cr))) {
    return false;
  }
  return push_suffixed_literal(start, i, saw_cr);
}

// `r#"..."#` and friends; `prefix_len` counts the letters before the hashes.
// Extra closing hashes are not part of the literal (`r#"a"##` is the literal
// `r#"a"#` and a `#`), as in the compiler.
bool Lexer::lex_raw_string(size_t start, size_t prefix_len, LiteralMode mode) {
  size_t i = start + prefix_len;
  size_t hashes = 0;
  while (at(i) == '#') {
    ++hashes;
    ++i;
  }
  int opener = at(i);
  if (opener != '"') {
    if (opener == kEof) return fail(start, "unterminated raw string");
    return fail(i,
                "found invalid character; only `#` is allowed in raw string "
                "delimitation: " +
                    describe_char(i));
  }
  size_t content = ++i;
  size_t close = 0;
  for (;;) {
    const void* q = std::memchr(s_ + i, '"', n_ - i);
    if (q == nullptr) return fail(start, "unterminated raw string");
    close = static_cast<size_t>(static_cast<const unsigned char*>(q) - s_);
    i = close + 1;
    size_t found = 0;
    while (found < hashes && at(i) == '#') {
      ++found;
      ++i;
    }
    if (found == hashes) break;
  }
  if (hashes > 255) {
    return fail(start,
                "too many `#` symbols: raw strings may be delimited by up to "
                "255 `#` symbols");
  }
  bool saw_cr = false;
  if (!check(check_raw_content(s_, content, close, mode, &saw_cr))) return false;
  return push_suffixed_literal(start, i, saw_cr);
}

// ---- Comments -------------------------------------------------------------

bool Lexer::lex_slash() {
  int next = at(pos_ + 1);
  if (next == '/') return lex_line_comment();
  if (next == '*') return lex_block_comment();
  lex_punct();
  return true;
}

// `//` to the end of the line. `///x` (but not `////`) and `//!` are doc
// comments.
bool Lexer::lex_line_comment() {
  size_t start = pos_;
  int c2 = at(start + 2);
  bool inner = c2 == '!';
  bool outer = c2 == '/' && at(start + 3) != '/';
  const void* nl = std::memchr(s_ + start, '\n', n_ - start);
  size_t eol = nl != nullptr ? static_cast<size_t>(
                                   static_cast<const unsigned char*>(nl) - s_)
                             : n_;
  pos_ = eol;
  if (!inner && !outer) return true;
  size_t text_end = eol;
  // CRLF reads as LF: the CR is not part of the comment.
  if (nl != nullptr && text_end > start + 3 && s_[text_end - 1] == '\r') {
    --text_end;
  }
  return emit_doc(start, text_end, start + 3, text_end, inner);
}

// `/* ... */`, nested. `/**x*/` (but not `/***` or `/**/`) and `/*!` are doc
// comments.
bool Lexer::lex_block_comment() {
  size_t start = pos_;
  int c2 = at(start + 2);
  int c3 = at(start + 3);
  bool inner = c2 == '!';
  bool outer = c2 == '*' && c3 != '*' && c3 != '/';
  size_t depth = 1;
  size_t i = start + 2;
  while (i < n_) {
    // Only `/` and `*` matter; skip to the next of either.
    unsigned char b = s_[i++];
    if (b != '/' && b != '*') continue;
    if (b == '/' && at(i) == '*') {
      ++i;
      ++depth;
    } else if (b == '*' && at(i) == '/') {
      ++i;
      if (--depth == 0) break;
    }
  }
  if (depth != 0) {
    return fail(start, inner || outer ? "unterminated block doc-comment"
                                      : "unterminated block comment");
  }
  pos_ = i;
  if (!inner && !outer) return true;
  return emit_doc(start, i, start + 3, i - 2, inner);
}

// A doc comment becomes `#[doc = "text"]` (`#![...]` for inner ones), every
// token with the comment's span; the text is escaped like
// `char::escape_debug`.
bool Lexer::emit_doc(size_t begin, size_t end, size_t text_begin,
                     size_t text_end, bool inner) {
  std::string lit;
  lit.reserve(text_end - text_begin + 2);
  lit += '"';
  for (size_t i = text_begin; i < text_end;) {
    // Printable ASCII other than `\\ " '` is copied as is, a run at a time.
    size_t run = i;
    while (run < text_end && kDocPlain.v[s_[run]] != 0) ++run;
    if (run != i) {
      lit.append(reinterpret_cast<const char*>(s_) + i, run - i);
      i = run;
      if (i == text_end) break;
    }
    unsigned char c = s_[i];
    if (c >= 0x80) {
      size_t len = 0;
      uint32_t cp = cp_at(i, &len);
      if (unicode::is_debug_escaped(cp)) {
        lit += "\\u{";
        append_hex(lit, cp);
        lit += '}';
      } else {
        lit.append(reinterpret_cast<const char*>(s_) + i, len);
      }
      i += len;
      continue;
    }
    ++i;
    switch (c) {
      case '\0':
        lit += "\\0";
        break;
      case '\t':
        lit += "\\t";
        break;
      case '\n':
        lit += "\\n";
        break;
      case '\r':
        if (i < text_end && s_[i] == '\n') break;  // CRLF reads as LF
        return fail(i - 1, "bare CR not allowed in doc-comment");
      case '\\':
        lit += "\\\\";
        break;
      case '"':
        lit += "\\\"";
        break;
      case '\'':
        lit += "\\'";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          lit += "\\u{";
          append_hex(lit, c);
          lit += '}';
        } else {
          lit += static_cast<char>(c);
        }
        break;
    }
  }
  lit += '"';
  out_.storage.push_back(std::move(lit));
  std::string_view value = out_.storage.back();

  Span sp = add_span(begin, end);
  TokenStream& toks = out_.tokens;
  toks.push_back(Tok::punct('#', false, sp));
  if (inner) toks.push_back(Tok::punct('!', false, sp));
  toks.push_back(Tok::open(Delim::Bracket, sp));
  toks.push_back(Tok::ident("doc", sp));
  toks.push_back(Tok::punct('=', false, sp));
  toks.push_back(Tok::literal(value, sp));
  toks.push_back(Tok::close(Delim::Bracket, sp));
  return true;
}

// ---- Punctuation and groups -----------------------------------------------

void Lexer::lex_punct() {
  char c = static_cast<char>(s_[pos_]);
  bool joint = punct_starts_at(pos_ + 1);
  out_.tokens.push_back(Tok::punct(c, joint, add_span(pos_, pos_ + 1)));
  ++pos_;
}

void Lexer::open_group() {
  Delim d = delim_of(s_[pos_]);
  // The end is filled in when the group closes.
  Span sp = add_span(pos_, pos_);
  open_groups_.push_back(static_cast<uint32_t>(out_.tokens.size()));
  out_.tokens.push_back(Tok::open(d, sp));
  ++pos_;
}

bool Lexer::close_group() {
  Delim d = delim_of(s_[pos_]);
  std::string what(1, close_char(d));
  if (open_groups_.empty()) {
    return fail(pos_, "unexpected closing delimiter: `" + what + "`");
  }
  const Tok& open = out_.tokens[open_groups_.back()];
  if (open.delim != d) {
    return fail(pos_, "mismatched closing delimiter: `" + what + "`");
  }
  Span sp = open.span;
  out_.spans[span::index_of(sp)].end = static_cast<uint32_t>(pos_ + 1);
  open_groups_.pop_back();
  out_.tokens.push_back(Tok::close(d, sp));
  ++pos_;
  return true;
}

}  // namespace

bool lex(std::string_view source, Lexed& out, LexError& err, const LexOptions& options) {
  out.tokens.clear();
  out.spans.clear();
  out.storage.clear();
  err = LexError{};
  Lexer lexer(source, out, err, options);
  return lexer.run();
}

bool lex(std::string_view source, Lexed& out, LexError& err) {
  return lex(source, out, err, LexOptions{});
}

WindowLexer::WindowLexer(std::string_view source, const LexOptions& options)
    : source_(source), options_(options) {
  Lexed unused;
  Lexer lexer(source, unused, source_error_, options);
  valid_ = lexer.check_source();
}

bool WindowLexer::lex(size_t begin, size_t min_end, Lexed& out, LexError& err,
                      size_t& end) const {
  out.tokens.clear();
  out.spans.clear();
  out.storage.clear();
  end = begin;
  if (!valid_) {
    err = source_error_;
    return false;
  }
  err = LexError{};
  Lexer lexer(source_, out, err, options_);
  return lexer.run_window(begin, min_end, end);
}

std::string format_lex_error(const LexError& err) {
  return std::to_string(err.line) + ":" + std::to_string(err.column) + ": " +
         err.message;
}

TokenStream with_invisible_groups(const TokenStream& toks) {
  TokenStream out;
  out.reserve(toks.size());
  std::vector<bool> invisible;  // per open group, innermost last
  for (size_t i = 0; i < toks.size(); ++i) {
    Tok t = toks[i];
    const bool dollar_group =
        t.is_punct('$') && i + 1 < toks.size() && toks[i + 1].is_open(Delim::Bracket);
    if (dollar_group) continue;
    if (t.kind == TokKind::Open) {
      invisible.push_back(t.delim == Delim::Bracket && i > 0 && toks[i - 1].is_punct('$'));
      if (invisible.back()) t.delim = Delim::None;
    } else if (t.kind == TokKind::Close && !invisible.empty()) {
      if (invisible.back()) t.delim = Delim::None;
      invisible.pop_back();
    }
    out.push_back(t);
  }
  return out;
}

}  // namespace quorvel
