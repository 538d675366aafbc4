// quorvel-expand [--plain] FILE: prints FILE with every item annotated
// `#[quorvel]` or `#[quorvel(...)]` (in any module) replaced by its
// expansion. The output is formatted by rustfmt when it is on PATH (and
// --plain is not given), printed as plain tokens otherwise.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "entry.h"
#include "tool_support.h"
#include "syntax/access.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace quorvel {
namespace {

// The attribute's argument tokens when `attr` is `#[quorvel]` or
// `#[quorvel(...)]`.
bool quorvel_args(const Node& attr, TokenStream& args) {
  if (is_inner_attr(attr)) return false;
  size_t p = find_node(attr, NodeKind::Path);
  if (p == kNone || !path_is_ident(*attr.elems[p].node, "quorvel")) return false;
  args.clear();
  size_t i = p + 1;
  if (i < attr.elems.size() && attr.elems[i].is_tok() && attr.elems[i].tok.is_open(Delim::Paren)) {
    int depth = 0;
    for (size_t k = i; k < attr.elems.size(); ++k) {
      const Tok& t = attr.elems[k].tok;
      if (t.kind == TokKind::Open) ++depth;
      if (t.kind == TokKind::Close) --depth;
      if (k != i && depth == 0) break;
      if (k != i) args.push_back(t);
    }
  }
  return true;
}

// Expands the annotated items among `n`'s children, descending into modules.
bool expand_items(Arena& arena, Node& n, std::string& failure) {
  for (Elem& e : n.elems) {
    if (!e.is_node() || !is_item_kind(e.node->kind)) continue;
    Node& item = *e.node;
    if (item.kind == NodeKind::ItemMod && !expand_items(arena, item, failure)) return false;
    for (size_t a = 0; a < attrs_end(item); ++a) {
      TokenStream args;
      if (!quorvel_args(*item.elems[a].node, args)) continue;
      erase_elem(item, a);
      if (!tools::replace_with_expansion(arena, e, args, failure)) return false;
      break;
    }
  }
  return true;
}

// rustfmt's rendering of `text`, or `text` itself when rustfmt is missing or
// refuses it.
std::string formatted(const std::string& text) {
  if (std::system("rustfmt --version >/dev/null 2>&1") != 0) return text;
  char path[] = "/tmp/quorvel-expand-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return text;
  FILE* f = fdopen(fd, "w");
  if (!f) return text;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  std::string command = std::string("rustfmt --edition 2021 ") + path + " >/dev/null 2>&1";
  std::string result = text;
  if (std::system(command.c_str()) == 0) {
    if (!tools::read_file(path, result)) result = text;
  }
  std::remove(path);
  return result;
}

int run(const char* path, bool plain) {
  auto source = tools::load_file(path);
  if (!source->root) {
    std::cerr << path << ": " << source->error << "\n";
    return 1;
  }
  Node* file = source->root;
  Arena& arena = source->arena;
  std::string failure;
  if (!expand_items(arena, *file, failure)) {
    std::cerr << path << ": internal failure: " << failure << "\n";
    return 1;
  }
  std::string text = to_text(print(*file)) + "\n";
  std::cout << (plain ? text : formatted(text));
  return 0;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  bool plain = argc == 3 && std::string(argv[1]) == "--plain";
  if (argc != 2 && !plain) {
    std::cerr << "usage: quorvel-expand [--plain] FILE\n";
    return 2;
  }
  return quorvel::run(argv[argc - 1], plain);
}
