// Helpers for the expression and statement grammar tests: a compact tree
// dump, and token streams with invisible groups such as a declarative macro
// forwards.
#pragma once

#include <string>
#include <string_view>

#include "test_support.h"

namespace quorvel::testing {

// Replaces every `prefix NAME suffix` in `text` by NAME, where NAME holds no
// space or parenthesis.
inline std::string shorten(const std::string& text, std::string_view prefix,
                           std::string_view suffix) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t at = text.find(prefix, i);
    if (at == std::string::npos) break;
    size_t name = at + prefix.size();
    size_t end = text.find_first_of(" ()", name);
    if (end == std::string::npos || end == name || text.compare(end, suffix.size(), suffix) != 0) {
      out.append(text, i, name - i);
      i = name;
      continue;
    }
    out.append(text, i, at - i);
    out.append(text, name, end - name);
    i = end + suffix.size();
  }
  out.append(text, i, std::string::npos);
  return out;
}

// The dump with plain one-identifier paths and simple literals shortened:
// `(ExprPath (Path (PathSegment a)))` is `a`, `(TypePath (Path (PathSegment
// u8)))` is `u8` and `(ExprLit 1)` is `1`.
inline std::string compact(const std::string& dump) {
  std::string out = shorten(dump, "(ExprPath (Path (PathSegment ", ")))");
  out = shorten(out, "(TypePath (Path (PathSegment ", ")))");
  return shorten(out, "(ExprLit ", ")");
}

// The compact dump of `text` parsed by `parse`, or "error: ..."; a parse that
// succeeds must also print back exactly its tokens.
inline std::string compact_dump(std::string_view text, const std::function<Node*(Parser&)>& parse) {
  auto p = parse_text(text, parse);
  if (!p->ok()) return "error: " + p->error;
  if (!round_trips(*p)) return "not lossless: " + p->dump();
  return compact(p->dump());
}

inline std::string expr_dump(std::string_view text) {
  return compact_dump(text, [](Parser& p) { return p.parse_expr(); });
}

inline std::string stmts_dump(std::string_view text) {
  return compact_dump(text, [](Parser& p) { return p.parse_stmt_list(); });
}

// A token stream in which every bracket group written right after a `$`
// becomes an invisible group (the `$` dropped): `$[a + b].f()` is the
// forwarded expression `a + b` followed by `.f()`.
struct GroupedTokens {
  std::string source;
  Lexed lexed;
  TokenStream tokens;
  bool ok = false;
};

inline std::unique_ptr<GroupedTokens> with_invisible_groups(std::string_view text) {
  auto out = std::make_unique<GroupedTokens>();
  out->source = std::string(text);
  LexError err;
  if (!lex(out->source, out->lexed, err)) return out;
  out->tokens = quorvel::with_invisible_groups(out->lexed.tokens);
  out->ok = true;
  return out;
}

// The compact dump of a token stream with invisible groups, or "error: ...";
// checks that printing gives the stream back and that the tree fits the
// grammar of its kinds.
inline std::string grouped_dump(std::string_view text, const std::function<Node*(Parser&)>& parse) {
  auto g = with_invisible_groups(text);
  if (!g->ok) return "error: lex";
  Arena arena;
  Parser parser(arena, g->tokens);
  Node* node = parser.parse_all([&] { return parse(parser); });
  if (!node) return "error: " + to_string(parser.error().message);
  const std::string misfit = check_shape(*node);
  if (!misfit.empty()) ADD_FAILURE() << "the tree of `" << text << "` is malformed: " << misfit;
  TokenStream printed = print(*node);
  if (printed.size() != g->tokens.size()) return "not lossless: " + dump(*node);
  for (size_t i = 0; i < printed.size(); ++i) {
    if (!same_token(printed[i], g->tokens[i], true)) return "not lossless: " + dump(*node);
  }
  return compact(dump(*node));
}

}  // namespace quorvel::testing
