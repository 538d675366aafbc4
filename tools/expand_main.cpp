// quorvel-expand [--plain] (FILE | -): prints FILE (standard input for `-`)
// with every item annotated `#[quorvel]` replaced by its expansion. Every
// form of the attribute that reaches the macro counts: `#[quorvel]`,
// `#[quorvel(?Send)]` (or its argument in brackets or braces),
// `#[quorvel::quorvel]`, `#[::quorvel::quorvel(?Send)]`, on items at any
// depth (in modules, in function bodies, inside other annotated items).
//
// The source is read one top-level item at a time: each is lexed, parsed,
// expanded and printed with tokens and an arena of its own, so memory follows
// the largest item, not the file. The output goes through rustfmt when it is
// on PATH and --plain is not given, a chunk of items at a time through its
// standard input, so that rustfmt reads and writes no file (formatting a file
// would follow its `mod x;` and `#[path]` declarations and rewrite the files
// they name). The tool itself writes nothing but its standard output.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "entry.h"
#include "rustfmt_pipe.h"
#include "syntax/access.h"
#include "syntax/views_path.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "tool_support.h"

namespace quorvel {
namespace {

constexpr const char* kUsage =
    "usage: quorvel-expand [--plain] (FILE | -)\n"
    "\n"
    "Prints FILE (standard input for -) with every item annotated #[quorvel]\n"
    "replaced by its expansion, formatted by rustfmt when it is on PATH.\n"
    "\n"
    "  --plain     print the tokens as they are, without rustfmt\n"
    "  -h, --help  print this help\n";

struct Options {
  std::string path;
  bool plain = false;
};

enum class Command { Run, Help, Bad };

Command parse_options(int argc, char** argv, Options& out) {
  bool have_path = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && (arg == "-h" || arg == "--help")) return Command::Help;
    if (!options_done && arg == "--plain") {
      out.plain = true;
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "quorvel-expand: unknown option %s\n", arg.c_str());
      return Command::Bad;
    } else if (have_path) {
      std::fprintf(stderr, "quorvel-expand: one input only\n");
      return Command::Bad;
    } else {
      out.path = arg;
      have_path = true;
    }
  }
  return have_path ? Command::Run : Command::Bad;
}

// ---- The attribute ------------------------------------------------------------

// Whether `path` names the macro as rustc resolves it for the user: the
// imported `quorvel`, or `quorvel::quorvel` with or without a leading `::`
// (a raw `r#quorvel` is the same name).
bool names_quorvel(Node& path) {
  std::vector<std::string_view> names;
  for (const PathSegment segment : Path(&path).segments()) {
    const Tok* name = segment.ident();
    if (name == nullptr || segment.has_args()) return false;
    names.push_back(name->text());
  }
  const bool leading = !path.empty() && path.elems().front().is_tok();
  if (names.size() == 1) return !leading && names[0] == "quorvel";
  return names.size() == 2 && names[0] == "quorvel" && names[1] == "quorvel";
}

// When `attr` invokes the macro, its argument tokens: what the delimiter
// after the path holds (parentheses, brackets or braces alike), nothing for
// a bare path. `#[quorvel = ...]` is not an invocation rustc accepts.
bool quorvel_args(const Node& attr, TokenStream& args) {
  if (is_inner_attr(attr)) return false;
  const size_t p = find_node(attr, NodeKind::Path);
  if (p == kNone || !names_quorvel(*attr.elems()[p].node())) return false;
  args.clear();
  const size_t open = p + 1;
  if (open >= attr.size() || !attr.elems()[open].is_tok()) return true;
  const Tok& first = attr.elems()[open].tok();
  if (first.kind != TokKind::Open) return first.is_close();  // `]` ends a bare path
  int depth = 0;
  for (size_t k = open; k < attr.size(); ++k) {
    const Tok& t = attr.elems()[k].tok();
    if (t.kind == TokKind::Open) ++depth;
    if (t.kind == TokKind::Close) --depth;
    if (depth == 0) break;
    if (k != open) args.push_back(t);
  }
  return true;
}

// Replaces the item in `slot` by its expansion when one of its attributes
// invokes the macro (the attribute itself is not handed to the macro).
bool expand_if_annotated(Arena& arena, Elem& slot, std::string& failure) {
  if (!slot.is_node() || !is_item_kind(slot.node()->kind)) return true;
  Node& item = *slot.node();
  for (size_t a = 0; a < attrs_end(item); ++a) {
    TokenStream args;
    if (!quorvel_args(*item.elems()[a].node(), args)) continue;
    erase_elem(item, a);
    return tools::replace_with_expansion(arena, slot, args, failure);
  }
  return true;
}

// Expands every annotated item below `root`, innermost first (as the
// compiler would meet an inner one in the outer one's output). Walks with an
// explicit stack: items nest as deep as the parser allows.
bool expand_annotated(Arena& arena, Node& root, std::string& failure) {
  struct Frame {
    Node* node;
    size_t next;  // the child to visit next
  };
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->size()) {
      Elem& e = top.node->elems()[top.next];
      if (e.is_node()) {
        stack.push_back(Frame{e.node(), 0});
      } else {
        ++top.next;
      }
      continue;
    }
    stack.pop_back();
    if (stack.empty()) break;
    Frame& parent = stack.back();
    if (!expand_if_annotated(arena, parent.node->elems()[parent.next++], failure)) return false;
  }
  return true;
}

// ---- Output -------------------------------------------------------------------

// Items rustfmt sorts among their neighbours: a chunk never ends in a run of
// them, so that chunking does not change the order rustfmt gives them.
bool is_reorderable(const Node& item) {
  if (item.kind == NodeKind::ItemUse || item.kind == NodeKind::ItemExternCrate) return true;
  return item.kind == NodeKind::ItemMod && find_tok(item, TokKind::Open) == kNone;
}

// Where the printed items go: straight to standard output, or in chunks
// through rustfmt, a few chunks at once, printed in their order. A chunk
// rustfmt refuses (or every chunk, without rustfmt) is printed as it is.
class Output {
 public:
  explicit Output(bool format) : format_(format) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void add(const std::string& text, bool reorderable) {
    if (!format_) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return;
    }
    chunk_ += text;
    if (chunk_.size() >= kChunkBytes && !reorderable) start_chunk();
  }

  // Prints everything still pending; false when standard output failed.
  bool finish() {
    if (!chunk_.empty()) start_chunk();
    while (!jobs_.empty()) print_oldest();
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  }

 private:
  // About half a second of rustfmt's time, and a few MB of its memory.
  static constexpr size_t kChunkBytes = 1 << 20;

  static size_t max_jobs() {
    return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
  }

  void start_chunk() {
    if (jobs_.size() >= max_jobs()) print_oldest();
    jobs_.push_back(std::async(std::launch::async, [this, text = std::move(chunk_)] {
      std::string formatted;
      const tools::Formatted r = tools::rustfmt(text, formatted, &spawn_lock_);
      return r == tools::Formatted::Yes ? formatted : text;
    }));
    chunk_.clear();
  }

  void print_oldest() {
    const std::string text = jobs_.front().get();
    jobs_.pop_front();
    std::fwrite(text.data(), 1, text.size(), stdout);
  }

  bool format_;
  std::string chunk_;
  std::mutex spawn_lock_;
  std::deque<std::future<std::string>> jobs_;
};

// ---- Reading one item at a time -------------------------------------------------

// "line:column" of a byte offset of `text` (1-based, the column in bytes).
std::string line_column(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  const auto before = text.begin() + static_cast<std::ptrdiff_t>(offset);
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), before, '\n'));
  const size_t start = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
  const size_t column = offset - (start == std::string::npos ? 0 : start + 1) + 1;
  return std::to_string(line) + ":" + std::to_string(column);
}

// The byte offset a span of the window points at; the end of the text for
// spans that are not input tokens (an error at the end of the input).
size_t offset_of(const Lexed& lexed, Span s, size_t text_size) {
  const uint32_t index = span::index_of(s);
  if (span::tag_of(s) != span::Tag::Input || index >= lexed.spans.size()) return text_size;
  return lexed.spans[index].begin;
}

// Parses the items of one window (after the file's inner attributes in the
// first one) as the children of a File node.
Node* parse_window(Parser& p, bool at_start) {
  Node* file = p.make(NodeKind::File);
  if (at_start && !p.parse_inner_attrs(file)) return nullptr;
  while (!p.at_end()) {
    Node* item = p.parse_item(ItemContext::Module);
    if (item == nullptr || p.check_tree_depth(item) == nullptr) return nullptr;
    p.push(file, item);
  }
  return file;
}

// Prints each top-level piece of `file` on a line of its own.
void print_pieces(const Node& file, Output& out) {
  for (const Elem& e : file.elems()) {
    if (!e.is_node()) continue;
    out.add(to_text(print(*e.node())) + "\n", is_reorderable(*e.node()));
  }
}

// Expands and prints the items of `text` one at a time; false after
// reporting an error (the items before it are printed).
bool expand_text(const std::string& name, const std::string& text, Output& out) {
  const WindowLexer lexer(text);
  size_t begin = 0;
  size_t reach = 1;  // a window ends at the first place an item may end past this
  bool at_start = true;
  while (begin < text.size()) {
    Lexed lexed;
    LexError lex_error;
    size_t end = begin;
    if (!lexer.lex(begin, begin + reach, lexed, lex_error, end)) {
      std::fprintf(stderr, "%s:%s\n", name.c_str(), format_lex_error(lex_error).c_str());
      return false;
    }
    if (lexed.tokens.empty()) break;  // nothing but comments and white space left
    Arena arena;
    Parser parser(arena, lexed.tokens, kItemNesting);
    Node* file = parse_window(parser, at_start);
    parser.finish();
    if (file == nullptr) {
      // An item that goes on past the window's end fails at the end of its
      // tokens: read on to twice as far.
      const bool at_window_end = parser.error().span == span::call_site();
      if (at_window_end && end < text.size()) {
        reach = 2 * (end - begin);
        continue;
      }
      const size_t at = offset_of(lexed, parser.error().span, text.size());
      std::fprintf(stderr, "%s:%s: %s\n", name.c_str(), line_column(text, at).c_str(),
                   parser.error().message.c_str());
      return false;
    }
    std::string failure;
    if (!expand_annotated(arena, *file, failure)) {
      std::fprintf(stderr, "%s: internal failure: %s\n", name.c_str(), failure.c_str());
      return false;
    }
    print_pieces(*file, out);
    at_start = false;
    begin = end;
    reach = 1;
  }
  return true;
}

int run(const Options& opt) {
  const std::string name = opt.path == "-" ? "<stdin>" : opt.path;
  std::string text;
  std::string error;
  if (!tools::read_input(opt.path, text, error)) {
    std::fprintf(stderr, "%s: cannot read: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  Output out(!opt.plain);
  const bool expanded = expand_text(name, text, out);
  if (!out.finish()) {
    std::fprintf(stderr, "quorvel-expand: cannot write the output\n");
    return 1;
  }
  return expanded ? 0 : 1;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // A rustfmt that stops reading ends in EPIPE on its pipe, not in a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(__GLIBC__)
  // Every item's memory is freed once it is printed and the next item needs
  // about as much: glibc would hand the pages back and fault them in afresh
  // for each item (this more than doubled the run time). Keep them.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  quorvel::Options options;
  switch (quorvel::parse_options(argc, argv, options)) {
    case quorvel::Command::Help:
      std::fputs(quorvel::kUsage, stdout);
      return 0;
    case quorvel::Command::Bad:
      std::fputs(quorvel::kUsage, stderr);
      return 2;
    case quorvel::Command::Run:
      break;
  }
  return quorvel::run(options);
}
