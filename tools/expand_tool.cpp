// quorvel-expand [--plain | --format] [--rustfmt-timeout SECONDS] (FILE | -):
// prints FILE (standard input for `-`) with every item annotated `#[quorvel]`
// replaced by its expansion. Every form of the attribute that reaches the
// macro counts: `#[quorvel]`, `#[quorvel(?Send)]` (or its argument in
// brackets or braces), `#[quorvel::quorvel]`, `#[::quorvel::quorvel(?Send)]`,
// on items at any depth (in modules, in function bodies, inside other
// annotated items). An item the attribute rejects prints as the macro's
// `compile_error!`, and the error goes to standard error with its place;
// the tool then exits with status 1.
//
// The source is read one top-level item at a time: each is lexed, parsed,
// expanded and printed with tokens and an arena of its own, so memory follows
// the largest item, not the file. An annotated top-level item's output is
// written as text as the macro prints it: its tokens are never held, nor is
// its text but for a chunk to format. The output goes through rustfmt when
// it is on PATH and --plain is not given, a chunk of items at a time through
// its standard input, so that rustfmt reads and writes no file (formatting a
// file would follow its `mod x;` and `#[path]` declarations and rewrite the
// files they name). A rustfmt that fails or takes too long leaves its chunk
// unformatted, and says why on standard error. The tool itself writes
// nothing but its standard output.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "devkit/lexer.h"
#include "devkit/token_text.h"
#include "expand_tool.h"
#include "ffi/entry.h"
#include "front/nesting.h"
#include "rustfmt_pipe.h"
#include "syntax/access.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/views_path.h"
#include "tool_support.h"

namespace quorvel {
namespace {

constexpr const char* kUsage =
    "usage: quorvel-expand [--plain | --format] [--rustfmt-timeout SECONDS] (FILE | -)\n"
    "\n"
    "Prints FILE (standard input for -) with every item annotated #[quorvel]\n"
    "replaced by its expansion, formatted by rustfmt when it is on PATH.\n"
    "\n"
    "  --plain                    print the tokens as they are, without rustfmt\n"
    "  --format                   format with rustfmt, and fail when it cannot\n"
    "  --rustfmt-timeout SECONDS  stop rustfmt on a part of the output after this\n"
    "                             long (default: 30 s and 5 s per MB of the part)\n"
    "  -h, --help                 print this help\n"
    "\n"
    "Exits with status 1 when the input cannot be read or parsed, when the\n"
    "attribute rejects an item (its errors go to standard error), or when --format\n"
    "is given and rustfmt is missing, fails or times out; what rustfmt could not\n"
    "format is printed unformatted.\n";

enum class Formatting { Plain, IfAvailable, Required };

struct Options {
  std::string path;
  Formatting formatting = Formatting::IfAvailable;
  std::optional<double> rustfmt_timeout;  // seconds
};

enum class Command { Run, Help, Bad };

// A positive number of seconds, at most a day.
bool parse_seconds(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out) && out > 0 &&
         out <= 86400;
}

Command parse_options(int argc, char** argv, Options& out) {
  bool have_path = false;
  bool options_done = false;
  bool plain = false;
  bool format = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && (arg == "-h" || arg == "--help")) return Command::Help;
    if (!options_done && arg == "--plain") {
      plain = true;
    } else if (!options_done && arg == "--format") {
      format = true;
    } else if (!options_done && arg == "--rustfmt-timeout") {
      double seconds = 0;
      if (i + 1 >= argc || !parse_seconds(argv[i + 1], seconds)) {
        std::fprintf(stderr, "quorvel-expand: --rustfmt-timeout takes a number of seconds\n");
        return Command::Bad;
      }
      out.rustfmt_timeout = seconds;
      ++i;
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
  if (plain && format) {
    std::fprintf(stderr, "quorvel-expand: --plain and --format exclude each other\n");
    return Command::Bad;
  }
  if (plain) out.formatting = Formatting::Plain;
  if (format) out.formatting = Formatting::Required;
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

// Takes the first attribute of `item` that invokes the macro off it: its
// argument tokens in `args`, where it stands in `at`. False when none does.
bool take_attribute(Node& item, TokenStream& args, Span& at) {
  for (size_t a = 0; a < attrs_end(item); ++a) {
    const Node& attr = *item.elems()[a].node();
    if (!quorvel_args(attr, args)) continue;
    const Tok* first = first_token(attr);
    at = first != nullptr ? first->span : span::call_site();
    erase_elem(item, a);
    return true;
  }
  return false;
}

// ---- Places in the source -------------------------------------------------------

// "line:column" of byte offsets of a text (1-based, the column in bytes),
// counted on from the offset asked for last: the offsets asked for mostly
// grow, so that a file with many errors is not counted through for each.
class LineCounter {
 public:
  explicit LineCounter(const std::string& text) : text_(text) {}

  std::string at(size_t offset) {
    offset = std::min(offset, text_.size());
    const auto pos = [&](size_t k) { return text_.begin() + static_cast<std::ptrdiff_t>(k); };
    if (offset >= offset_) {
      line_ += static_cast<size_t>(std::count(pos(offset_), pos(offset), '\n'));
    } else {
      line_ -= static_cast<size_t>(std::count(pos(offset), pos(offset_), '\n'));
    }
    offset_ = offset;
    const size_t start = offset == 0 ? std::string::npos : text_.rfind('\n', offset - 1);
    const size_t column = offset - (start == std::string::npos ? 0 : start + 1) + 1;
    return std::to_string(line_) + ":" + std::to_string(column);
  }

 private:
  const std::string& text_;
  size_t offset_ = 0;
  size_t line_ = 1;
};

// The input being expanded, for messages.
struct Source {
  std::string name;
  const std::string& text;
  LineCounter lines;
  size_t rejected = 0;  // items the attribute rejected so far
};

// Whether `s` points at an input token (also re-resolved at the mixed site).
bool is_input_span(Span s) {
  return span::tag_of(s) == span::Tag::Input || span::tag_of(s) == span::Tag::InputAtMixed;
}

// The byte offset a span of the window points at; the end of the text for
// spans that are not input tokens (an error at the end of the input).
size_t offset_of(const Lexed& lexed, Span s, size_t text_size) {
  const uint32_t index = span::index_of(s);
  if (!is_input_span(s) || index >= lexed.spans.size()) return text_size;
  return lexed.spans[index].begin;
}

// One window of the source: its tokens (their spans give places in the
// text), the arena of the texts the macro makes (they live as long as the
// window), the arena of its trees, and the outputs of the annotated items
// nested in its items, which the trees point into.
struct Window {
  Source& source;
  Lexed& lexed;
  Arena& texts;
  std::optional<Arena>& trees;
  std::deque<TokenStream> outputs;

  // Frees the trees, the nested outputs and the tokens (not their spans nor
  // texts) once the window's only piece is printed for the macro: the macro
  // then runs without them beside it.
  void release() {
    trees.reset();
    outputs.clear();
    lexed.tokens = TokenStream();
  }
};

// A Verbatim node over the tokens of `toks`, which stay where they are
// (copied, a large item's output would be held twice).
Node* verbatim_over(Arena& arena, const TokenStream& toks) {
  Node* n = arena.make(NodeKind::Verbatim);
  arena.reserve(*n, toks.size());
  for (const Tok& t : toks) arena.push(*n, &t);
  return n;
}

// Prints "name:line:column: message" for a span of the window.
void report_at(Window& w, Span at, const std::string& message) {
  const size_t offset = offset_of(w.lexed, at, w.source.text.size());
  std::fprintf(stderr, "%s:%s: %s\n", w.source.name.c_str(), w.source.lines.at(offset).c_str(),
               message.c_str());
}

// ---- Expansion ------------------------------------------------------------------

// The macro's output for the tokens of an item whose attribute at `at` gave
// `args`. A rejection is reported at the place the macro names (at the
// attribute when it names no input token) and counted.
AttributeOutput expand(Window& w, const TokenStream& item, const TokenStream& args, Span at,
                       TokenSink* sink = nullptr) {
  AttributeOutput out = tools::expand_item(w.texts, item, args, sink);
  if (out.ok && out.rejected()) {
    const Span where = is_input_span(out.rejection_span) ? out.rejection_span : at;
    report_at(w, where, to_string(out.rejection));
    ++w.source.rejected;
  }
  return out;
}

// Replaces the item in `slot` by its expansion when one of its attributes
// invokes the macro (the attribute itself is not handed to the macro).
bool expand_if_annotated(Window& w, Elem& slot, std::string& failure) {
  if (!slot.is_node() || !is_item_kind(slot.node()->kind)) return true;
  TokenStream args;
  Span at = span::call_site();
  if (!take_attribute(*slot.node(), args, at)) return true;
  AttributeOutput out = expand(w, print(*slot.node()), args, at);
  if (!out.ok) {
    failure = to_string(out.message);
    return false;
  }
  w.outputs.push_back(std::move(out.tokens));
  slot = Elem::of(verbatim_over(*w.trees, w.outputs.back()));
  return true;
}

// Expands every annotated item below `root` (not `root` itself), innermost
// first (as the compiler would meet an inner one in the outer one's output).
// Walks with an explicit stack: items nest as deep as the parser allows.
bool expand_annotated_below(Window& w, Node& root, std::string& failure) {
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
    if (!expand_if_annotated(w, parent.node->elems()[parent.next++], failure)) return false;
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

// How long rustfmt may take for `bytes` of text: the given time, or 30 s
// and 5 s per MB (rustfmt formats about 2 MB a second).
std::chrono::milliseconds rustfmt_timeout(const std::optional<double>& seconds, size_t bytes) {
  const double s = seconds ? *seconds : 30.0 + 5.0 * static_cast<double>(bytes) / 1e6;
  return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

// Where the printed items go, as text: straight to standard output, or in
// chunks through rustfmt, a few chunks at once, printed in their order. A
// chunk rustfmt cannot format (or every chunk, without rustfmt) is printed
// as it is, and why goes to standard error (rustfmt missing only when
// formatting is required). Takes the tokens of a piece one at a time.
class Output final : public TokenSink {
 public:
  Output(Formatting formatting, std::optional<double> timeout)
      : formatting_(formatting), timeout_(timeout) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The next token of the current piece.
  void put(const Tok& t) override {
    token_.clear();
    append_text(t, glue_, token_);
    pending_ += token_.view();
    if (pending_.size() >= kBlockBytes) end_block();
  }

  // Ends the current piece: a top-level item, on a line of its own.
  void end_piece(bool reorderable) {
    pending_ += '\n';
    glue_ = true;
    if (formatting_ == Formatting::Plain) {
      end_block();
    } else if (chunk_bytes_ + pending_.size() >= kChunkBytes && !reorderable) {
      start_chunk();
    }
  }

  // Prints everything still pending; false when standard output failed.
  bool finish() {
    end_block();
    if (!chunk_.empty()) start_chunk();
    while (!jobs_.empty()) print_oldest();
    report_more_failures();
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  }

  // Whether formatting was required and some of the output is unformatted.
  bool formatting_failed() const { return formatting_ == Formatting::Required && failures_ > 0; }

 private:
  // About half a second of rustfmt's time, and a few MB of its memory.
  static constexpr size_t kChunkBytes = 1 << 20;
  // The text is written, or kept for rustfmt, in blocks of about this size:
  // a chunk of one large item grows without copying what it holds.
  static constexpr size_t kBlockBytes = 1 << 16;

  struct Job {
    tools::TextBlocks chunk;  // the text as it was
    std::string formatted;    // rustfmt's rendering
    tools::FormatResult result;
  };

  static size_t max_jobs() {
    return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
  }

  // Writes the pending text out, or keeps it as a block of the chunk.
  void end_block() {
    if (pending_.empty()) return;
    if (formatting_ == Formatting::Plain) {
      std::fwrite(pending_.data(), 1, pending_.size(), stdout);
      pending_.clear();
      return;
    }
    chunk_bytes_ += pending_.size();
    chunk_.push_back(std::move(pending_));
    pending_ = std::string();
  }

  void start_chunk() {
    end_block();
    if (jobs_.size() >= max_jobs()) print_oldest();
    const std::chrono::milliseconds timeout = rustfmt_timeout(timeout_, chunk_bytes_);
    auto format = [this, timeout, chunk = std::move(chunk_)]() mutable {
      Job job;
      // A rustfmt that timed out once is not waited for again on every
      // chunk: the rest of the output goes out unformatted.
      if (timed_out_) {
        job.result.status = tools::Formatted::TimedOut;
      } else {
        job.result = tools::rustfmt(chunk, job.formatted, timeout, &spawn_lock_);
      }
      if (job.result.status == tools::Formatted::TimedOut) timed_out_ = true;
      // Only the one to be printed is kept.
      if (job.result.status == tools::Formatted::Yes) {
        chunk.clear();
      } else {
        job.formatted.clear();
        job.chunk = std::move(chunk);
      }
      return job;
    };
    jobs_.push_back(std::async(std::launch::async, std::move(format)));
    chunk_.clear();
    chunk_bytes_ = 0;
  }

  void print_oldest() {
    const Job job = jobs_.front().get();
    jobs_.pop_front();
    if (job.result.status == tools::Formatted::Yes) {
      std::fwrite(job.formatted.data(), 1, job.formatted.size(), stdout);
    } else {
      for (const std::string& block : job.chunk) std::fwrite(block.data(), 1, block.size(), stdout);
    }
    report(job.result);
  }

  // The first failure in full; the others are counted.
  void report(const tools::FormatResult& r) {
    if (r.status == tools::Formatted::Yes) return;
    if (r.status == tools::Formatted::Missing && formatting_ != Formatting::Required) return;
    if (failures_++ > 0) return;
    const char* what = formatting_ == Formatting::Required ? "error" : "warning";
    switch (r.status) {
      case tools::Formatted::Missing:
        std::fprintf(stderr,
                     "quorvel-expand: %s: the output is not formatted: "
                     "rustfmt is not on the PATH\n",
                     what);
        break;
      case tools::Formatted::TimedOut:
        std::fprintf(stderr,
                     "quorvel-expand: %s: part of the output is not formatted: "
                     "rustfmt took too long and was stopped (see --rustfmt-timeout)\n",
                     what);
        break;
      default:
        std::fprintf(stderr,
                     "quorvel-expand: %s: part of the output is not formatted: rustfmt failed "
                     "(%s)%s%s\n",
                     what, r.why.c_str(), r.said.empty() ? "" : ":\n", r.said.c_str());
        break;
    }
  }

  void report_more_failures() {
    if (failures_ <= 1) return;
    std::fprintf(stderr, "quorvel-expand: %zu more parts of the output are not formatted either\n",
                 failures_ - 1);
  }

  Formatting formatting_;
  std::optional<double> timeout_;
  std::string pending_;       // the text not yet written or kept in `chunk_`
  Text token_;                // the text of the token being put, reused
  tools::TextBlocks chunk_;  // the text for rustfmt's next chunk
  size_t chunk_bytes_ = 0;   // the size of `chunk_`
  bool glue_ = true;         // no space before the next token
  size_t failures_ = 0;  // chunks left unformatted, that are to be reported
  std::mutex spawn_lock_;
  std::atomic<bool> timed_out_{false};  // rustfmt has timed out on a chunk
  std::deque<std::future<Job>> jobs_;
};

// Expands and prints one top-level piece of a window. When it is the
// window's only piece (`alone`) and annotated, the window's trees are freed
// before the macro runs.
bool write_piece(Window& w, Node& piece, bool alone, Output& out, std::string& failure) {
  if (!expand_annotated_below(w, piece, failure)) return false;
  TokenStream args;
  Span at = span::call_site();
  if (is_item_kind(piece.kind) && take_attribute(piece, args, at)) {
    const TokenStream item = print(piece);
    if (alone) w.release();
    // The output goes to `out` as the macro prints it, never held whole.
    const AttributeOutput expanded = expand(w, item, args, at, &out);
    if (!expanded.ok) {
      failure = to_string(expanded.message);
      return false;
    }
    out.end_piece(false);
    return true;
  }
  print(piece, out);
  out.end_piece(is_reorderable(piece));
  return true;
}

// The number of pieces (items, and inner attributes in the first window).
size_t piece_count(const Node& file) {
  const auto is_piece = [](const Elem& e) { return e.is_node(); };
  return static_cast<size_t>(std::count_if(file.elems().begin(), file.elems().end(), is_piece));
}

// ---- Reading one item at a time -------------------------------------------------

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

// Expands and prints the items of the source one at a time; false after
// reporting an error (the items before it are printed).
bool expand_text(Source& source, Output& out) {
  const std::string& text = source.text;
  const WindowLexer lexer(text);
  size_t begin = 0;
  size_t reach = 1;  // a window ends at the first place an item may end past this
  bool at_start = true;
  while (begin < text.size()) {
    Lexed lexed;
    LexError lex_error;
    size_t end = begin;
    if (!lexer.lex(begin, begin + reach, lexed, lex_error, end)) {
      std::fprintf(stderr, "%s:%s\n", source.name.c_str(), format_lex_error(lex_error).c_str());
      return false;
    }
    if (lexed.tokens.empty()) break;  // nothing but comments and white space left
    Arena texts;
    std::optional<Arena> trees(std::in_place, texts);
    Node* file = nullptr;
    ParseError parse_error;
    {
      Parser parser(*trees, lexed.tokens, kItemNesting);
      file = parse_window(parser, at_start);
      parser.finish();
      if (file == nullptr) parse_error = parser.error();
    }
    Window window{source, lexed, texts, trees, {}};
    if (file == nullptr) {
      // An item that goes on past the window's end fails at the end of its
      // tokens: read on to twice as far.
      const bool at_window_end = parse_error.span == span::call_site();
      if (at_window_end && end < text.size()) {
        reach = 2 * (end - begin);
        continue;
      }
      report_at(window, parse_error.span, to_string(parse_error.message));
      return false;
    }
    const bool alone = piece_count(*file) == 1;
    for (size_t i = 0; i < file->size(); ++i) {
      Elem& e = file->elems()[i];
      if (!e.is_node()) continue;
      std::string failure;
      if (!write_piece(window, *e.node(), alone, out, failure)) {
        std::fprintf(stderr, "%s: internal failure: %s\n", source.name.c_str(), failure.c_str());
        return false;
      }
      if (alone) break;  // `file` may be gone with the trees
    }
    at_start = false;
    begin = end;
    reach = 1;
  }
  return true;
}

int run(const Options& opt) {
  std::string text;
  std::string error;
  const std::string name = opt.path == "-" ? "<stdin>" : opt.path;
  if (!tools::read_input(opt.path, text, error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  Source source{name, text, LineCounter(text)};
  Output out(opt.formatting, opt.rustfmt_timeout);
  const bool expanded = expand_text(source, out);
  if (!out.finish()) {
    std::fprintf(stderr, "quorvel-expand: cannot write the output\n");
    return 1;
  }
  return expanded && source.rejected == 0 && !out.formatting_failed() ? 0 : 1;
}

}  // namespace
}  // namespace quorvel

int quorvel_expand_main(int argc, char** argv) noexcept {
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
  quorvel::tools::binary_stdout();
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
  try {
    return quorvel::run(options);
  } catch (const std::bad_alloc&) {
    std::fputs("quorvel-expand: out of memory\n", stderr);
    return 1;
  }
}
