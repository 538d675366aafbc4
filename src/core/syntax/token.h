// Token model of the core: the compiler's token trees, flattened.
//
// A token stream is a flat vector of `Tok`. A group is written as an `Open`
// token, its contents, and a matching `Close` token; both carry the group's
// delimiter and the group's span. Flat streams make a cursor position a plain
// index, so look-ahead and forking are copies of an integer.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "syntax/list.h"
#include "syntax/text.h"

namespace quorvel {

// A span is a 32-bit handle. The top two bits tell what it refers to; the low
// 30 bits index the span table of the call (one entry per input token, a group
// contributing its whole span). In the tests and tools the table entries are
// byte ranges of the lexed source text.
using Span = uint32_t;

namespace span {

enum class Tag : uint32_t {
  Input = 0,         // the span of input token `index`
  CallSite = 1,      // the attribute invocation
  MixedSite = 2,     // call-site location, mixed-site name resolution
  InputAtMixed = 3,  // input span `index` re-resolved at the mixed site
};

constexpr uint32_t kTagShift = 30;
constexpr uint32_t kIndexMask = (1u << kTagShift) - 1;
constexpr uint32_t kMaxIndex = kIndexMask;

constexpr Span make(Tag tag, uint32_t index) {
  return (static_cast<uint32_t>(tag) << kTagShift) | (index & kIndexMask);
}
constexpr Tag tag_of(Span s) { return static_cast<Tag>(s >> kTagShift); }
constexpr uint32_t index_of(Span s) { return s & kIndexMask; }

constexpr Span input(uint32_t index) { return make(Tag::Input, index); }
constexpr Span call_site() { return make(Tag::CallSite, 0); }
constexpr Span mixed_site() { return make(Tag::MixedSite, 0); }

// `span.resolved_at(Span::mixed_site())`: keeps the location, takes mixed-site
// name resolution.
constexpr Span resolved_at_mixed(Span s) {
  switch (tag_of(s)) {
    case Tag::Input:
      return make(Tag::InputAtMixed, index_of(s));
    case Tag::CallSite:
      return mixed_site();
    default:
      return s;
  }
}

// The host's stable interface cannot join two spans; a joined span is the
// first one.
constexpr Span join(Span first, Span /*last*/) { return first; }

}  // namespace span

enum class TokKind : uint8_t { Ident, Punct, Literal, Open, Close };

enum class Delim : uint8_t { Paren, Brace, Bracket, None };

struct Tok {
 private:
  // The text as a pointer and a 32-bit length rather than a string_view,
  // ahead of the small fields, so that a token takes 24 bytes, not 32.
  const char* text_data_ = nullptr;
  uint32_t text_size_ = 0;

 public:
  Span span = span::call_site();
  TokKind kind = TokKind::Punct;
  char ch = 0;          // Punct: the character
  bool joint = false;   // Punct: joined to the next punctuation
  bool raw = false;     // Ident: written `r#name` (text holds `name`)
  Delim delim = Delim::Paren;  // Open / Close

  // Ident name (without `r#`), Literal text as written: a view into the
  // input or the arena, never owned. Texts are shorter than 4 GiB (the wire
  // format's lengths are 32-bit).
  constexpr std::string_view text() const { return std::string_view(text_data_, text_size_); }
  constexpr void set_text(std::string_view text) {
    text_data_ = text.data();
    text_size_ = static_cast<uint32_t>(text.size());
  }

  static constexpr Tok ident(std::string_view text, Span s, bool raw = false) {
    Tok t;
    t.kind = TokKind::Ident;
    t.set_text(text);
    t.span = s;
    t.raw = raw;
    return t;
  }
  static constexpr Tok punct(char c, bool joint, Span s) {
    Tok t;
    t.kind = TokKind::Punct;
    t.ch = c;
    t.joint = joint;
    t.span = s;
    return t;
  }
  static constexpr Tok literal(std::string_view text, Span s) {
    Tok t;
    t.kind = TokKind::Literal;
    t.set_text(text);
    t.span = s;
    return t;
  }
  static constexpr Tok open(Delim d, Span s) {
    Tok t;
    t.kind = TokKind::Open;
    t.delim = d;
    t.span = s;
    return t;
  }
  static constexpr Tok close(Delim d, Span s) {
    Tok t;
    t.kind = TokKind::Close;
    t.delim = d;
    t.span = s;
    return t;
  }

  bool is_ident() const { return kind == TokKind::Ident; }
  // Compares lengths before bytes, without the layers of string_view's
  // comparison, which an unoptimised or -Og build calls one by one: this
  // check runs for nearly every token the parser looks at.
  bool is_ident(std::string_view word) const {
    return kind == TokKind::Ident && !raw && text_size_ == word.size() &&
           std::memcmp(text_data_, word.data(), word.size()) == 0;
  }
  // A non-raw identifier spelled as one of `words`: one call tests a set
  // of words, where a chain of is_ident calls puts a compare and a branch
  // at the call site for each.
  bool is_ident_in(std::initializer_list<std::string_view> words) const;
  bool is_punct(char c) const { return kind == TokKind::Punct && ch == c; }
  bool is_open(Delim d) const { return kind == TokKind::Open && delim == d; }
  bool is_close() const { return kind == TokKind::Close; }
};

// Tokens are copied by value through every stage; this is their budget
// (the text is a view into the input or the arena, never owned).
static_assert(sizeof(Tok) <= 3 * sizeof(void*), "Tok grew");

using TokenStream = List<Tok>;

// The opening and closing characters of a delimiter (0 for an invisible
// group).
char open_char(Delim d);
char close_char(Delim d);

// Whether two tokens are the same token (kind, text, spacing, delimiter, raw
// flag); spans are compared only when `with_spans` is set.
bool same_token(const Tok& a, const Tok& b, bool with_spans);

// Appends the Rust-like text of a flat stream to `out`, one space between
// tokens except after a joint punctuation. For messages, tests and tools.
void append_text(const TokenStream& toks, Text& out);

// Appends `t` to `out` as the stream's text has it: `glue` says whether it
// follows without a space (true for the first token) and is set for the
// token after it. Lets a caller write a long stream in pieces.
void append_text(const Tok& t, bool& glue, Text& out);

// For each Open token, the index of its matching Close (and the reverse);
// other entries hold their own index. Returns false when the stream is not
// balanced or a Close does not match the delimiter of its Open.
bool match_groups(const TokenStream& toks, List<uint32_t>& match);
bool match_groups(const Tok* toks, size_t count, List<uint32_t>& match);

}  // namespace quorvel
