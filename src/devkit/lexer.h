// Lexer: Rust source text to the flat token stream, the way the compiler hands
// tokens to a procedural macro (2021 edition lexical rules).
//
// What a macro sees differs from the source in a few ways the lexer
// reproduces: comments vanish, doc comments become `#[doc = "..."]`
// attributes, multi-character operators are split into one-character
// punctuation with `joint` spacing, and a lifetime is a joint `'` followed by
// an identifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/stable_store.h"
#include "syntax/token.h"

namespace quorvel {

// Byte offsets into the source: [begin, end).
struct ByteRange {
  uint32_t begin;
  uint32_t end;
};

// Where and why lexing stopped. `line` and `column` are 1-based; the column
// counts bytes from the start of the line.
struct LexError {
  uint32_t offset = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  std::string message;
};

struct Lexed {
  // Flat stream, Open/Close balanced.
  TokenStream tokens;
  // Span table: a token's span is `span::input(i)` and `spans[i]` its byte
  // range. An Open token's range covers the whole group; its Close carries the
  // same span. All tokens made from one doc comment share the comment's span.
  std::vector<ByteRange> spans;
  // Text the lexer had to make up (doc-comment literals, literals whose CRLF
  // line ends were folded to LF). Token text points into the source or here.
  StableStore<std::string> storage;
};

// Edition-dependent rules: since 2021, `ident#`, `ident"` and `'a#` are
// reserved prefixes and `c"..."` is a C string literal.
struct LexOptions {
  int edition = 2021;
};

// Lexes Rust source text into `out` (cleared first). Ident and Literal text
// views point into `source`, which the caller keeps alive, or into
// `out.storage`. Byte ranges are offsets into `source` as given (a CRLF counts
// two bytes, though literal and doc text read it as LF). Returns false and
// fills `err` on the first lexical error; `out` then holds the tokens lexed
// before it, unbalanced. Never throws or recurses.
bool lex(std::string_view source, Lexed& out, LexError& err);
bool lex(std::string_view source, Lexed& out, LexError& err, const LexOptions& options);

// Lexes a long source one window at a time, so that a tool holds the tokens
// of one item rather than those of the whole file. A window starts where a
// token may start (0, or where the previous window ended) and ends after the
// first `;` or `}` outside every group at or past a given byte, which is
// where an item may end, or at the end of the source. An item that does not
// end there (`const X: u8 = { 1 } + 1;`) needs a longer window.
class WindowLexer {
 public:
  // Checks the whole source once: its size, and UTF-8 throughout.
  explicit WindowLexer(std::string_view source, const LexOptions& options = LexOptions{});

  // Lexes the window from byte `begin` whose end is at or past `min_end`
  // into `out` (cleared); `end` receives the byte where it stopped. Spans
  // are numbered from 0 in each window; their byte ranges are offsets into
  // the whole source. Errors as `lex`, with offsets into the whole source.
  bool lex(size_t begin, size_t min_end, Lexed& out, LexError& err, size_t& end) const;
  size_t size() const { return source_.size(); }

 private:
  std::string_view source_;
  LexOptions options_;
  bool valid_ = false;
  LexError source_error_;  // why the source cannot be lexed, when it cannot
};

// "line:column: message", for messages.
std::string format_lex_error(const LexError& err);

// The notation of the tests and fuzzers for what a declarative macro hands
// over: every bracket group written right after a `$` becomes an invisible
// group, and the `$` goes (`$[a + b] * c` is a forwarded expression
// `a + b`, then `* c`). Tokens keep their spans. `toks` must be balanced.
TokenStream with_invisible_groups(const TokenStream& toks);

}  // namespace quorvel
