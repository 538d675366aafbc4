// Fuzz target: the whole attribute, `expand_attribute`, on token trees lexed
// from (mutated) Rust text, in which `$[...]` is an invisible group (a
// fragment as a declarative macro forwards it). The first input byte picks
// the attribute's arguments (see kGoodArgs and kBadArgs in fuzz_support.h);
// the rest is the item.
//
// Invariants: the call never ends in an internal failure (the parsed and the
// rewritten item fit the grammar of their kinds); the output is a
// stream the shim accepts with spans inside the call's table; an error is a
// single `compile_error!` with a message, at an input span or the call site;
// any other output parses back as items.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devkit/lexer.h"
#include "devkit/shape.h"
#include "devkit/token_text.h"
#include "ffi/entry.h"
#include "front/nesting.h"
#include "fuzz_support.h"
#include "syntax/parser.h"

namespace quorvel::fuzz {
namespace {

constexpr const char* kTarget = "pipeline";

// The argument text picked by `selector`; `item` loses the first line when
// the arguments are taken from it.
std::string_view pick_args(uint8_t selector, std::string_view& item) {
  switch (selector % 4) {
    case 0:
      return "";
    case 1:
      return kGoodArgs[(selector / 4) % (sizeof(kGoodArgs) / sizeof(kGoodArgs[0]))];
    case 2:
      return kBadArgs[(selector / 4) % (sizeof(kBadArgs) / sizeof(kBadArgs[0]))];
    default: {
      const size_t nl = item.find('\n');
      std::string_view args = item.substr(0, nl);
      item = nl == std::string_view::npos ? std::string_view() : item.substr(nl + 1);
      return args;
    }
  }
}

// `::core::compile_error! { .. }`: no item starts with `::`.
bool is_compile_error(const TokenStream& toks) {
  return toks.size() > 5 && toks[0].is_punct(':') && toks[2].is_ident("core") &&
         toks[5].is_ident("compile_error");
}

void check_error(const TokenStream& toks, uint32_t span_count) {
  if (toks.size() != 10 || toks[8].kind != TokKind::Literal || toks[8].text().size() < 3) {
    fuzz_fail(kTarget, "malformed compile_error: " + to_text(toks));
  }
  const Span at = toks[8].span;
  const bool in_input = span::tag_of(at) == span::Tag::Input && span::index_of(at) < span_count;
  if (!in_input && at != span::call_site()) {
    fuzz_fail(kTarget, "compile_error at a foreign span: " + to_text(toks));
  }
}

// The expansion nests the user's tokens a few levels deeper than the item
// did (the body goes inside the future's block), so it is parsed with the
// allowance the core gives generated code.
void check_expansion(const TokenStream& toks) {
  Arena arena;
  Parser parser(arena, toks, kGeneratedNesting);
  const Node* file = parser.parse_all([&] { return parser.parse_file(); });
  if (!file) {
    fuzz_fail(kTarget, "the expansion does not parse (" + to_string(parser.error().message) +
                           "): " + to_text(toks).substr(0, 2000));
  }
  const std::string misfit = check_shape(*file);
  if (!misfit.empty()) fuzz_fail(kTarget, "the parsed expansion is malformed: " + misfit);
}

void run(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::string_view item(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string args_text(pick_args(data[0], item));
  const std::string item_text(item);

  Lexed args;
  Lexed lexed;
  LexError err;
  if (!lex(args_text, args, err) || !lex(item_text, lexed, err)) return;
  // One span table for the call: the item's entries, then the arguments'.
  const auto base = static_cast<uint32_t>(lexed.spans.size());
  for (Tok& t : args.tokens) t.span = span::input(span::index_of(t.span) + base);
  const auto span_count = static_cast<uint32_t>(base + args.spans.size());

  // `$[...]` stands for an invisible group, so that mutated items also
  // hold the fragments a declarative macro forwards.
  const TokenStream item_tokens = with_invisible_groups(lexed.tokens);

  Arena arena;
  const AttributeOutput out =
      expand_attribute(arena, args.tokens, item_tokens, ExpandOptions{true, check_shape_text});
  if (!out.ok) fuzz_fail(kTarget, "internal failure: " + to_string(out.message));
  const wire::Status st = wire::check_output(out.tokens, span_count);
  if (!st.ok()) fuzz_fail(kTarget, "output refused: " + to_string(st.error));
  if (is_compile_error(out.tokens)) {
    check_error(out.tokens, span_count);
  } else {
    check_expansion(out.tokens);
  }
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::run(data, size);
  return 0;
}
