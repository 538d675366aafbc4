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

// "line:column: message", for messages.
std::string format_lex_error(const LexError& err);

// The notation of the tests and fuzzers for what a declarative macro hands
// over: every bracket group written right after a `$` becomes an invisible
// group, and the `$` goes (`$[a + b] * c` is a forwarded expression
// `a + b`, then `* c`). Tokens keep their spans. `toks` must be balanced.
TokenStream with_invisible_groups(const TokenStream& toks);

}  // namespace quorvel
