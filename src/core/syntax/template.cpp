#include "syntax/template.h"

#include "syntax/printer.h"

namespace quorvel {

void Splice::append_to(TokenStream& out) const {
  if (!node_) {
    out.insert(out.end(), toks_, toks_ + count_);
    return;
  }
  const size_t start = out.size();
  print(*node_, out);
  if (out.size() > start && out.back().kind == TokKind::Punct) out.back().joint = false;
}

namespace templates {

void template_does_not_read() {}

void write_pieces(const TemplatePiece* pieces, size_t count, TokenStream& out, Span span,
                  std::initializer_list<Splice> splices) {
  for (size_t i = 0; i < count; ++i) {
    const TemplatePiece& p = pieces[i];
    if (!p.placeholder) {
      out.push_back(p.tok);
      out.back().span = span;
      continue;
    }
    for (const Splice& s : splices) {
      if (s.name() == p.name) {
        s.append_to(out);
        break;
      }
    }
  }
}

}  // namespace templates

Node* parse_fragment(Arena& arena, const TokenStream& toks, FragmentParse parse,
                     const NestingLimits& nesting, std::string& error) {
  Parser parser(arena, toks, nesting);
  if (!parser.ok()) {
    error = parser.error().message;
    return nullptr;
  }
  Node* n = parser.parse_all([&] { return parse(parser); });
  if (!n) error = parser.error().message;
  return n;
}

}  // namespace quorvel
