// Tests of the Rust lexer: token sequences (as a compact string), spans,
// doc-comment attributes, error positions, and robustness on real and broken
// input.
#include "devkit/lexer.h"
#include "devkit/token_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace std::string_literals;

// One token per word: `I:name` identifier, `R:name` raw identifier, `P:c`
// punctuation alone, `J:c` joint punctuation, `L:text` literal, and the bare
// delimiters `( ) [ ] { }` for group Open/Close.
std::string show(const TokenStream& toks) {
  std::string out;
  for (const Tok& t : toks) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokKind::Ident:
        out += t.raw ? "R:" : "I:";
        out += t.text();
        break;
      case TokKind::Punct:
        out += t.joint ? "J:" : "P:";
        out += t.ch;
        break;
      case TokKind::Literal:
        out += "L:";
        out += t.text();
        break;
      case TokKind::Open:
        out += t.delim == Delim::Paren ? '(' : t.delim == Delim::Bracket ? '[' : '{';
        break;
      case TokKind::Close:
        out += t.delim == Delim::Paren ? ')' : t.delim == Delim::Bracket ? ']' : '}';
        break;
    }
  }
  return out;
}

// Lexes `src`, failing the test on a lex error; returns the compact form.
std::string lex_show(const std::string& src, Lexed* keep = nullptr) {
  Lexed out;
  LexError err;
  if (!lex(src, out, err)) return "ERROR " + format_lex_error(err);
  std::string shown = show(out.tokens);
  if (keep != nullptr) *keep = std::move(out);
  return shown;
}

struct TokCase {
  std::string src;
  std::string expected;
};

void run_token_cases(const std::vector<TokCase>& cases) {
  for (const TokCase& c : cases) {
    EXPECT_EQ(lex_show(c.src), c.expected) << "source: " << c.src;
  }
}

TEST(LexerTokens, Numbers) {
  run_token_cases({
      {"0 7 0_0 1_000i64 123u8", "L:0 L:7 L:0_0 L:1_000i64 L:123u8"},
      {"0b1010_u8 0o777i32 0xffu32 0xDEAD_beef 0x1e5",
       "L:0b1010_u8 L:0o777i32 L:0xffu32 L:0xDEAD_beef L:0x1e5"},
      {"1.0 1e10 1E-3 1.5E+3f64 1f32 1e_5 1.0_f32",
       "L:1.0 L:1e10 L:1E-3 L:1.5E+3f64 L:1f32 L:1e_5 L:1.0_f32"},
      // A `.` belongs to the number only when neither `.` nor an identifier
      // follows it.
      {"1..2", "L:1 J:. P:. L:2"},
      {"1..=2", "L:1 J:. J:. P:= L:2"},
      {"1.foo()", "L:1 P:. I:foo ( )"},
      {"1._", "L:1 P:. I:_"},
      {"2.e5", "L:2 P:. I:e5"},
      {"2.", "L:2."},
      {"2.;", "L:2. P:;"},
      {"(2.)", "( L:2. )"},
      {"1.0f32.max(2.)", "L:1.0f32 P:. I:max ( L:2. )"},
      // Tuple indexing: the compiler's lexer makes `0.1` one float and the
      // parser splits it later; a macro sees the float.
      {"x.0.1", "I:x P:. L:0.1"},
      {"x.0 .1", "I:x P:. L:0 P:. L:1"},
      {"1.0.1", "L:1.0 P:. L:1"},
      {"0x1.foo", "L:0x1 P:. I:foo"},
      {"0.e1", "L:0 P:. I:e1"},
      {"99999999999999999999999999999", "L:99999999999999999999999999999"},
  });
}

TEST(LexerTokens, IdentifiersAndRawIdentifiers) {
  run_token_cases({
      {"foo _ _x x_1 self Self", "I:foo I:_ I:_x I:x_1 I:self I:Self"},
      {"r#match r#fn r#r r#\xC3\xA9", "R:match R:fn R:r R:\xC3\xA9"},
      // Letters that prefix literals are plain identifiers on their own.
      {"r b c br cr rr", "I:r I:b I:c I:br I:cr I:rr"},
      // Non-ASCII identifiers: é, ñame, 𝔸, 漢字.
      {"\xC3\xA9 \xC3\xB1" "ame \xF0\x9D\x94\xB8 \xE6\xBC\xA2\xE5\xAD\x97",
       "I:\xC3\xA9 I:\xC3\xB1" "ame I:\xF0\x9D\x94\xB8 I:\xE6\xBC\xA2\xE5\xAD\x97"},
      // Combining mark continues an identifier (e + U+0301).
      {"e\xCC\x81x", "I:e\xCC\x81x"},
  });
}

TEST(LexerTokens, LifetimesAndChars) {
  run_token_cases({
      {"'a 'static '_ 'r#a", "J:' I:a J:' I:static J:' I:_ J:' R:a"},
      {"&'a T", "P:& J:' I:a I:T"},
      {"<'a, 'b>", "P:< J:' I:a P:, J:' I:b P:>"},
      {"'outer: loop {}", "J:' I:outer P:: I:loop { }"},
      {"'\xC3\xA9x", "J:' I:\xC3\xA9x"},
      {"'a' 'Z' '_' '0'", "L:'a' L:'Z' L:'_' L:'0'"},
      {"'\\n' '\\'' '\\\\' '\\0' '\\x7F' '\\u{1F600}' '\\u{10FFFF}'",
       "L:'\\n' L:'\\'' L:'\\\\' L:'\\0' L:'\\x7F' L:'\\u{1F600}' L:'\\u{10FFFF}'"},
      {"'\xC3\xA9' '\xF0\x9F\x8E\x89' '\"' '/' ' ' '#'",
       "L:'\xC3\xA9' L:'\xF0\x9F\x8E\x89' L:'\"' L:'/' L:' ' L:'#'"},
      // A suffix stays part of the literal.
      {"'a'b", "L:'a'b"},
      {"'a/**/ 'b//c", "J:' I:a J:' I:b"},
  });
}

TEST(LexerTokens, Strings) {
  run_token_cases({
      {R"("" "a" "a\"b" "a\\" "\n\r\t\0\'\"")",
       R"(L:"" L:"a" L:"a\"b" L:"a\\" L:"\n\r\t\0\'\"")"},
      {R"("\x7f" "\u{0}" "\u{10FFFF}" "\u{1_F6_00}")",
       R"(L:"\x7f" L:"\u{0}" L:"\u{10FFFF}" L:"\u{1_F6_00}")"},
      {"\"line\\\n    continued\" \"two\nlines\" \"tab\there\"",
       "L:\"line\\\n    continued\" L:\"two\nlines\" L:\"tab\there\""},
      {"\"\xC3\xA9\"", "L:\"\xC3\xA9\""},
      {R"(b"" b"\xff\x00\\" b'x' b'\xff' b'\'')",
       R"(L:b"" L:b"\xff\x00\\" L:b'x' L:b'\xff' L:b'\'')"},
      {R"(c"" c"hi" c"\xff" c"\u{e9}" c"\u{7f}")",
       "L:c\"\" L:c\"hi\" L:c\"\\xff\" L:c\"\\u{e9}\" L:c\"\\u{7f}\""},
      {"c\"\xC3\xA9\"", "L:c\"\xC3\xA9\""},
      // Suffixes on every kind of literal.
      {R"("a"suffix b"x"_s c"y"z r#"x"#foo 'a'_c b'a'_x)",
       R"(L:"a"suffix L:b"x"_s L:c"y"z L:r#"x"#foo L:'a'_c L:b'a'_x)"},
  });
}

TEST(LexerTokens, RawStrings) {
  run_token_cases({
      {R"(r"" r"a\n" r#""# r#"a"b"#)", R"(L:r"" L:r"a\n" L:r#""# L:r#"a"b"#)"},
      {R"(r##"a"#b"## r####"##"###"####)", R"(L:r##"a"#b"## L:r####"##"###"####)"},
      {"r\"multi\nline\"", "L:r\"multi\nline\""},
      {R"(br"" br"\x" br#"a"b"# cr"x" cr#"y"z"#)",
       R"(L:br"" L:br"\x" L:br#"a"b"# L:cr"x" L:cr#"y"z"#)"},
      // Closing hashes beyond the opening count are not part of the literal.
      {R"(r#"a"##)", R"(L:r#"a"# P:#)"},
      {R"(r#"a"##b)", R"(L:r#"a"# P:# I:b)"},
  });
}

TEST(LexerTokens, Comments) {
  run_token_cases({
      {"a // line\nb", "I:a I:b"},
      {"a /* x */ b", "I:a I:b"},
      {"a /* /* nested */ still comment */ b", "I:a I:b"},
      {"a /*/ */ b /*/**/*/ c", "I:a I:b I:c"},
      // Not doc comments: `////`, `/***`, `/**/`.
      {"//// four\nx /**/ y /*** three */ z /***/ w", "I:x I:y I:z I:w"},
      {"x // no newline at end", "I:x"},
      {"x /* a */ /* b */", "I:x"},
  });
}

// Spacing is joint exactly when the next character starts another
// punctuation token; a comment, white space, a lifetime, a literal or a
// delimiter after it makes it alone.
TEST(LexerTokens, PunctSpacing) {
  run_token_cases({
      {"a::b", "I:a J:: P:: I:b"},
      {"a :: b", "I:a J:: P:: I:b"},
      {"x => y", "I:x J:= P:> I:y"},
      {"x+=1", "I:x J:+ P:= L:1"},
      {"a+/**/+b", "I:a P:+ P:+ I:b"},
      {"a+//c\n+b", "I:a P:+ P:+ I:b"},
      {"a/ /b a/=b", "I:a P:/ P:/ I:b I:a J:/ P:= I:b"},
      {"#[x]", "P:# [ I:x ]"},
      {"#![x]", "J:# P:! [ I:x ]"},
      {"$x $crate", "P:$ I:x P:$ I:crate"},
      {"x?;", "I:x J:? P:;"},
      {"+'a", "P:+ J:' I:a"},
      {"=<>!~+-*/%^&|@.,;:#$?",
       "J:= J:< J:> J:! J:~ J:+ J:- J:* J:/ J:% J:^ J:& J:| J:@ J:. J:, J:; "
       "J:: J:# J:$ P:?"},
      {"a-(b)", "I:a P:- ( I:b )"},
      {"-1", "P:- L:1"},
      {"&\"s\"", "P:& L:\"s\""},
  });
}

TEST(LexerTokens, Groups) {
  run_token_cases({
      {"(a[b{c}d]e)", "( I:a [ I:b { I:c } I:d ] I:e )"},
      {"() [] {} ((()))", "( ) [ ] { } ( ( ( ) ) )"},
  });
}

TEST(LexerTokens, WhiteSpaceShebangAndBom) {
  run_token_cases({
      // Unicode Pattern_White_Space: U+2028, U+0085, U+200E.
      {"a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\x8E" "d\v\fe\r\nf", "I:a I:b I:c I:d I:e I:f"},
      {"\xEF\xBB\xBF" "fn", "I:fn"},
      {"#!/usr/bin/env run\nfn", "I:fn"},
      {"\xEF\xBB\xBF#!/bin/x\r\nfn", "I:fn"},
      {"#!/bin/x", ""},
      // `#!` followed (past white space and comments) by `[` is an inner
      // attribute, not a shebang.
      {"#![allow(x)]", "J:# P:! [ I:allow ( I:x ) ]"},
      {"#! // c\n /* d */ [x]", "J:# P:! [ I:x ]"},
      {"x\n#!y", "I:x J:# P:! I:y"},
      {"", ""},
      {"  \n\t ", ""},
  });
}

TEST(LexerTokens, CrlfReadsAsLf) {
  Lexed out;
  EXPECT_EQ(lex_show("\"a\r\nb\" r\"c\r\nd\" x", &out), "L:\"a\nb\" L:r\"c\nd\" I:x");
  // Folded text lives in storage; the span still covers the source bytes.
  EXPECT_EQ(out.spans[0].begin, 0u);
  EXPECT_EQ(out.spans[0].end, 6u);
  EXPECT_EQ(lex_show("/// a\r\nx"), "P:# [ I:doc P:= L:\" a\" ] I:x");
  EXPECT_EQ(lex_show("/** a\r\n b */"), "P:# [ I:doc P:= L:\" a\\n b \" ]");
  EXPECT_EQ(lex_show("\"a\\\r\n   b\""), "L:\"a\\\n   b\"");
}

// ---- Doc comments ---------------------------------------------------------

TEST(LexerDocComments, BecomeDocAttributes) {
  run_token_cases({
      {"/// hi", "P:# [ I:doc P:= L:\" hi\" ]"},
      {"//! hi", "P:# P:! [ I:doc P:= L:\" hi\" ]"},
      {"/** hi */", "P:# [ I:doc P:= L:\" hi \" ]"},
      {"/*! hi */", "P:# P:! [ I:doc P:= L:\" hi \" ]"},
      {"///", "P:# [ I:doc P:= L:\"\" ]"},
      {"/*!*/", "P:# P:! [ I:doc P:= L:\"\" ]"},
      {"///x\n///y", "P:# [ I:doc P:= L:\"x\" ] P:# [ I:doc P:= L:\"y\" ]"},
      {"/**\n * a\n */", "P:# [ I:doc P:= L:\"\\n * a\\n \" ]"},
      {"/** a /* b */ c */", "P:# [ I:doc P:= L:\" a /* b */ c \" ]"},
      {"///! not inner", "P:# [ I:doc P:= L:\"! not inner\" ]"},
      {"{ /// d\n x }", "{ P:# [ I:doc P:= L:\" d\" ] I:x }"},
      // The `#` is alone whatever follows the comment.
      {"///d\n#", "P:# [ I:doc P:= L:\"d\" ] P:#"},
  });
}

// The literal holds the comment text escaped like `char::escape_debug`.
TEST(LexerDocComments, TextIsEscaped) {
  run_token_cases({
      {"/// a\"b'c\\d", R"(P:# [ I:doc P:= L:" a\"b\'c\\d" ])"},
      {"/// tab\there", R"(P:# [ I:doc P:= L:" tab\there" ])"},
      {"/// \x01\x1b\x7f"s, R"(P:# [ I:doc P:= L:" \u{1}\u{1b}\u{7f}" ])"},
      {"/// a\0b"s, R"(P:# [ I:doc P:= L:" a\0b" ])"},
      // Kept: é, 🎉, 漢. Escaped: U+0301 (combining), U+00A0 (no-break space),
      // U+200B (zero width space), U+200E (left-to-right mark).
      {"/// \xC3\xA9\xF0\x9F\x8E\x89\xE6\xBC\xA2 e\xCC\x81 \xC2\xA0\xE2\x80\x8B\xE2\x80\x8E",
       "P:# [ I:doc P:= L:\" \xC3\xA9\xF0\x9F\x8E\x89\xE6\xBC\xA2 e\\u{301} "
       "\\u{a0}\\u{200b}\\u{200e}\" ]"},
  });
}

// ---- Spans ----------------------------------------------------------------

struct SpanCase {
  std::string src;
  // The byte range of each token, in token order, as "begin..end".
  std::string expected;
};

std::string show_spans(const Lexed& out) {
  std::string s;
  for (const Tok& t : out.tokens) {
    EXPECT_EQ(span::tag_of(t.span), span::Tag::Input);
    const ByteRange& r = out.spans[span::index_of(t.span)];
    if (!s.empty()) s += ' ';
    s += std::to_string(r.begin) + ".." + std::to_string(r.end);
  }
  return s;
}

TEST(LexerSpans, RangesOfTokens) {
  const SpanCase cases[] = {
      {"ab + 12u8", "0..2 3..4 5..9"},
      // A group's Open and Close both carry the whole group's span.
      {"f(x, [y])", "0..1 1..9 2..3 3..4 5..8 6..7 5..8 1..9"},
      // Both halves of a lifetime carry the lifetime's span.
      {"&'a r#x", "0..1 1..3 1..3 4..7"},
      // Every token of a doc comment carries the comment's span (the line
      // end is not part of it).
      {"x /// d\ny", "0..1 2..7 2..7 2..7 2..7 2..7 2..7 8..9"},
      {"/*! b */", "0..8 0..8 0..8 0..8 0..8 0..8 0..8"},
      {"\"s\" r#\"t\"#", "0..3 4..10"},
  };
  for (const SpanCase& c : cases) {
    Lexed out;
    LexError err;
    ASSERT_TRUE(lex(c.src, out, err)) << c.src << ": " << format_lex_error(err);
    EXPECT_EQ(show_spans(out), c.expected) << "source: " << c.src;
  }
}

TEST(LexerSpans, OneEntryPerTokenAndOnePerDocComment) {
  Lexed out;
  LexError err;
  ASSERT_TRUE(lex("(a) /// d\n'b", out, err));
  // `(` and `a`: 2 entries (the Close shares the Open's); the doc comment:
  // 1; the lifetime: 2.
  EXPECT_EQ(out.spans.size(), 5u);
  EXPECT_EQ(out.tokens[0].span, out.tokens[2].span);
  EXPECT_EQ(out.storage.size(), 1u);
}

// ---- Errors ---------------------------------------------------------------

struct ErrorCase {
  std::string src;
  std::string expected;  // format_lex_error output
};

TEST(LexerErrors, PositionsAndMessages) {
  const ErrorCase cases[] = {
      // Unterminated literals and comments point at their start.
      {"x = \"abc", "1:5: unterminated double quote string"},
      {"a\n  \"x", "2:3: unterminated double quote string"},
      {"b\"x", "1:1: unterminated double quote byte string"},
      {"c\"x", "1:1: unterminated C string"},
      {"r#\"abc\"", "1:1: unterminated raw string"},
      {"r##\"a\"#", "1:1: unterminated raw string"},
      {"r#", "1:1: unterminated raw string"},
      {"r# x", "1:3: found invalid character; only `#` is allowed in raw string delimitation: \\u{20}"},
      {"r#1", "1:3: found invalid character; only `#` is allowed in raw string delimitation: 1"},
      {"/* a /* b */", "1:1: unterminated block comment"},
      {"x\n/** doc", "2:1: unterminated block doc-comment"},
      // Quotes.
      {"'", "1:1: unterminated character literal"},
      {"x '", "1:3: unterminated character literal"},
      {"'\\n", "1:1: unterminated character literal"},
      {"''", "1:1: empty character literal"},
      {"'''", "1:2: character constant must be escaped: `'`"},
      {"'\t'", "1:2: character constant must be escaped: `\\t`"},
      {"'ab'", "1:1: character literal may only contain one codepoint"},
      {"b'ab'", "1:1: character literal may only contain one codepoint"},
      {"'r#a'", "1:1: character literal may only contain one codepoint"},
      {"\"a\"_", "1:4: underscore literal suffix is not allowed"},
      {"'a'_ x", "1:4: underscore literal suffix is not allowed"},
      {"b'", "1:1: unterminated byte constant"},
      {"'0a", "1:1: lifetimes cannot start with a number"},
      // Escapes point at the backslash (or at the bad digit).
      {"\"\\q\"", "1:2: unknown character escape: `q`"},
      {"'\\q'", "1:2: unknown character escape: `q`"},
      {"\"ab\\x80\"", "1:4: out of range hex escape: must be a character in the range [\\x00-\\x7f]"},
      {"'\\x80'", "1:2: out of range hex escape: must be a character in the range [\\x00-\\x7f]"},
      {"\"\\x1\"", "1:2: numeric character escape is too short"},
      {"\"\\xg1\"", "1:4: invalid character in numeric character escape: `g`"},
      {"\"\\u1234\"", "1:2: incorrect unicode escape sequence"},
      {"\"\\u{}\"", "1:2: empty unicode escape"},
      {"\"\\u{_1}\"", "1:5: invalid start of unicode escape: `_`"},
      {"\"\\u{12\"", "1:2: unterminated unicode escape"},
      {"\"\\u{1x}\"", "1:6: invalid character in unicode escape: `x`"},
      {"\"\\u{1234567}\"", "1:2: overlong unicode escape: must have at most 6 hex digits"},
      {"\"\\u{D800}\"", "1:2: invalid unicode character escape: must not be a surrogate"},
      {"\"\\u{110000}\"", "1:2: invalid unicode character escape: must be at most 10FFFF"},
      {"b\"\\u{41}\"", "1:3: unicode escape in byte string"},
      {"b\"\xC3\xA9\"", "1:3: non-ASCII character in byte string literal"},
      {"b'\xC3\xA9'", "1:3: non-ASCII character in byte literal"},
      {"br\"\xC3\xA9\"", "1:4: non-ASCII character in raw byte string literal"},
      {"c\"\\0\"", "1:3: null characters in C string literals are not supported"},
      {"c\"a\\x00\"", "1:4: null characters in C string literals are not supported"},
      {"c\"\\u{0}\"", "1:3: null characters in C string literals are not supported"},
      {"cr\"a\0\""s, "1:5: null characters in C string literals are not supported"},
      {"\"a\rb\"", "1:3: bare CR not allowed in string, use `\\r` instead"},
      {"r\"a\rb\"", "1:4: bare CR not allowed in raw string"},
      {"/// a\rb", "1:6: bare CR not allowed in doc-comment"},
      {"/** a\rb */", "1:6: bare CR not allowed in doc-comment"},
      // Raw identifiers and reserved prefixes.
      {"r#self", "1:1: `self` cannot be a raw identifier"},
      {"x r#_", "1:3: `_` cannot be a raw identifier"},
      {"r#super", "1:1: `super` cannot be a raw identifier"},
      {"r#crate", "1:1: `crate` cannot be a raw identifier"},
      {"r#Self", "1:1: `Self` cannot be a raw identifier"},
      {"'r#self", "1:1: `self` cannot be a raw lifetime"},
      {"a#b", "1:1: prefix `a` is unknown"},
      {"foo\"x\"", "1:1: prefix `foo` is unknown"},
      {"rb\"x\"", "1:1: prefix `rb` is unknown"},
      {"_'a", "1:1: prefix `_` is unknown"},
      {"'a#", "1:1: prefix `'a` is unknown"},
      // Numbers.
      {"0x", "1:1: no valid digits found for number"},
      {"0b_u8", "1:1: no valid digits found for number"},
      {"0b102", "1:5: invalid digit for a base 2 literal"},
      {"0o78", "1:4: invalid digit for a base 8 literal"},
      {"0x1.5", "1:1: hexadecimal float literal is not supported"},
      {"0b1e3", "1:1: binary float literal is not supported"},
      {"1e", "1:1: expected at least one digit in exponent"},
      {"x 1.0e+", "1:3: expected at least one digit in exponent"},
      // Characters that start no token.
      {"a \\ b", "1:3: unknown start of token: \\"},
      {"`x`", "1:1: unknown start of token: `"},
      {"a\0b"s, "1:2: unknown start of token: \\u{0}"},
      {"a\x01", "1:2: unknown start of token: \\u{1}"},
      {"x \xE2\x86\x92 y", "1:3: unknown start of token: \\u{2192}"},
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "1:1: unknown start of token: \\u{201c}"},
      {"\xC2\xA0", "1:1: unknown start of token: \\u{a0}"},
      // Delimiters.
      {"( ]", "1:3: mismatched closing delimiter: `]`"},
      {"{ ( }", "1:5: mismatched closing delimiter: `}`"},
      {"x )", "1:3: unexpected closing delimiter: `)`"},
      {"fn f() {\n  (\n", "2:3: unclosed delimiter"},
      {"[", "1:1: unclosed delimiter"},
      // Invalid UTF-8: stray continuation, truncated, overlong, surrogate,
      // past U+10FFFF; inside a comment too.
      {"a \xFF", "1:3: invalid UTF-8"},
      {"ab\xE2\x82", "1:3: invalid UTF-8"},
      {"\"\xC0\x80\"", "1:2: invalid UTF-8"},
      {"x\n\xED\xA0\x80", "2:1: invalid UTF-8"},
      {"\xF4\x90\x80\x80", "1:1: invalid UTF-8"},
      {"// \x80", "1:4: invalid UTF-8"},
  };
  for (const ErrorCase& c : cases) {
    Lexed out;
    LexError err;
    EXPECT_FALSE(lex(c.src, out, err)) << "source: " << c.src;
    EXPECT_EQ(format_lex_error(err), c.expected) << "source: " << c.src;
  }
}

TEST(LexerErrors, TooManyRawStringHashes) {
  std::string hashes(256, '#');
  std::string src = "r" + hashes + "\"x\"" + hashes;
  Lexed out;
  LexError err;
  EXPECT_FALSE(lex(src, out, err));
  EXPECT_EQ(format_lex_error(err),
            "1:1: too many `#` symbols: raw strings may be delimited by up to "
            "255 `#` symbols");
  std::string ok = "r" + std::string(255, '#') + "\"x\"" + std::string(255, '#');
  EXPECT_TRUE(lex(ok, out, err));
}

// ---- Robustness -----------------------------------------------------------

// Checks the invariants of a successful lex: balanced groups, every span a
// valid index with a range inside the source.
void expect_well_formed(const std::string& src, const Lexed& out) {
  List<uint32_t> match;
  EXPECT_TRUE(match_groups(out.tokens, match));
  for (const Tok& t : out.tokens) {
    uint32_t i = span::index_of(t.span);
    ASSERT_LT(i, out.spans.size());
    EXPECT_LE(out.spans[i].begin, out.spans[i].end);
    EXPECT_LE(out.spans[i].end, src.size());
  }
}

void expect_clean_failure(const std::string& src, const LexError& err) {
  EXPECT_FALSE(err.message.empty());
  EXPECT_LE(err.offset, src.size());
  EXPECT_GE(err.line, 1u);
  EXPECT_GE(err.column, 1u);
}

const char kSample[] =
    "#![allow(x)]\n"
    "//! Crate doc with \"quotes\" and a tab\t.\n"
    "/// Outer doc.\n"
    "/** block /* nested */ doc */\n"
    "pub fn f<'a, T: 'a>(x: &'a [T], r#type: u8) -> Option<&'a T> {\n"
    "    let s = \"str\\n\\u{1F600}\\\n      cont\"; let b = b'\\xff';\n"
    "    let r = r##\"raw \"# str\"##; let c = c\"c\\x01\"; let br = br#\"b\"#;\n"
    "    'outer: for i in 0..10 { if i == 0x1F { break 'outer; } }\n"
    "    let f = 1.5e-3f64 + x.0.1 as f64; /* comment */ let ch = '\\'';\n"
    "    x.iter().map(|v| v).next() // trailing\n"
    "}\n";

// Every prefix of a valid file either lexes or fails cleanly: cuts land in
// the middle of literals, escapes, comments, UTF-8 sequences and groups.
TEST(LexerRobustness, EveryPrefixLexesOrFailsCleanly) {
  std::string sample = std::string(kSample) + "// \xC3\xA9\xE6\xBC\xA2\xF0\x9F\x8E\x89\n";
  for (size_t n = 0; n <= sample.size(); ++n) {
    std::string src = sample.substr(0, n);
    Lexed out;
    LexError err;
    if (lex(src, out, err)) {
      expect_well_formed(src, out);
    } else {
      expect_clean_failure(src, err);
    }
  }
}

TEST(LexerRobustness, RandomMutationsLexOrFailCleanly) {
  std::mt19937 rng(12345);
  const std::string base = kSample;
  const char interesting[] = "'\"\\/*#r!{}()[]\n\r\0\x80\xC3\xE2\xFF_0.ebx";
  for (int round = 0; round < 3000; ++round) {
    std::string src = base;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % src.size();
      char c = interesting[rng() % (sizeof(interesting) - 1)];
      if (rng() % 2 == 0) {
        src[at] = c;
      } else {
        src.insert(src.begin() + static_cast<std::ptrdiff_t>(at), c);
      }
    }
    Lexed out;
    LexError err;
    if (lex(src, out, err)) {
      expect_well_formed(src, out);
    } else {
      expect_clean_failure(src, err);
    }
  }
}

// Deep nesting uses the explicit group stack, not the call stack.
TEST(LexerRobustness, DeepNesting) {
  const size_t depth = 200000;
  std::string src = std::string(depth, '(') + std::string(depth, ')');
  Lexed out;
  LexError err;
  ASSERT_TRUE(lex(src, out, err));
  EXPECT_EQ(out.tokens.size(), 2 * depth);
  EXPECT_EQ(out.tokens.back().span, out.tokens.front().span);
  EXPECT_FALSE(lex(std::string(depth, '{'), out, err));
  EXPECT_EQ(format_lex_error(err), "1:200000: unclosed delimiter");
  std::string comments;
  for (size_t i = 0; i < depth; ++i) comments += "/*";
  for (size_t i = 0; i < depth; ++i) comments += "*/";
  comments += "x";  // token text points into the source: keep it alive
  EXPECT_TRUE(lex(comments, out, err));
  EXPECT_EQ(show(out.tokens), "I:x");
}

// Lexes every `.rs` file of the system's Rust crate registry (when there is
// one): each lexes to a well-formed stream or fails with a clean error.
TEST(LexerRobustness, RegistrySources) {
  const std::filesystem::path root = "/usr/share/cargo/registry";
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    GTEST_SKIP() << root << " not present";
  }
  size_t lexed = 0;
  size_t failed = 0;
  size_t bytes = 0;
  Lexed out;
  LexError err;
  auto it = std::filesystem::recursive_directory_iterator(
      root, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".rs") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string src = buf.str();
    bytes += src.size();
    if (lex(src, out, err)) {
      ++lexed;
      expect_well_formed(src, out);
    } else {
      ++failed;
      expect_clean_failure(src, err);
      std::cout << "  not lexed: " << it->path().string() << ": "
                << format_lex_error(err) << "\n";
    }
  }
  std::cout << "registry: " << lexed << " files lexed, " << failed
            << " rejected, " << bytes << " bytes\n";
  EXPECT_GT(lexed, 0u);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Reserved prefixes and C strings exist from the 2021 edition on; older code
// lexes them as an identifier followed by a literal or punctuation.
TEST(LexerEditions, ReservedPrefixesOnlyFrom2021) {
  struct Case {
    const char* source;
    const char* tokens_2018;
  };
  const Case cases[] = {
      {"#kind#value", "# kind # value"},
      {"z\"hey\"", "z \"hey\""},
      {"c\"x\"", "c \"x\""},
  };
  for (const Case& c : cases) {
    Lexed lexed;
    LexError err;
    EXPECT_TRUE(lex(c.source, lexed, err, LexOptions{2018})) << c.source << ": " << err.message;
    EXPECT_EQ(to_text(lexed.tokens), c.tokens_2018) << c.source;
  }
  Lexed lexed;
  LexError err;
  EXPECT_FALSE(lex("#kind#value", lexed, err, LexOptions{2021}));
  EXPECT_TRUE(lex("c\"x\"", lexed, err, LexOptions{2021}));
  EXPECT_EQ(lexed.tokens.size(), 1u);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The tokens of `source` lexed window by window, each window reaching at
// least `reach` bytes past its start, with their byte ranges; every window
// but the last must end after a `;` or `}` outside every group.
struct Windowed {
  std::vector<std::unique_ptr<Lexed>> windows;  // doc-comment text lives here
  TokenStream tokens;
  std::vector<ByteRange> ranges;
};

Windowed lex_windows(const std::string& source, size_t reach) {
  Windowed w;
  const WindowLexer lexer(source);
  size_t begin = 0;
  while (begin < source.size()) {
    w.windows.push_back(std::make_unique<Lexed>());
    const Lexed& out = *w.windows.back();
    LexError err;
    size_t end = 0;
    EXPECT_TRUE(lexer.lex(begin, begin + reach, *w.windows.back(), err, end))
        << format_lex_error(err);
    EXPECT_GT(end, begin);
    if (end <= begin) break;
    for (const Tok& t : out.tokens) {
      w.tokens.push_back(t);
      w.ranges.push_back(out.spans[span::index_of(t.span)]);
    }
    if (end < source.size() && !out.tokens.empty()) {
      const Tok& last = out.tokens.back();
      EXPECT_TRUE(last.is_punct(';') || (last.is_close() && last.delim == Delim::Brace))
          << "window ends at " << to_text({last});
    }
    begin = end;
  }
  return w;
}

// Windows of every reach give the whole source's tokens and byte ranges:
// strings, comments, raw strings and nested groups holding `;` and `}` do
// not end a window, doc comments and the shebang read as in one piece.
TEST(LexerWindows, WindowsTogetherAreTheWholeSource) {
  const std::string source =
      "\xEF\xBB\xBF#!/usr/bin/env rust\n"
      "#![allow(x)]\n"
      "//! Inner doc; with } in it.\n"
      "/// Outer doc }\n"
      "struct A;\n"
      "fn f() -> u8 { let s = \"; }\"; /* } ; */ match s { _ => { 1 } } }\n"
      "const X: u8 = { 1 } + 1;\n"
      "static R: &str = r#\"}\"#;\n"
      "macro_rules! m { () => { ; } }\n"
      "impl T for A { fn g(&self) {} }\n"
      "// the end }\n";
  Lexed whole;
  LexError err;
  ASSERT_TRUE(lex(source, whole, err)) << format_lex_error(err);
  for (size_t reach : {size_t{1}, size_t{7}, size_t{64}, source.size()}) {
    const Windowed w = lex_windows(source, reach);
    ASSERT_EQ(w.tokens.size(), whole.tokens.size()) << "reach " << reach;
    for (size_t i = 0; i < w.tokens.size(); ++i) {
      const ByteRange want = whole.spans[span::index_of(whole.tokens[i].span)];
      EXPECT_TRUE(same_token(w.tokens[i], whole.tokens[i], /*with_spans=*/false))
          << "reach " << reach << ", token " << i << ": " << to_text({w.tokens[i]});
      EXPECT_EQ(w.ranges[i].begin, want.begin) << "reach " << reach << ", token " << i;
      EXPECT_EQ(w.ranges[i].end, want.end) << "reach " << reach << ", token " << i;
    }
    // One window per item, `const X`'s cut at `{ 1 }`, and the last comment.
    if (reach == 1) {
      EXPECT_EQ(w.windows.size(), 8u);
    }
  }
}

// The source is checked as a whole: a bad byte anywhere fails every window,
// the first included; other errors carry offsets into the whole source.
TEST(LexerWindows, ErrorsSpeakOfTheWholeSource) {
  const WindowLexer not_utf8("struct A;\nstruct B;\n// \xFF\n");
  Lexed out;
  LexError err;
  size_t end = 0;
  EXPECT_FALSE(not_utf8.lex(0, 1, out, err, end));
  EXPECT_EQ(format_lex_error(err), "3:4: invalid UTF-8");

  const WindowLexer unclosed("struct A;\nfn f() {\n");
  ASSERT_TRUE(unclosed.lex(0, 1, out, err, end));
  EXPECT_EQ(end, 9u);
  EXPECT_FALSE(unclosed.lex(end, end + 1, out, err, end));
  EXPECT_EQ(format_lex_error(err), "2:8: unclosed delimiter");
}

}  // namespace
}  // namespace quorvel
