// quorvel-corpus-expand OUTDIR LIST [--forward]: puts real code through
// the whole rewriting. In every file, every trait definition and trait impl
// (at any depth) has each method that is neither `const` nor `async` made
// `async` and is expanded as if annotated `#[quorvel]` (with --forward,
// `#[quorvel(forward)]`). LIST names one source file
// per line, optionally after its edition ("2018 PATH"); the expanded file is
// written to OUTDIR/<n>.rs (with OUTDIR/index.txt mapping n to the source
// path), for the compiler's parser to check afterwards. A file that cannot
// be read, lexed or parsed, and an expansion that fails, are failures: the
// exit status is 1 when there is any.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "devkit/token_text.h"
#include "front/nesting.h"
#include "syntax/views_item.h"
#include "tool_support.h"

namespace quorvel {
namespace {

struct Counts {
  size_t files = 0;
  size_t parsed = 0;
  size_t items = 0;
  size_t methods = 0;
  size_t failures = 0;
};

bool is_rewritable_item(Node& n) {
  const ItemImpl impl = view_of<ItemImpl>(&n);
  return n.kind == NodeKind::ItemTrait || (impl && impl.has_trait());
}

// `fn` becomes `async fn` for the methods that may be async.
size_t make_methods_async(Arena& arena, Node& item) {
  size_t made = 0;
  for (Node& member : children(item)) {
    const ItemFn method = view_of<ItemFn>(&member);
    const Signature sig = method ? method.sig() : Signature();
    if (!sig || own_keyword(*sig.node(), "const") || own_keyword(*sig.node(), "async")) continue;
    const Tok* fn = sig.fn_token();
    if (!fn) continue;
    insert_elem(arena, *sig.node(), 0, Elem::of(arena.token(Tok::ident("async", fn->span))));
    ++made;
  }
  return made;
}

// Expands the rewritable items below `n`, innermost first.
void expand_all(Arena& arena, Node& n, Counts& counts, const std::string& path,
                const TokenStream& args) {
  for (Elem& e : n.elems()) {
    if (!e.is_node()) continue;
    expand_all(arena, *e.node(), counts, path, args);
    if (!is_rewritable_item(*e.node())) continue;
    counts.methods += make_methods_async(arena, *e.node());
    ++counts.items;
    std::string failure;
    TokenStream toks;
    print(*e.node(), toks);
    AttributeOutput out =
        expand_attribute(arena, args, toks, ExpandOptions{true, check_shape_text});
    bool is_error = out.ok && out.tokens.size() > 5 && out.tokens[5].is_ident("compile_error");
    if (!out.ok || is_error) {
      ++counts.failures;
      std::cout << path << ": " << (out.ok ? to_text(out.tokens) : to_string(out.message)) << "\n";
      continue;
    }
    e = Elem::of(tools::verbatim_of(arena, out.tokens));
  }
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  using namespace quorvel;
  const bool forward = argc == 4 && std::string(argv[3]) == "--forward";
  if (argc != 3 && !forward) {
    std::cerr << "usage: quorvel-corpus-expand OUTDIR LIST [--forward]\n";
    return 2;
  }
  TokenStream args;
  if (forward) args.push_back(Tok::ident("forward", span::call_site()));
  std::string outdir = argv[1];
  std::ifstream list(argv[2]);
  if (!list) {
    std::cerr << "quorvel-corpus-expand: cannot read " << argv[2] << "\n";
    return 2;
  }
  std::ofstream index(outdir + "/index.txt");
  Counts counts;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty()) continue;
    int edition = 2021;
    const std::string path = tools::split_edition(line, edition);
    std::string name = std::to_string(counts.files++) + ".rs";
    auto source = tools::load_file(path, LexOptions{edition});
    if (!source->root) {
      ++counts.failures;
      std::cout << path << ": " << source->error << "\n";
      continue;
    }
    ++counts.parsed;
    expand_all(source->arena, *source->root, counts, path, args);
    std::ofstream out(outdir + "/" + name);
    out << to_text(print(*source->root)) << "\n";
    index << name << " " << path << "\n";
  }
  std::cout << "files: " << counts.files << " parsed: " << counts.parsed
            << " items: " << counts.items << " methods made async: " << counts.methods
            << " failures: " << counts.failures << "\n";
  return counts.failures == 0 ? 0 : 1;
}
