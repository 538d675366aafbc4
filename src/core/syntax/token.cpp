/*
 * Compares tokens, writes them back as text and pairs group delimiters in a flat stream. The
 * stream writer passes each token through the single-token writer, which carries one flag from
 * token to token to decide where spaces go. Pairing makes one pass with a stack of open positions.
 */
#include "syntax/token.h"

namespace quorvel {

// A raw identifier matches no word, so `r#fn` is not taken for the keyword `fn`.
bool Tok::is_ident_in(std::initializer_list<std::string_view> words) const {
  if (kind != TokKind::Ident || raw) return false;
  for (std::string_view word : words) {
    if (text_size_ == word.size() && std::memcmp(text_data_, word.data(), word.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool same_token(const Tok& a, const Tok& b, bool with_spans) {
  if (a.kind != b.kind) return false;
  if (with_spans && a.span != b.span) return false;
  switch (a.kind) {
    case TokKind::Ident:
      return a.raw == b.raw && a.text() == b.text();
    case TokKind::Punct:
      return a.ch == b.ch && a.joint == b.joint;
    case TokKind::Literal:
      return a.text() == b.text();
    case TokKind::Open:
    // The kinds are already known to be equal, so sharing this case cannot equate an Open with a
    // Close.
    case TokKind::Close:
      return a.delim == b.delim;
  }
  return false;
}

char open_char(Delim d) {
  switch (d) {
    case Delim::Paren:
      return '(';
    case Delim::Brace:
      return '{';
    case Delim::Bracket:
      return '[';
    case Delim::None:
      return 0;
  }
  return 0;
}

char close_char(Delim d) {
  switch (d) {
    case Delim::Paren:
      return ')';
    case Delim::Brace:
      return '}';
    case Delim::Bracket:
      return ']';
    case Delim::None:
      return 0;
  }
  return 0;
}

void append_text(const Tok& t, bool& glue, Text& out) {
  // With `a`, a joint `:`, a plain `:` and `b`, only the second colon and the first token go
  // without a space: `a :: b`.
  if (!glue) out += ' ';
  glue = false;
  switch (t.kind) {
    case TokKind::Ident:
      if (t.raw) out += "r#";
      out += t.text();
      break;
    case TokKind::Punct:
      out += t.ch;
      glue = t.joint;
      break;
    case TokKind::Literal:
      out += t.text();
      break;
    case TokKind::Open:
      // open_char gives 0 here, which would put a NUL byte into the text, so a visible UTF-8 mark
      // stands in.
      if (t.delim == Delim::None) {
        out += "\xC2\xAB";  // «
      } else {
        out += open_char(t.delim);
      }
      break;
    case TokKind::Close:
      if (t.delim == Delim::None) {
        out += "\xC2\xBB";  // »
      } else {
        out += close_char(t.delim);
      }
      break;
  }
}

void append_text(const TokenStream& toks, Text& out) {
  bool glue = true;  // no space before the first token
  for (const Tok& t : toks) append_text(t, glue, out);
}

bool match_groups(const TokenStream& toks, List<uint32_t>& match) {
  return match_groups(toks.data(), toks.size(), match);
}

bool match_groups(const Tok* toks, size_t count, List<uint32_t>& match) {
  match.resize(count);
  List<uint32_t> stack;
  for (uint32_t i = 0; i < count; ++i) {
    // For `( a )` the entries end as 2, 1, 0. After a false result they may be only partly filled.
    match[i] = i;
    if (toks[i].kind == TokKind::Open) {
      stack.push_back(i);
    } else if (toks[i].kind == TokKind::Close) {
      if (stack.empty()) return false;
      uint32_t open = stack.back();
      stack.pop_back();
      // In `( [ ) ]` the Close at 2 meets the `[` at 1 and fails here.
      if (toks[open].delim != toks[i].delim) return false;
      match[open] = i;
      match[i] = open;
    }
  }
  // Anything left on the stack is an Open that was never closed.
  return stack.empty();
}

}  // namespace quorvel
