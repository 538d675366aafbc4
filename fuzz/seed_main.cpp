// quorvel-fuzz-seeds OUTDIR FILE...: writes the seed corpora of the fuzz
// targets from Rust source files.
//
// Every trait definition and trait impl in the files (at any depth) becomes
// an item seed, without its `#[quorvel]` attribute:
//   OUTDIR/lexer/     the item text, and each whole file of at most 16 KB
//   OUTDIR/pipeline/  a selector byte (0: no arguments; 1: `?Send` for every
//                     third item) followed by the item text; a file that does
//                     not parse (a snippet written with `$[...]` groups) is
//                     one such item as it stands
//   OUTDIR/c_entry/   the item as the shim sends it: argument and item wire
//                     buffers sharing one span table (see fuzz_support.h)
// File names are hashes of the contents, so that reruns and duplicates add
// nothing. Prints the number of seeds written per target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devkit/lexer.h"
#include "devkit/wire_write.h"
#include "fuzz_support.h"
#include "syntax/access.h"
#include "syntax/groups.h"
#include "syntax/parser.h"
#include "tool_support.h"

namespace quorvel::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFileSeed = 16 * 1024;
constexpr size_t kMaxItemSeed = 8 * 1024;

struct Counts {
  size_t lexer = 0;
  size_t pipeline = 0;
  size_t c_entry = 0;
};

std::string hex_hash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

bool write_seed(const fs::path& dir, const std::string& bytes) {
  std::ofstream out(dir / hex_hash(bytes), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool is_quorvel_attr(const Elem& e) {
  if (!e.is_node() || e.node()->kind != NodeKind::Attr || is_inner_attr(*e.node())) return false;
  size_t p = find_node(*e.node(), NodeKind::Path);
  return p != kNone && path_is_ident(*e.node()->elems()[p].node(), "quorvel");
}

bool is_seed_item(const Node& n) {
  return n.kind == NodeKind::ItemTrait || (n.kind == NodeKind::ItemImpl && find_keyword(n, "for") != kNone);
}

// The span of the first (or last) token at or below `elem`, searched with an
// explicit stack; false when there is none.
bool edge_token(const Elem& elem, bool last, Span& out) {
  std::vector<const Elem*> stack{&elem};
  while (!stack.empty()) {
    const Elem* e = stack.back();
    stack.pop_back();
    if (e->is_tok()) {
      out = e->tok().span;
      return true;
    }
    const ConstElemSpan elems = e->node()->elems();
    // Pushed so that the wanted end comes off the stack first.
    if (last) {
      for (const Elem& c : elems) stack.push_back(&c);
    } else {
      for (size_t i = elems.size(); i-- > 0;) stack.push_back(&elems[i]);
    }
  }
  return false;
}

// The first and last token spans of item `n`, leaving out its leading
// `#[quorvel]` attributes.
bool token_range(const Node& n, Span& first, Span& last) {
  size_t from = 0;
  while (from < n.size() && is_quorvel_attr(n.elems()[from])) ++from;
  if (from == n.size()) return false;
  for (size_t i = from; i < n.size(); ++i) {
    if (edge_token(n.elems()[i], false, first)) break;
  }
  for (size_t i = n.size(); i-- > from;) {
    if (edge_token(n.elems()[i], true, last)) return true;
  }
  return false;
}

// The buffer of `lexed` with its trees numbered from `next` on, as the shim
// numbers them; `next` moves past them.
std::vector<uint8_t> wire_of(const Lexed& lexed, uint32_t& next) {
  TokenStream toks = lexed.tokens;
  next = wire::number_trees(toks, next);
  return wire::encode(toks);
}

void write_item(const fs::path& out, const std::string& text, size_t index, Counts& counts) {
  if (text.size() > kMaxItemSeed) return;
  if (write_seed(out / "lexer", text)) ++counts.lexer;
  if (write_seed(out / "pipeline", std::string(1, '\0') + text)) ++counts.pipeline;
  if (index % 3 == 0 && write_seed(out / "pipeline", std::string(1, '\1') + text)) {
    ++counts.pipeline;
  }
  Lexed args;
  Lexed item;
  LexError err;
  const std::string args_text = index % 3 == 0 ? "?Send" : "";
  if (!lex(args_text, args, err) || !lex(text, item, err)) return;
  // The shim's order: the arguments' spans first, then the item's.
  uint32_t span_count = 0;
  const std::vector<uint8_t> args_wire = wire_of(args, span_count);
  const std::vector<uint8_t> item_wire = wire_of(item, span_count);
  std::vector<uint8_t> bytes = entry_input(args_wire, item_wire, span_count);
  if (write_seed(out / "c_entry", std::string(bytes.begin(), bytes.end()))) ++counts.c_entry;
}

void seed_file(const fs::path& out, const std::string& path, Counts& counts) {
  auto file = tools::load_file(path);
  if (file->text.size() <= kMaxFileSeed && !file->text.empty() && write_seed(out / "lexer", file->text)) {
    ++counts.lexer;
  }
  if (!file->root) {
    // A snippet in the pipeline's `$[...]` notation for invisible groups
    // does not parse as a file; it is one item as it stands.
    if (file->text.size() <= kMaxItemSeed && write_seed(out / "pipeline", '\0' + file->text)) {
      ++counts.pipeline;
    }
    return;
  }
  std::vector<const Node*> stack{file->root};
  size_t index = 0;
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const Elem& e : n->elems()) {
      if (e.is_node()) stack.push_back(e.node());
    }
    if (!is_seed_item(*n)) continue;
    Span first = 0;
    Span last = 0;
    if (!token_range(*n, first, last)) continue;
    const ByteRange a = file->lexed.spans[span::index_of(first)];
    const ByteRange b = file->lexed.spans[span::index_of(last)];
    if (a.begin >= b.end) continue;
    write_item(out, file->text.substr(a.begin, b.end - a.begin), index++, counts);
  }
}

}  // namespace
}  // namespace quorvel::fuzz

int main(int argc, char** argv) {
  using namespace quorvel::fuzz;
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorvel-fuzz-seeds OUTDIR FILE...\n");
    return 2;
  }
  const fs::path out = argv[1];
  for (const char* sub : {"lexer", "pipeline", "c_entry"}) fs::create_directories(out / sub);
  Counts counts;
  for (int i = 2; i < argc; ++i) seed_file(out, argv[i], counts);
  std::printf("seeds: lexer %zu, pipeline %zu, c_entry %zu\n", counts.lexer, counts.pipeline,
              counts.c_entry);
  return 0;
}
