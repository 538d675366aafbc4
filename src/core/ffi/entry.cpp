#include "ffi/entry.h"

#ifdef QUORVEL_FAULT_INJECTION
#include <optional>  // the test builds' injected answers only
#endif

#include "expand/expand.h"
#include "front/args.h"
#include "front/nesting.h"
#include "front/param_names.h"
#include "front/parse.h"
#include "syntax/groups.h"
#include "syntax/printer.h"
#include "syntax/template.h"

namespace quorvel {

Text string_literal(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  Text out("\"");
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {

constexpr std::string_view kCompileErrorText = "::core::compile_error! { #message }";
constexpr auto kCompileError = read_template<template_size(kCompileErrorText)>(kCompileErrorText);

}  // namespace

TokenStream compile_error_tokens(Arena& arena, std::string_view message, Span at) {
  const Tok literal = Tok::literal(arena.intern(string_literal(message).view()), at);
  return kCompileError.tokens(at, {{"message", literal}});
}

#ifdef QUORVEL_FAULT_INJECTION
namespace {

// Test builds only (build.rs defines QUORVEL_FAULT_INJECTION when asked to):
// an item naming this identifier fails the way a broken invariant of the
// macro would, so that a test can watch such a failure reach the compiler.
bool asks_for_injected_failure(const TokenStream& item) {
  for (const Tok& t : item) {
    if (t.is_ident("__quorvel_inject_internal_failure")) return true;
  }
  return false;
}

// The contents of a raw string literal's source (`r#"..."#`), or nothing
// for another literal.
std::optional<std::string_view> raw_string_contents(std::string_view text) {
  if (text.size() < 3 || text.front() != 'r') return std::nullopt;
  const size_t quote = text.find_first_not_of('#', 1);
  if (quote == std::string_view::npos || text[quote] != '"') return std::nullopt;
  const size_t hashes = quote - 1;
  if (text.size() < 2 * hashes + 3) return std::nullopt;
  return text.substr(quote + 1, text.size() - (2 * hashes + 3));
}

// An item naming one of these identifiers is answered with a single token
// of that kind whose text is the contents of the item's first raw string
// literal, unchecked: a corrupted answer, for the shim's checks.
std::optional<Tok> injected_answer(Arena& arena, const TokenStream& item) {
  std::optional<TokKind> kind;
  std::optional<std::string_view> text;
  for (const Tok& t : item) {
    if (t.is_ident("__quorvel_inject_literal_answer")) kind = TokKind::Literal;
    if (t.is_ident("__quorvel_inject_ident_answer")) kind = TokKind::Ident;
    if (!text && t.kind == TokKind::Literal) text = raw_string_contents(t.text());
  }
  if (!kind || !text) return std::nullopt;
  const std::string_view kept = arena.intern(*text);
  return *kind == TokKind::Literal ? Tok::literal(kept, span::call_site())
                                   : Tok::ident(kept, span::call_site());
}

}  // namespace
#endif

namespace {

// Runs the caller's tree check, if any; a complaint becomes an internal
// failure in `out`.
bool failed_check(const ExpandOptions& options, const char* which, const Node& item,
                  AttributeOutput& out) {
  if (!options.check_tree) return false;
  const Text complaint = options.check_tree(item);
  if (complaint.empty()) return false;
  out.ok = false;
  out.message.clear();
  out.message += "the ";
  out.message += which;
  out.message += " item is malformed: ";
  out.message += complaint.view();
  return true;
}

// The output for an input the attribute rejects: the compile_error! at the
// fault (in `out.tokens`, or to `sink`), and the fault itself for callers
// that report it otherwise.
void reject(Arena& arena, const ParseError& err, AttributeOutput& out, TokenSink* sink) {
  out.tokens = compile_error_tokens(arena, err.message.view(), err.span);
  out.rejection = err.message;
  out.rejection_span = err.span;
  if (sink == nullptr) return;
  for (const Tok& t : out.tokens) sink->put(t);
  out.tokens.clear();
}

AttributeOutput run_attribute(Arena& arena, const TokenStream& args, const TokenStream& item,
                              ExpandOptions options, TokenSink* sink);

}  // namespace

AttributeOutput expand_attribute(Arena& arena, const TokenStream& args,
                                 const TokenStream& item, ExpandOptions options) {
  return run_attribute(arena, args, item, options, nullptr);
}

AttributeOutput expand_attribute(Arena& arena, const TokenStream& args, const TokenStream& item,
                                 ExpandOptions options, TokenSink& sink) {
  return run_attribute(arena, args, item, options, &sink);
}

namespace {

AttributeOutput run_attribute(Arena& arena, const TokenStream& args, const TokenStream& item,
                              ExpandOptions options, TokenSink* sink) {
  AttributeOutput out;
#ifdef QUORVEL_FAULT_INJECTION
  if (asks_for_injected_failure(item)) {
    out.ok = false;
    out.message = Text("injected internal failure (fault-injection build)");
    return out;
  }
  if (const std::optional<Tok> answer = injected_answer(arena, item)) {
    out.tokens.push_back(*answer);
    return out;
  }
#endif
  Args parsed_args;
  ParseError err;
  if (!parse_args(args, parsed_args, err)) {
    reject(arena, err, out, sink);
    return out;
  }

  // The tree and everything the expansion builds go with this arena when
  // the call returns; only generated texts go to the caller's.
  Arena tree(arena);
  Parser parser(tree, item, kItemNesting);
  Item parsed;
  bool ok = parser.ok() && parse_annotated_item(parser, parsed);
  if (ok && !parser.at_end()) {
    parser.fail(parser.span_here(), "unexpected token");
    ok = false;
  }
  ok = ok && parser.check_tree_depth(parsed.node) != nullptr;
  // The tree gets its exact arrays now, before the expansion edits it.
  parser.finish();
  if (!ok) {
    reject(arena, parser.error(), out, sink);
    return out;
  }

  if (failed_check(options, "parsed", *parsed.node, out)) return out;
  // Refused before anything is rewritten, as a parse error would be.
  if (!check_param_names(parsed, err)) {
    reject(arena, err, out, sink);
    return out;
  }
  Fragments fragments(tree, options.check_fragments);
  expand(fragments, parsed, parsed_args.not_send, has_invisible_group(item), parsed_args.forward);
  if (fragments.failed()) {
    out.ok = false;
    out.message = fragments.failure();
    return out;
  }
  if (failed_check(options, "rewritten", *parsed.node, out)) return out;
  if (sink != nullptr) {
    print(*parsed.node, *sink);
    return out;
  }
  // Counted first: an output of exactly its size, without the copies and
  // the doubled peak of growing.
  out.tokens.reserve(printed_size(*parsed.node));
  print(parsed, out.tokens);
  return out;
}

}  // namespace

}  // namespace quorvel
