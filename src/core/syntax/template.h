// Token templates: Rust text with placeholders, read into tokens when the
// macro is compiled and written out at a span with pieces spliced in; and
// parsing generated tokens back into nodes.
//
//   constexpr std::string_view kWrapperText = "Box::pin(async move { #body })"sv;
//   constexpr auto kWrapper = read_template<template_size(kWrapperText)>(kWrapperText);
//   kWrapper.write(out, span, {{"body", statements}});
//
// The text holds identifiers, lifetimes (`'a`), one-character punctuation,
// the delimiters `( ) [ ] { }` and placeholders `#name`. A punctuation
// character is joint to the next one when that follows it with no space
// between them (`::`, `->`, `>>`), as the compiler's lexer spaces them, so the
// text shows the spacing of the tokens it makes (`None:: <T>` keeps the
// second `:` alone). Written tokens carry the span given to `write`; spliced
// ones keep their own. Text that does not read (an unknown character,
// unbalanced delimiters) stops the build in `read_template`.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "syntax/parser.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel {

// Template texts are written `"..."sv`: a string_view made from a bare
// literal has the compiler count the characters one by one, the suffix
// gives the length with the literal.
using std::string_view_literals::operator""sv;

// One token of a template (its span set when it is written), or a
// placeholder.
struct TemplatePiece {
  bool placeholder = false;
  std::string_view name;  // a placeholder's
  Tok tok;
};

// What a template puts at `#name`: tokens (copies or pointers), one token
// (none for a null pointer), or a node printed with its own spans. A node's
// last punctuation is made alone: it was joint to what followed it in the
// source, and gluing it to what follows in the template could make another
// operator (a pattern `x..` before `=` would read `..=`).
//
// Written as pointers (TokRefs), a splice of copies or of one token by
// value puts copies in the arena; a token given by pointer must outlive the
// tree (one of a tree, or a static one).
class Splice {
 public:
  Splice(std::string_view name, const TokenStream& toks)
      : name_(name), what_(toks.data()), count_(toks.size()), kind_(Kind::Copies) {}
  Splice(std::string_view name, const TokRefs& refs)
      : name_(name), what_(refs.data()), count_(refs.size()), kind_(Kind::Refs) {}
  Splice(std::string_view name, const Tok& tok)
      : name_(name), what_(&tok), count_(1), kind_(Kind::Copies) {}
  Splice(std::string_view name, const Tok* tok) : name_(name), what_(tok), kind_(Kind::One) {}
  Splice(std::string_view name, const Node& node) : name_(name), what_(&node), kind_(Kind::Node) {}

  std::string_view name() const { return name_; }
  void append_to(TokenStream& out) const;
  void append_to(TokRefs& out, Arena& arena) const;

 private:
  enum class Kind : unsigned char { Copies, Refs, One, Node };
  // What the splice points at, as its kind says: `count_` tokens to copy,
  // `count_` token pointers, one token by pointer (none when null), or a
  // node.
  union What {
    explicit What(const Tok* t) : toks(t) {}
    explicit What(const Tok* const* r) : refs(r) {}
    explicit What(const Node* n) : node(n) {}
    const Tok* toks;
    const Tok* const* refs;
    const Node* node;
  };

  std::string_view name_;
  What what_;
  size_t count_ = 0;
  Kind kind_;
};

namespace templates {

constexpr bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
// `!#$%&*+,-./:;<=>?@^|~'`, as a switch: the compiler evaluates this for
// every character of every template.
constexpr bool is_punct_char(char c) {
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case ';': case '<': case '=': case '>':
    case '?': case '@': case '^': case '|': case '~': case '\'':
      return true;
    default:
      return false;
  }
}
constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// Reads a template's text piece by piece. The compiler evaluates it for
// every character of every template: the text is kept as a pointer and a
// size, whose indexing it evaluates as one operation, where a string_view's
// `[]` and `size()` would be a call each.
class Scanner {
 public:
  constexpr explicit Scanner(std::string_view text) : text_(text.data()), size_(text.size()) {}

  // The next piece into `out`, which must be a fresh (default) piece: only
  // the fields of the piece read are set. False at the end or on an error.
  constexpr bool next(TemplatePiece& out) {
    while (at_ < size_ && is_space(text_[at_])) ++at_;
    if (failed_ || at_ >= size_) {
      if (depth_ != 0) failed_ = true;  // unclosed delimiters
      return false;
    }
    const char c = text_[at_];
    if (is_ident_start(c)) {
      out.tok.kind = TokKind::Ident;
      out.tok.set_text(read_word(at_));
      return true;
    }
    if (c == '#' && at_ + 1 < size_ && is_ident_start(text_[at_ + 1])) {
      out.placeholder = true;
      out.name = read_word(at_ + 1);
      return true;
    }
    if (c == '(' || c == '[' || c == '{') return open(out, c);
    if (c == ')' || c == ']' || c == '}') return close(out, c);
    if (c == '\'') return lifetime_quote(out);
    if (is_punct_char(c)) return punct(out, c);
    failed_ = true;  // literals and other characters have no place here
    return false;
  }

  constexpr bool failed() const { return failed_; }

 private:
  static constexpr size_t kMaxDepth = 16;

  // The word starting at `from`; the scanner moves past it.
  constexpr std::string_view read_word(size_t from) {
    size_t end = from;
    while (end < size_ && is_ident_char(text_[end])) ++end;
    at_ = end;
    return std::string_view(text_ + from, end - from);
  }

  static constexpr Delim delim_of(char c) {
    return c == '(' || c == ')' ? Delim::Paren : c == '[' || c == ']' ? Delim::Bracket : Delim::Brace;
  }

  constexpr bool open(TemplatePiece& out, char c) {
    if (depth_ == kMaxDepth) return fail();
    out.tok.kind = TokKind::Open;
    out.tok.delim = delim_of(c);
    open_[depth_++] = out.tok.delim;
    ++at_;
    return true;
  }

  constexpr bool close(TemplatePiece& out, char c) {
    if (depth_ == 0 || open_[depth_ - 1] != delim_of(c)) return fail();
    out.tok.kind = TokKind::Close;
    out.tok.delim = open_[--depth_];
    ++at_;
    return true;
  }

  // The apostrophe of a lifetime, joint to its name.
  constexpr bool lifetime_quote(TemplatePiece& out) {
    if (at_ + 1 >= size_ || !is_ident_start(text_[at_ + 1])) return fail();
    out.tok.kind = TokKind::Punct;
    out.tok.ch = '\'';
    out.tok.joint = true;
    ++at_;
    return true;
  }

  // Joint when more punctuation follows at once (a lifetime's apostrophe
  // and a placeholder's `#` are not punctuation of an operator).
  constexpr bool punct(TemplatePiece& out, char c) {
    out.tok.kind = TokKind::Punct;
    out.tok.ch = c;
    const size_t next = at_ + 1;
    const bool placeholder =
        next + 1 < size_ && text_[next] == '#' && is_ident_start(text_[next + 1]);
    out.tok.joint = next < size_ && is_punct_char(text_[next]) && text_[next] != '\'' &&
                    !placeholder;
    at_ = next;
    return true;
  }

  constexpr bool fail() {
    failed_ = true;
    return false;
  }

  const char* text_;
  size_t size_;
  size_t at_ = 0;
  Delim open_[kMaxDepth] = {};
  size_t depth_ = 0;
  bool failed_ = false;
};

// Not constexpr: reaching it while reading a template at compile time stops
// the build, pointing at the template.
void template_does_not_read();

// Appends the pieces' tokens at `span`, the splices at their placeholders:
// as copies, or as pointers (a piece written at its own span, the call
// site, is the template's static token; one at another span a copy in the
// arena).
void write_pieces(const TemplatePiece* pieces, size_t count, TokenStream& out, Span span,
                  std::initializer_list<Splice> splices);
void write_pieces(const TemplatePiece* pieces, size_t count, TokRefs& out, Arena& arena,
                  Span span, std::initializer_list<Splice> splices);
// The same into a fresh stream or list.
TokenStream written_tokens(const TemplatePiece* pieces, size_t count, Span span,
                           std::initializer_list<Splice> splices);
TokRefs written_refs(const TemplatePiece* pieces, size_t count, Arena& arena, Span span,
                     std::initializer_list<Splice> splices);

}  // namespace templates

// The number of pieces `text` reads into: one per word, per placeholder
// and per character of punctuation or delimiter (a lifetime is its
// apostrophe and its word). Counted over the characters alone, as the
// compiler evaluates this for every template; text that does not read is
// refused when its pieces are read.
constexpr size_t template_size(std::string_view text) {
  const char* const chars = text.data();
  const size_t size = text.size();
  size_t count = 0;
  size_t at = 0;
  while (at < size) {
    if (templates::is_space(chars[at])) {
      ++at;
      continue;
    }
    ++count;
    const bool placeholder =
        chars[at] == '#' && at + 1 < size && templates::is_ident_start(chars[at + 1]);
    if (placeholder) ++at;
    if (!templates::is_ident_start(chars[at])) {
      ++at;
      continue;
    }
    while (at < size && templates::is_ident_char(chars[at])) ++at;
  }
  return count;
}

template <size_t N>
struct Template {
  // Appends the template's tokens to `out`: the written ones at `span`,
  // `splices` at their placeholders.
  void write(TokenStream& out, Span span, std::initializer_list<Splice> splices = {}) const {
    templates::write_pieces(pieces, N, out, span, splices);
  }
  void write(TokRefs& out, Arena& arena, Span span,
             std::initializer_list<Splice> splices = {}) const {
    templates::write_pieces(pieces, N, out, arena, span, splices);
  }
  TokenStream tokens(Span span, std::initializer_list<Splice> splices = {}) const {
    return templates::written_tokens(pieces, N, span, splices);
  }
  TokRefs refs(Arena& arena, Span span, std::initializer_list<Splice> splices = {}) const {
    return templates::written_refs(pieces, N, arena, span, splices);
  }

  // A plain array: a std::array would be one more class template to
  // instantiate for every size.
  TemplatePiece pieces[N] = {};
};

// Reads `text` into a template of its `template_size(text)` pieces.
template <size_t N>
constexpr Template<N> read_template(std::string_view text) {
  Template<N> t;  // its pieces fresh, as the scanner fills them
  templates::Scanner scanner(text);
  size_t count = 0;
  while (count < N && scanner.next(t.pieces[count])) ++count;
  TemplatePiece extra;
  if (count != N || scanner.next(extra) || scanner.failed()) templates::template_does_not_read();
  return t;
}

// A parse function for one kind of fragment (a plain function, so that this
// header needs no <functional>).
using FragmentParse = Node* (*)(Parser&);

// Parses `toks` as a whole stream with `parse` under `nesting`; on failure
// returns nullptr and stores the parser's message in `error`. The tree
// points at copies of the tokens in the arena.
Node* parse_fragment(Arena& arena, const TokenStream& toks, FragmentParse parse,
                     const NestingLimits& nesting, Text& error);

}  // namespace quorvel
