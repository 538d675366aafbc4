// Fuzz target: the lexer on arbitrary bytes, then the whole-file parser on
// what lexes, then the printer.
//
// Invariants: lexing never fails without a position inside the input and a
// message; a successful lex is balanced and every span is a byte range of the
// input; a successful parse prints back exactly the lexed tokens (spans
// included; the one exception is a lifetime parameter written after a type
// parameter, see lifetime_after_type_param); a failed parse reports a span of
// the input or the call site.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devkit/lexer.h"
#include "devkit/shape.h"
#include "fuzz_support.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace quorvel::fuzz {
namespace {

constexpr const char* kTarget = "lexer";

void check_lex_error(const LexError& err, size_t size) {
  if (err.offset > size) fuzz_fail(kTarget, "lex error offset past the input");
  if (err.line == 0 || err.column == 0) fuzz_fail(kTarget, "lex error without a position");
  if (err.message.empty()) fuzz_fail(kTarget, "lex error without a message");
}

void check_lexed(const Lexed& lexed, size_t size) {
  List<uint32_t> match;
  if (!match_groups(lexed.tokens, match)) fuzz_fail(kTarget, "lexed stream is not balanced");
  for (const Tok& t : lexed.tokens) {
    const uint32_t i = span::index_of(t.span);
    if (span::tag_of(t.span) != span::Tag::Input || i >= lexed.spans.size()) {
      fuzz_fail(kTarget, "lexed token without an input span");
    }
    const ByteRange r = lexed.spans[i];
    if (r.begin > r.end || r.end > size) fuzz_fail(kTarget, "span outside the input");
    if ((t.kind == TokKind::Ident || t.kind == TokKind::Literal) && t.text().empty()) {
      fuzz_fail(kTarget, "empty identifier or literal");
    }
  }
}

// Whether a generic parameter list declares a lifetime after a type or const
// parameter. The compiler rejects that order (after parsing it), and the
// printer puts lifetimes first by design, so such a tree does not print back
// in its written order.
bool lifetime_after_type_param(const Node& root) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    bool seen_other = false;
    for (const Elem& e : n->elems()) {
      if (!e.is_node()) continue;
      stack.push_back(e.node());
      if (n->kind != NodeKind::Generics) continue;
      if (e.node()->kind == NodeKind::LifetimeParam && seen_other) return true;
      if (e.node()->kind == NodeKind::TypeParam || e.node()->kind == NodeKind::ConstParam) {
        seen_other = true;
      }
    }
  }
  return false;
}

void check_round_trip(const Lexed& lexed) {
  Arena arena;
  Parser parser(arena, lexed.tokens);
  Node* root = parser.parse_all([&] { return parser.parse_file(); });
  if (!root) {
    const Span s = parser.error().span;
    const bool in_input = span::tag_of(s) == span::Tag::Input &&
                          span::index_of(s) < lexed.spans.size();
    if (!in_input && s != span::call_site()) fuzz_fail(kTarget, "parse error at a foreign span");
    if (parser.error().message.empty()) fuzz_fail(kTarget, "parse error without a message");
    return;
  }
  const std::string misfit = check_shape(*root);
  if (!misfit.empty()) fuzz_fail(kTarget, "malformed tree: " + misfit);
  if (lifetime_after_type_param(*root)) return;
  const TokenStream printed = print(*root);
  if (printed.size() != lexed.tokens.size()) {
    fuzz_fail(kTarget, "printed " + std::to_string(printed.size()) + " tokens, lexed " +
                           std::to_string(lexed.tokens.size()));
  }
  for (size_t i = 0; i < printed.size(); ++i) {
    if (!same_token(printed[i], lexed.tokens[i], true)) {
      fuzz_fail(kTarget, "printed token " + std::to_string(i) + " differs");
    }
  }
}

void run(std::string_view source) {
  // Editions differ in reserved prefixes and C strings; 2015 and 2021 cover
  // both sides.
  for (int edition : {2015, 2021}) {
    Lexed lexed;
    LexError err;
    LexOptions options;
    options.edition = edition;
    if (!lex(source, lexed, err, options)) {
      check_lex_error(err, source.size());
      continue;
    }
    check_lexed(lexed, source.size());
    if (edition == 2021) check_round_trip(lexed);
  }
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
