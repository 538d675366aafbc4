#include "entry.h"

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

TokenStream compile_error_tokens(Arena& arena, std::string_view message, Span at) {
  TokenStream out;
  out.push_back(Tok::punct(':', true, at));
  out.push_back(Tok::punct(':', false, at));
  out.push_back(Tok::ident("core", at));
  out.push_back(Tok::punct(':', true, at));
  out.push_back(Tok::punct(':', false, at));
  out.push_back(Tok::ident("compile_error", at));
  out.push_back(Tok::punct('!', false, at));
  out.push_back(Tok::open(Delim::Brace, at));
  out.push_back(Tok::literal(arena.intern(string_literal(message)), at));
  out.push_back(Tok::close(Delim::Brace, at));
  return out;
}

namespace {

// Temporary argument check until the parser-based one lands.
bool args_ok(const TokenStream& args) {
  if (args.empty()) return true;
  return args.size() == 2 && args[0].is_punct('?') && args[1].is_ident("Send");
}

}  // namespace

AttributeOutput expand_attribute(Arena& arena, const TokenStream& args,
                                 const TokenStream& item) {
  AttributeOutput out;
  if (!args_ok(args)) {
    out.tokens = compile_error_tokens(
        arena, "expected #[quorvel] or #[quorvel(?Send)]", span::call_site());
    return out;
  }
  out.tokens = item;
  return out;
}

}  // namespace quorvel
