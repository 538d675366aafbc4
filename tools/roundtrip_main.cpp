// quorvel-roundtrip [--expect-pass FILE] [--write-pass FILE] (--list FILE | PATH...)
//
// Lexes every .rs file given (a directory is searched recursively; --list
// names one file per line, optionally preceded by its edition: "2018 PATH"),
// parses it as a whole file, prints the tree and
// checks that the printed tokens are exactly the lexed tokens: kind, text,
// spacing, raw flag, delimiter and span handle. It also walks the tree: an
// Error node is a failure, and so is a Verbatim node anywhere but directly in
// an impl body (where a method without a body is kept raw).
//
// Prints one line per failing file (`path: reason`), a throughput line
// (single thread, MB/s of lexing, parsing and printing), the Verbatim and
// Error node counts, and the summary
// `files: N lexed: N parsed: N roundtrip: N failed: N`.
//
// --write-pass FILE   writes the paths that round-tripped, one per line.
// --expect-pass FILE  the paths listed there must be among the inputs and
//                     round-trip, so that the set of files checked cannot
//                     shrink unnoticed.
// The exit status is 1 when any file fails (or an expected one is missing).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devkit/lexer.h"
#include "devkit/token_text.h"
#include "front/nesting.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "tool_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<std::string> inputs;
  std::string list;
  std::string expect_pass;
  std::string write_pass;
};

struct Counts {
  size_t files = 0;
  size_t lexed = 0;
  size_t parsed = 0;
  size_t roundtrip = 0;
  size_t failed = 0;
  size_t impl_verbatim = 0;   // bodiless impl methods kept raw
  size_t stray_verbatim = 0;  // Verbatim anywhere else: a failure
  size_t error_nodes = 0;     // a failure
};

struct Timing {
  double lex = 0;
  double parse = 0;
  double print = 0;
  size_t bytes = 0;
};

void usage() {
  std::fprintf(stderr,
               "usage: quorvel-roundtrip [--expect-pass FILE] [--write-pass FILE] "
               "(--list FILE | PATH...)\n");
}

bool parse_options(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool takes_value = arg == "--list" || arg == "--expect-pass" || arg == "--write-pass";
    if (takes_value) {
      if (i + 1 >= argc) return false;
      std::string value = argv[++i];
      if (arg == "--list") out.list = value;
      if (arg == "--expect-pass") out.expect_pass = value;
      if (arg == "--write-pass") out.write_pass = value;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      out.inputs.push_back(arg);
    }
  }
  return !out.inputs.empty() || !out.list.empty();
}

bool read_lines(const std::string& path, std::vector<std::string>& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(line);
  }
  return true;
}

bool is_rust_file(const fs::path& p) { return p.extension() == ".rs"; }

// Every .rs file under `root` (or `root` itself), in a stable order.
void collect_files(const std::string& root, std::vector<std::string>& out) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    out.push_back(root);
    return;
  }
  std::vector<std::string> found;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && is_rust_file(it->path())) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

// "line:column" (1-based, column in bytes) of a byte offset.
std::string line_col(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

// Where a span of the input points, as "line:column"; the end of the file
// for spans that are not input tokens.
std::string span_position(const std::string& text, const Lexed& lexed, Span s) {
  uint32_t index = span::index_of(s);
  if (span::tag_of(s) != span::Tag::Input || index >= lexed.spans.size()) {
    return line_col(text, text.size());
  }
  return line_col(text, lexed.spans[index].begin);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The first index where the printed stream differs from the lexed one, as a
// message; empty when they are the same.
std::string first_difference(const std::string& text, const Lexed& lexed,
                             const TokenStream& printed) {
  const TokenStream& want = lexed.tokens;
  size_t n = std::min(printed.size(), want.size());
  for (size_t i = 0; i < n; ++i) {
    if (!same_token(printed[i], want[i], true)) {
      return "printed token " + std::to_string(i) + " `" + to_text(TokenStream{printed[i]}) +
             "` differs from `" + to_text(TokenStream{want[i]}) + "` at " +
             span_position(text, lexed, want[i].span);
    }
  }
  if (printed.size() == want.size()) return "";
  std::string where =
      n < want.size() ? " (first missing at " + span_position(text, lexed, want[n].span) + ")" : "";
  return "printed " + std::to_string(printed.size()) + " tokens, lexed " +
         std::to_string(want.size()) + where;
}

// Counts Verbatim nodes (allowed directly in an impl body, where a method
// without a body is kept raw) and reports the first Error node or stray
// Verbatim node. Walks with an explicit stack: the tree may be deep.
std::string check_tree(const Node& root, const std::string& text, const Lexed& lexed,
                       Counts& counts) {
  std::string failure;
  std::vector<std::pair<const Node*, const Node*>> stack{{&root, nullptr}};
  while (!stack.empty()) {
    auto [n, parent] = stack.back();
    stack.pop_back();
    bool in_impl = parent && parent->kind == NodeKind::ItemImpl;
    if (n->kind == NodeKind::Verbatim) ++(in_impl ? counts.impl_verbatim : counts.stray_verbatim);
    const bool unfinished = n->kind == NodeKind::Error || n->kind == NodeKind::Pending;
    if (unfinished) ++counts.error_nodes;
    bool bad = unfinished || (n->kind == NodeKind::Verbatim && !in_impl);
    if (bad && failure.empty()) {
      failure = std::string(kind_name(n->kind)) + " node in the tree";
      for (const Elem& e : n->elems()) {
        if (e.is_tok()) {
          failure += " at " + span_position(text, lexed, e.tok().span);
          break;
        }
      }
    }
    for (const Elem& e : n->elems()) {
      if (e.is_node()) stack.push_back({e.node(), n});
    }
  }
  return failure;
}

// Runs one file through lexing, parsing, printing and the tree check. Returns
// the failure reason, empty on success.
std::string run_file(const std::string& path, int edition, Counts& counts, Timing& timing) {
  std::string text;
  std::string error;
  if (!tools::read_input(path, text, error)) return error;
  timing.bytes += text.size();

  Lexed lexed;
  LexError lex_error;
  Clock::time_point t0 = Clock::now();
  bool lexed_ok = lex(text, lexed, lex_error, LexOptions{edition});
  timing.lex += seconds_since(t0);
  if (!lexed_ok) return "lex error: " + format_lex_error(lex_error);
  ++counts.lexed;

  Arena arena;
  Parser parser(arena, lexed.tokens, kItemNesting);
  t0 = Clock::now();
  Node* root = parser.parse_all([&] { return parser.parse_file(); });
  timing.parse += seconds_since(t0);
  if (!root) {
    return "parse error: " + span_position(text, lexed, parser.error().span) + ": " +
           to_string(parser.error().message);
  }
  ++counts.parsed;

  t0 = Clock::now();
  TokenStream printed = print(*root);
  timing.print += seconds_since(t0);
  std::string diff = first_difference(text, lexed, printed);
  if (!diff.empty()) return "not lossless: " + diff;
  std::string tree = check_tree(*root, text, lexed, counts);
  if (!tree.empty()) return tree;
  std::string shape = check_shape(*root);
  if (!shape.empty()) return "malformed tree: " + shape;
  ++counts.roundtrip;
  return "";
}

double mb_per_s(size_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
}

void print_throughput(const Timing& t) {
  std::printf(
      "throughput (single thread, %.1f MB): lex %.1f MB/s, parse %.1f MB/s, print %.1f MB/s\n",
      static_cast<double>(t.bytes) / 1e6, mb_per_s(t.bytes, t.lex), mb_per_s(t.bytes, t.parse),
      mb_per_s(t.bytes, t.print));
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  if (!out) return false;
  for (const std::string& l : lines) out << l << '\n';
  return static_cast<bool>(out);
}

// The paths of `expected` that did not pass, reported on stdout.
size_t missing_expected(const std::vector<std::string>& expected,
                        const std::set<std::string>& passed) {
  size_t missing = 0;
  for (const std::string& path : expected) {
    if (passed.count(path)) continue;
    std::printf("%s: expected to round-trip\n", path.c_str());
    ++missing;
  }
  return missing;
}

int run(const Options& opt) {
  std::vector<std::string> files;
  if (!opt.list.empty() && !read_lines(opt.list, files)) {
    std::fprintf(stderr, "quorvel-roundtrip: cannot read %s\n", opt.list.c_str());
    return 2;
  }
  for (const std::string& input : opt.inputs) collect_files(input, files);

  Counts counts;
  Timing timing;
  std::vector<std::string> passed;
  for (const std::string& line : files) {
    ++counts.files;
    int edition = 2021;
    std::string path = tools::split_edition(line, edition);
    std::string failure = run_file(path, edition, counts, timing);
    if (failure.empty()) {
      passed.push_back(path);
    } else {
      ++counts.failed;
      std::printf("%s: %s\n", path.c_str(), failure.c_str());
    }
  }
  print_throughput(timing);
  std::printf("nodes: verbatim (impl methods) %zu, verbatim elsewhere %zu, error %zu\n",
              counts.impl_verbatim, counts.stray_verbatim, counts.error_nodes);
  std::printf("files: %zu lexed: %zu parsed: %zu roundtrip: %zu failed: %zu\n", counts.files,
              counts.lexed, counts.parsed, counts.roundtrip, counts.failed);

  if (!opt.write_pass.empty() && !write_lines(opt.write_pass, passed)) {
    std::fprintf(stderr, "quorvel-roundtrip: cannot write %s\n", opt.write_pass.c_str());
    return 2;
  }
  const int status = counts.failed == 0 ? 0 : 1;
  if (opt.expect_pass.empty()) return status;
  std::vector<std::string> expected;
  if (!read_lines(opt.expect_pass, expected)) {
    std::fprintf(stderr, "quorvel-roundtrip: cannot read %s\n", opt.expect_pass.c_str());
    return 2;
  }
  std::set<std::string> passed_set(passed.begin(), passed.end());
  return missing_expected(expected, passed_set) == 0 ? status : 1;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  quorvel::Options opt;
  if (!quorvel::parse_options(argc, argv, opt)) {
    quorvel::usage();
    return 2;
  }
  return quorvel::run(opt);
}
