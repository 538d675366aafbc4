// Pieces shared by the command-line tools: reading files, lexing and
// parsing a whole file, and replacing an item by its expansion.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "entry.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace quorvel::tools {

inline bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// A parsed source file and everything its tree points into.
struct SourceFile {
  std::string text;
  Lexed lexed;
  Arena arena;
  Node* root = nullptr;
  std::string error;  // why `root` is missing
};

inline std::unique_ptr<SourceFile> load_file(const std::string& path) {
  auto f = std::make_unique<SourceFile>();
  if (!read_file(path, f->text)) {
    f->error = "cannot read";
    return f;
  }
  LexError lex_error;
  if (!lex(f->text, f->lexed, lex_error)) {
    f->error = format_lex_error(lex_error);
    return f;
  }
  Parser parser(f->arena, f->lexed.tokens);
  f->root = parser.parse_all([&] { return parser.parse_file(); });
  if (!f->root) f->error = parser.error().message;
  return f;
}

// Replaces the item in `slot` by its expansion under `args`: a Verbatim
// node holding the output tokens. Returns false on an internal failure.
inline bool replace_with_expansion(Arena& arena, Elem& slot, const TokenStream& args,
                                   std::string& failure) {
  TokenStream toks;
  print(*slot.node, toks);
  AttributeOutput out = expand_attribute(arena, args, toks, ExpandOptions{true});
  if (!out.ok) {
    failure = out.message;
    return false;
  }
  Node* replaced = arena.make(NodeKind::Verbatim);
  for (const Tok& t : out.tokens) replaced->push(t);
  slot.node = replaced;
  return true;
}

}  // namespace quorvel::tools
