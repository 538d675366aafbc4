#include "entry.h"

#include "args.h"
#include "expand/expand.h"
#include "expand/grouping.h"
#include "parse.h"
#include "syntax/printer.h"
#include "syntax/template.h"

namespace quorvel {

std::string string_literal(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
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
  const Tok literal = Tok::literal(arena.intern(string_literal(message)), at);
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

}  // namespace
#endif

namespace {

// Runs the caller's tree check, if any; a complaint becomes an internal
// failure in `out`.
bool failed_check(const ExpandOptions& options, const char* which, const Node& item,
                  AttributeOutput& out) {
  if (!options.check_tree) return false;
  std::string complaint = options.check_tree(item);
  if (complaint.empty()) return false;
  out.ok = false;
  out.message = std::string("the ") + which + " item is malformed: " + complaint;
  return true;
}

}  // namespace

AttributeOutput expand_attribute(Arena& arena, const TokenStream& args,
                                 const TokenStream& item, ExpandOptions options) {
  AttributeOutput out;
#ifdef QUORVEL_FAULT_INJECTION
  if (asks_for_injected_failure(item)) {
    out.ok = false;
    out.message = "injected internal failure (fault-injection build)";
    return out;
  }
#endif
  Args parsed_args;
  ParseError err;
  if (!parse_args(args, parsed_args, err)) {
    out.tokens = compile_error_tokens(arena, err.message, err.span);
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
    const ParseError& e = parser.error();
    out.tokens = compile_error_tokens(arena, e.message, e.span);
    return out;
  }

  if (failed_check(options, "parsed", *parsed.node, out)) return out;
  Fragments fragments(tree, options.check_fragments);
  expand(fragments, parsed, parsed_args.not_send, has_invisible_group(item), parsed_args.forward);
  if (fragments.failed()) {
    out.ok = false;
    out.message = fragments.failure();
    return out;
  }
  if (failed_check(options, "rewritten", *parsed.node, out)) return out;
  // Counted first: an output of exactly its size, without the copies and
  // the doubled peak of growing.
  out.tokens.reserve(printed_size(*parsed.node));
  print(parsed, out.tokens);
  return out;
}

}  // namespace quorvel
