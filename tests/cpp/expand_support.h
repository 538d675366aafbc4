// Running the whole attribute over Rust text, for the expansion suites. The
// parsed and the rewritten item are held to the grammar of their kinds
// (check_shape): a misfit is an internal failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "devkit/lexer.h"
#include "devkit/shape.h"
#include "devkit/token_text.h"
#include "ffi/entry.h"
#include "syntax/token.h"

namespace quorvel::testing {

struct Expanded {
  std::string args_source;
  std::string item_source;
  Lexed args;
  Lexed item;
  Arena arena;
  AttributeOutput out;

  // The token at `index` of the item's lexed stream whose text is `text`,
  // counting occurrences from 0.
  Span item_span(std::string_view text, int occurrence = 0) const {
    for (const Tok& t : item.tokens) {
      bool match = (t.kind == TokKind::Ident || t.kind == TokKind::Literal) ? t.text() == text
                   : t.kind == TokKind::Punct ? text.size() == 1 && t.ch == text[0]
                   : t.kind == TokKind::Open  ? text == "(" || text == "{" || text == "["
                                              : false;
      if (match && occurrence-- == 0) return t.span;
    }
    return span::call_site();
  }
};

// Lexes both sources (the argument text without parentheses) and runs the
// attribute. Argument spans are offset so they do not collide with the
// item's in the span table.
inline std::unique_ptr<Expanded> run_attribute(std::string_view args, std::string_view item) {
  auto e = std::make_unique<Expanded>();
  e->args_source = std::string(args);
  e->item_source = std::string(item);
  LexError err;
  if (!lex(e->args_source, e->args, err) || !lex(e->item_source, e->item, err)) {
    e->out.ok = false;
    e->out.message = Text("lex error: " + format_lex_error(err));
    return e;
  }
  uint32_t base = static_cast<uint32_t>(e->item.spans.size());
  for (Tok& t : e->args.tokens) t.span = span::input(span::index_of(t.span) + base);
  e->out = expand_attribute(e->arena, e->args.tokens, e->item.tokens,
                            ExpandOptions{true, check_shape_text});
  return e;
}

// The tokens one space apart, spacing flags ignored: expectations are
// written as ordinary Rust and compared token by token.
inline std::string spaced(const TokenStream& toks) {
  std::string out;
  for (const Tok& t : toks) {
    Tok loose = t;
    loose.joint = false;
    if (!out.empty()) out += ' ';
    out += to_text(TokenStream{loose});
  }
  return out;
}

// The expected Rust text, lexed and spaced the same way.
inline std::string spaced(std::string_view rust) {
  std::string source(rust);
  Lexed lexed;
  LexError err;
  if (!lex(source, lexed, err)) return "lex error: " + format_lex_error(err);
  return spaced(lexed.tokens);
}

// The attribute's output, spaced; an internal failure shows its message.
inline std::string expand_spaced(std::string_view args, std::string_view item) {
  auto e = run_attribute(args, item);
  if (!e->out.ok) return "internal failure: " + to_string(e->out.message);
  return spaced(e->out.tokens);
}

}  // namespace quorvel::testing
