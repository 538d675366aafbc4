// Pieces shared by the command-line tools: reading files, lexing and
// parsing a whole file, and replacing an item by its expansion. The tools
// parse under the macro's nesting limits (kItemNesting), so that a file
// parses exactly as far as its items would for the macro, and hold the
// trees they expand to the grammar (check_shape).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "entry.h"
#include "parse.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/shape.h"

namespace quorvel::tools {

// Reads all of `path` ("-": standard input) into `out`. On failure `error`
// says why in the system's words ("No such file or directory", "Is a
// directory", ...): a directory opens on some systems and fails only when
// read, so every read is checked.
inline bool read_input(const std::string& path, std::string& out, std::string& error) {
  const bool is_stdin = path == "-";
  std::FILE* f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  out.clear();
  // The size of a regular file, so that a large file is read without
  // regrowing (a directory has none, and fails below when read).
  std::error_code ec;
  const uintmax_t size = is_stdin ? 0 : std::filesystem::file_size(path, ec);
  if (!ec && size < out.max_size()) out.reserve(static_cast<size_t>(size));
  char buf[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  if (failed) error = std::strerror(errno);
  if (!is_stdin) std::fclose(f);
  return !failed;
}

inline bool read_file(const std::string& path, std::string& out) {
  std::string error;
  return read_input(path, out, error);
}

// A line of a file list: a path, or an edition and a path ("2018 src/lib.rs").
// Returns the path; `edition` is set when the line names one.
inline std::string split_edition(const std::string& line, int& edition) {
  const bool has_edition = line.size() > 5 && line[4] == ' ' &&
                           std::all_of(line.begin(), line.begin() + 4,
                                       [](char c) { return c >= '0' && c <= '9'; });
  if (!has_edition) return line;
  edition = std::stoi(line.substr(0, 4));
  return line.substr(5);
}

// A parsed source file and everything its tree points into.
struct SourceFile {
  std::string text;
  Lexed lexed;
  Arena arena;
  Node* root = nullptr;
  std::string error;  // why `root` is missing
};

inline std::unique_ptr<SourceFile> load_file(const std::string& path,
                                             const LexOptions& options = LexOptions{}) {
  auto f = std::make_unique<SourceFile>();
  std::string error;
  if (!read_input(path, f->text, error)) {
    f->error = "cannot read: " + error;
    return f;
  }
  LexError lex_error;
  if (!lex(f->text, f->lexed, lex_error, options)) {
    f->error = format_lex_error(lex_error);
    return f;
  }
  Parser parser(f->arena, f->lexed.tokens, kItemNesting);
  f->root = parser.parse_all([&] { return parser.parse_file(); });
  if (!f->root) f->error = parser.error().message;
  return f;
}

// Replaces the item in `slot` by its expansion under `args`: a Verbatim
// node holding the output tokens. Returns false on an internal failure.
// A Verbatim node holding copies of `toks`.
inline Node* verbatim_of(Arena& arena, const TokenStream& toks) {
  Node* n = arena.make(NodeKind::Verbatim);
  const Tok* copies = arena.tokens(toks.data(), toks.size());
  arena.reserve(*n, toks.size());
  for (size_t i = 0; i < toks.size(); ++i) arena.push(*n, copies + i);
  return n;
}

inline bool replace_with_expansion(Arena& arena, Elem& slot, const TokenStream& args,
                                   std::string& failure) {
  TokenStream toks;
  print(*slot.node(), toks);
  AttributeOutput out = expand_attribute(arena, args, toks, ExpandOptions{true, check_shape});
  if (!out.ok) {
    failure = out.message;
    return false;
  }
  slot = Elem::of(verbatim_of(arena, out.tokens));
  return true;
}

}  // namespace quorvel::tools
