// quorvel_dump_golden INPUT EXPECTED ACTUAL: the parser's golden files.
//
// INPUT (tests/dump/ENTRY_FAMILY.rs) holds cases separated by blank lines;
// the part of its name before the first `_` names the grammar entry that
// parses each case (`items` for a whole file, `expr`, `stmts`, `block`,
// `pat`, `type`, `bounds`, `generics`, `where`, `signature`). `$[...]` in a
// case stands for an invisible group, as a declarative macro forwards a
// fragment. A paragraph of `//` comments only is a heading.
//
// Each case becomes a block of EXPECTED: its lines prefixed with `> `, then
// the tree dump laid out over lines (breaking only where the one-line dump
// has a space, so joining the lines gives it back exactly) or the parse
// error. When printing the tree gives other tokens than the input, a
// `prints:` line shows them. A tree that lost or reordered tokens, or that
// does not fit the grammar of its kinds (check_shape), fails the run. Headings are copied as they are.
//
// The text is compared with EXPECTED; on a difference it is written to
// ACTUAL (in the build tree) and the first differing line is shown. With
// QUORVEL_BLESS=1 in the environment EXPECTED is written instead, when it
// differs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "devkit/dump.h"
#include "devkit/lexer.h"
#include "devkit/shape.h"
#include "devkit/token_text.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/tree.h"

namespace quorvel {
namespace {

using ParseFn = std::function<Node*(Parser&)>;

constexpr size_t kWidth = 100;

// The grammar entry named by the part of the file name before the first
// `_`, or an empty function for an unknown name.
ParseFn entry_for(const std::string& stem) {
  const std::string name = stem.substr(0, stem.find('_'));
  if (name == "items") return [](Parser& p) { return p.parse_file(); };
  if (name == "expr") return [](Parser& p) { return p.parse_expr(); };
  if (name == "stmts") return [](Parser& p) { return p.parse_stmt_list(); };
  if (name == "block") return [](Parser& p) { return p.parse_block(); };
  if (name == "pat") return [](Parser& p) { return p.parse_pat(); };
  if (name == "type") return [](Parser& p) { return p.parse_type(); };
  if (name == "bounds") return [](Parser& p) { return p.parse_bounds(); };
  if (name == "signature") return [](Parser& p) { return p.parse_signature(); };
  if (name == "generics") {
    return [](Parser& p) {
      Node* n = p.parse_generics_opt();
      return n ? n : p.fail_here("no generics");
    };
  }
  if (name == "where") {
    return [](Parser& p) {
      Node* n = p.parse_where_clause_opt();
      return n ? n : p.fail_here("no where clause");
    };
  }
  return {};
}

bool read_text(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

bool write_text(const std::string& path, const std::string& text) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ignored;  // a missing folder shows as the open failing
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// ---- Cases ------------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The paragraphs of `text`: runs of non-blank lines, each joined by newlines.
std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (const std::string& line : lines_of(text)) {
    if (is_blank(line)) {
      if (!current.empty()) out.push_back(current);
      current.clear();
      continue;
    }
    if (!current.empty()) current += '\n';
    current += line;
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

bool is_heading(const std::string& paragraph) {
  for (const std::string& line : lines_of(paragraph)) {
    const size_t start = line.find_first_not_of(" \t");
    const bool plain_comment = line.compare(start, 2, "//") == 0 &&
                               line.compare(start, 3, "///") != 0 &&
                               line.compare(start, 3, "//!") != 0;
    if (!plain_comment) return false;
  }
  return true;
}

// ---- Layout of a dump ---------------------------------------------------------

// A node of the one-line dump: where it starts and ends, and where each
// child node starts. Atoms are everything between the children.
struct DumpNode {
  size_t begin = 0;
  size_t end = 0;  // one past the `)`
  std::vector<DumpNode> children;
};

bool opens_node(std::string_view dump, size_t i) {
  return dump[i] == '(' && i + 1 < dump.size() && dump[i + 1] >= 'A' && dump[i + 1] <= 'Z';
}

// One past the end of the string literal starting at `i` (`"`, `b"`, `c"`,
// `r#"`, ...): a literal may hold spaces and parentheses.
size_t skip_string_literal(std::string_view dump, size_t i) {
  size_t hashes = 0;
  size_t j = i;
  while (j < dump.size() && dump[j] != '"' && dump[j] != ' ' && dump[j] != ')') {
    if (dump[j] == '#') ++hashes;
    ++j;
  }
  if (j >= dump.size() || dump[j] != '"') return j;
  const bool raw = dump.substr(i, j - i).find('r') != std::string_view::npos;
  for (++j; j < dump.size(); ++j) {
    if (!raw && dump[j] == '\\') {
      ++j;
      continue;
    }
    if (dump[j] == '"' && dump.substr(j + 1, hashes) == std::string(hashes, '#')) {
      return j + 1 + hashes;
    }
  }
  return j;
}

// One past the atom starting at `i`: it ends before the next space or the
// `)` closing its node; a string literal ends at its closing quote.
size_t skip_atom(std::string_view dump, size_t i) {
  const bool literal = dump[i] == '"' || ((dump[i] == 'b' || dump[i] == 'c' || dump[i] == 'r') &&
                                          dump.find('"', i) < dump.find_first_of(" )", i));
  if (literal) return skip_string_literal(dump, i);
  size_t j = i + 1;  // an atom is never empty: `(` and `)` are atoms too
  while (j < dump.size() && dump[j] != ' ' && dump[j] != ')') ++j;
  return j;
}

// Reads the node opening at `i`: `(Kind` then ` element` per element, `)`.
DumpNode read_node(std::string_view dump, size_t i) {
  DumpNode node;
  node.begin = i;
  size_t j = i + 1;
  while (j < dump.size() && dump[j] != ' ' && dump[j] != ')') ++j;
  while (j < dump.size() && dump[j] == ' ') {
    ++j;
    if (opens_node(dump, j)) {
      node.children.push_back(read_node(dump, j));
      j = node.children.back().end;
    } else {
      j = skip_atom(dump, j);
    }
  }
  node.end = j < dump.size() ? j + 1 : j;
  return node;
}

// Appends `node` at column `indent`: on one line when it fits, else its head
// and atoms on the first line and each child on a line of its own (the
// atoms after a child stay on that child's last line).
void lay_out(std::string_view dump, const DumpNode& node, size_t indent, std::string& out) {
  const std::string_view flat = dump.substr(node.begin, node.end - node.begin);
  if (indent + flat.size() <= kWidth || node.children.empty()) {
    out += flat;
    return;
  }
  size_t at = node.begin;
  for (const DumpNode& child : node.children) {
    out += dump.substr(at, child.begin - 1 - at);  // up to the space before the child
    out += '\n';
    out += std::string(indent + 2, ' ');
    lay_out(dump, child, indent + 2, out);
    at = child.end;
  }
  out += dump.substr(at, node.end - at);
}

// The dump laid out over lines; it must join back into the one-line dump.
bool laid_out(const std::string& dump, std::string& out) {
  out.clear();
  if (!opens_node(dump, 0)) {
    out = dump;
    return true;
  }
  lay_out(dump, read_node(dump, 0), 0, out);
  std::string joined;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\n') {
      joined += out[i];
      continue;
    }
    joined += ' ';
    while (i + 1 < out.size() && out[i + 1] == ' ') ++i;
  }
  return joined == dump;
}

// ---- One case -------------------------------------------------------------------

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_token(a[i], b[i], true)) return false;
  }
  return true;
}

// The block of one case, or false with `problem` set when the tree is wrong
// in a way no golden file should record.
bool render_case(const std::string& source, const ParseFn& parse, std::string& block,
                 std::string& problem) {
  for (const std::string& line : lines_of(source)) block += "> " + line + "\n";
  Lexed lexed;
  LexError lex_error;
  if (!lex(source, lexed, lex_error)) {
    block += "lex error: " + format_lex_error(lex_error) + "\n";
    return true;
  }
  const TokenStream input = with_invisible_groups(lexed.tokens);
  Arena arena;
  Parser parser(arena, input);
  Node* node = parser.parse_all([&] { return parse(parser); });
  if (!node) {
    block += "error: " + to_string(parser.error().message) + "\n";
    return true;
  }
  TokenStream walked;
  flatten(*node, walked);
  if (!same_tokens(walked, input)) {
    problem = "the tree does not hold exactly the input's tokens: " + dump(*node);
    return false;
  }
  const std::string misfit = check_shape(*node);
  if (!misfit.empty()) {
    problem = "the tree does not fit the grammar of its kinds: " + misfit;
    return false;
  }
  std::string tree;
  if (!laid_out(dump(*node), tree)) {
    problem = "the dump's layout does not join back into it: " + dump(*node);
    return false;
  }
  block += tree + "\n";
  const TokenStream printed = print(*node);
  if (!same_tokens(printed, input)) block += "prints: " + to_text(printed) + "\n";
  return true;
}

// The whole golden text of `input`, or false with `problem` set.
bool render_file(const std::string& input, const ParseFn& parse, std::string& text,
                 std::string& problem) {
  std::string out;
  for (const std::string& paragraph : paragraphs(input)) {
    if (!out.empty()) out += '\n';
    if (is_heading(paragraph)) {
      out += paragraph + "\n";
      continue;
    }
    std::string block;
    if (!render_case(paragraph, parse, block, problem)) {
      problem = "in the case\n" + paragraph + "\n" + problem;
      return false;
    }
    out += block;
  }
  text = out;
  return true;
}

// ---- Comparison -------------------------------------------------------------------

// "line N: expected ... / actual ..." for the first line that differs.
std::string first_difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = lines_of(expected);
  const std::vector<std::string> got = lines_of(actual);
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  const std::string want_line = i < want.size() ? want[i] : "(end of file)";
  const std::string got_line = i < got.size() ? got[i] : "(end of file)";
  return "line " + std::to_string(i + 1) + ":\n  expected: " + want_line +
         "\n  actual:   " + got_line;
}

bool blessing() {
  const char* bless = std::getenv("QUORVEL_BLESS");
  return bless != nullptr && std::string(bless) == "1";
}

int compare_or_bless(const std::string& expected_path, const std::string& actual_path,
                     const std::string& actual) {
  std::string expected;
  const bool exists = read_text(expected_path, expected);
  if (blessing()) {
    if (exists && expected == actual) return 0;
    if (!write_text(expected_path, actual)) {
      std::fprintf(stderr, "error: cannot write %s\n", expected_path.c_str());
      return 1;
    }
    std::printf("wrote %s\n", expected_path.c_str());
    return 0;
  }
  if (!exists) {
    std::fprintf(stderr, "%s is missing (QUORVEL_BLESS=1 writes it)\n", expected_path.c_str());
    return 1;
  }
  if (expected == actual) return 0;
  const bool saved = write_text(actual_path, actual);
  std::fprintf(stderr, "%s differs (QUORVEL_BLESS=1 rewrites it)%s%s\n%s\n",
               expected_path.c_str(), saved ? "; the output is in " : "",
               saved ? actual_path.c_str() : "", first_difference(expected, actual).c_str());
  return 1;
}

std::string stem_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.rfind('.'));
}

int run(const std::string& input_path, const std::string& expected_path,
        const std::string& actual_path) {
  const ParseFn parse = entry_for(stem_of(input_path));
  if (!parse) {
    std::fprintf(stderr, "error: %s names no grammar entry\n", input_path.c_str());
    return 1;
  }
  std::string input;
  if (!read_text(input_path, input)) {
    std::fprintf(stderr, "error: cannot read %s\n", input_path.c_str());
    return 1;
  }
  std::string text;
  std::string problem;
  if (!render_file(input, parse, text, problem)) {
    std::fprintf(stderr, "error: %s: %s\n", input_path.c_str(), problem.c_str());
    return 1;
  }
  return compare_or_bless(expected_path, actual_path, text);
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quorvel_dump_golden INPUT EXPECTED ACTUAL\n");
    return 2;
  }
  return quorvel::run(argv[1], argv[2], argv[3]);
}
