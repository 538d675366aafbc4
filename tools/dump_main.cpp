// quorvel-dump [--expr|--type|--pat|--stmts|--file] (TEXT | -f FILE)
//
// Lexes the input, parses it with the chosen grammar entry (a whole file by
// default) and prints the tree's S-expression dump. On a lex or parse error
// prints the message with its line:column and exits with status 1.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "devkit/dump.h"
#include "devkit/lexer.h"
#include "front/nesting.h"
#include "syntax/parser.h"
#include "tool_support.h"

namespace quorvel {
namespace {

enum class Entry { Expr, Type, Pat, Stmts, File };

struct Options {
  Entry entry = Entry::File;
  std::string text;
  std::string file;  // read the input from here when set
};

void usage() {
  std::fprintf(stderr,
               "usage: quorvel-dump [--expr|--type|--pat|--stmts|--file] (TEXT | -f FILE)\n");
}

bool parse_entry_flag(const std::string& arg, Entry& entry) {
  if (arg == "--expr") {
    entry = Entry::Expr;
  } else if (arg == "--type") {
    entry = Entry::Type;
  } else if (arg == "--pat") {
    entry = Entry::Pat;
  } else if (arg == "--stmts") {
    entry = Entry::Stmts;
  } else if (arg == "--file") {
    entry = Entry::File;
  } else {
    return false;
  }
  return true;
}

bool parse_options(int argc, char** argv, Options& out) {
  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (parse_entry_flag(arg, out.entry)) continue;
    if (have_input) return false;
    if (arg == "-f") {
      if (i + 1 >= argc) return false;
      out.file = argv[++i];
    } else {
      out.text = arg;
    }
    have_input = true;
  }
  return have_input;
}

Node* run_entry(Parser& p, Entry entry) {
  switch (entry) {
    case Entry::Expr:
      return p.parse_all([&] { return p.parse_expr(); });
    case Entry::Type:
      return p.parse_all([&] { return p.parse_type(); });
    case Entry::Pat:
      return p.parse_all([&] { return p.parse_pat(); });
    case Entry::Stmts:
      return p.parse_all([&] { return p.parse_stmt_list(); });
    case Entry::File:
      return p.parse_all([&] { return p.parse_file(); });
  }
  return nullptr;
}

// "line:column" of a parse error's span: its byte offset for an input span,
// the end of the input for the call site.
std::string error_location(const std::string& source, const Lexed& lexed, Span at) {
  size_t offset = source.size();
  if (span::tag_of(at) == span::Tag::Input && span::index_of(at) < lexed.spans.size()) {
    offset = lexed.spans[span::index_of(at)].begin;
  }
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < offset && i < source.size(); ++i) {
    if (source[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

int run(const Options& options) {
  std::string source = options.text;
  if (!options.file.empty() && !tools::read_file(options.file, source)) {
    std::fprintf(stderr, "error: cannot read %s\n", options.file.c_str());
    return 1;
  }
  Lexed lexed;
  LexError lex_error;
  if (!lex(source, lexed, lex_error)) {
    std::fprintf(stderr, "error: %s\n", format_lex_error(lex_error).c_str());
    return 1;
  }
  Arena arena;
  Parser parser(arena, lexed.tokens, kItemNesting);
  Node* node = run_entry(parser, options.entry);
  if (!node) {
    const ParseError& e = parser.error();
    std::fprintf(stderr, "error: %s: %s\n", error_location(source, lexed, e.span).c_str(),
                 to_string(e.message).c_str());
    return 1;
  }
  std::cout << dump(*node) << "\n";
  return 0;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  quorvel::Options options;
  if (!quorvel::parse_options(argc, argv, options)) {
    quorvel::usage();
    return 2;
  }
  return quorvel::run(options);
}
