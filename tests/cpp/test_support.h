// Helpers shared by the C++ test suites: lex Rust text and run one parse
// function over it as a whole stream. Every tree a parse gives is held to
// the grammar of its kinds (check_shape); a misfit fails the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devkit/dump.h"
#include "devkit/lexer.h"
#include "devkit/shape.h"
#include "devkit/token_text.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace quorvel::testing {

// Everything a parse result points into, kept alive together.
struct Parsed {
  std::string source;
  Lexed lexed;
  Arena arena;
  Node* node = nullptr;
  std::string error;  // lex or parse error message, empty on success

  bool ok() const { return node != nullptr; }
  std::string dump() const { return node ? quorvel::dump(*node) : "error: " + error; }
  std::string text() const { return node ? to_text(print(*node)) : "error: " + error; }
};

inline std::unique_ptr<Parsed> parse_text(std::string_view text,
                                          const std::function<Node*(Parser&)>& parse) {
  auto out = std::make_unique<Parsed>();
  out->source = std::string(text);
  LexError lex_error;
  if (!lex(out->source, out->lexed, lex_error)) {
    out->error = format_lex_error(lex_error);
    return out;
  }
  Parser parser(out->arena, out->lexed.tokens);
  out->node = parser.parse_all([&] { return parse(parser); });
  if (!out->node) out->error = to_string(parser.error().message);
  if (out->node) {
    const std::string misfit = check_shape(*out->node);
    if (!misfit.empty()) ADD_FAILURE() << "the tree of `" << text << "` is malformed: " << misfit;
  }
  return out;
}

inline std::unique_ptr<Parsed> parse_type_text(std::string_view text) {
  return parse_text(text, [](Parser& p) { return p.parse_type(); });
}
inline std::unique_ptr<Parsed> parse_expr_text(std::string_view text) {
  return parse_text(text, [](Parser& p) { return p.parse_expr(); });
}
inline std::unique_ptr<Parsed> parse_pat_text(std::string_view text) {
  return parse_text(text, [](Parser& p) { return p.parse_pat(); });
}
inline std::unique_ptr<Parsed> parse_stmts_text(std::string_view text) {
  return parse_text(text, [](Parser& p) { return p.parse_stmt_list(); });
}
inline std::unique_ptr<Parsed> parse_file_text(std::string_view text) {
  return parse_text(text, [](Parser& p) { return p.parse_file(); });
}

// True when printing the tree gives exactly the lexed tokens back.
inline bool round_trips(const Parsed& p) {
  if (!p.node) return false;
  TokenStream printed = print(*p.node);
  if (printed.size() != p.lexed.tokens.size()) return false;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (!same_token(printed[i], p.lexed.tokens[i], true)) return false;
  }
  return true;
}

}  // namespace quorvel::testing
