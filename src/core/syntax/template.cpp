#include "syntax/template.h"

#include "syntax/printer.h"

namespace quorvel {

TokenBuilder& TokenBuilder::ident(std::string_view text, bool is_static) {
  out_.push_back(Tok::ident(is_static ? text : arena_.intern(text), span_));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char c) {
  out_.push_back(Tok::punct(c, false, span_));
  return *this;
}

TokenBuilder& TokenBuilder::op(std::string_view op) {
  for (size_t i = 0; i < op.size(); ++i) {
    out_.push_back(Tok::punct(op[i], i + 1 < op.size(), span_));
  }
  return *this;
}

TokenBuilder& TokenBuilder::lifetime(std::string_view name, bool is_static) {
  out_.push_back(Tok::punct('\'', true, span_));
  out_.push_back(Tok::ident(is_static ? name : arena_.intern(name), span_));
  return *this;
}

TokenBuilder& TokenBuilder::open(Delim d) {
  open_.push_back(d);
  out_.push_back(Tok::open(d, span_));
  return *this;
}

TokenBuilder& TokenBuilder::close() {
  Delim d = Delim::Paren;
  if (!open_.empty()) {
    d = open_.back();
    open_.pop_back();
  }
  out_.push_back(Tok::close(d, span_));
  return *this;
}

TokenBuilder& TokenBuilder::node(const Node& n) {
  const size_t start = out_.size();
  print(n, out_);
  // The node's last token was joint to whatever followed it in the source;
  // here the builder's next token follows, and gluing to it could make a
  // different operator (a pattern `x..` before `=` would read `..=`).
  if (out_.size() > start && out_.back().kind == TokKind::Punct) out_.back().joint = false;
  return *this;
}

TokenBuilder& TokenBuilder::tokens(const TokenStream& toks) {
  out_.insert(out_.end(), toks.begin(), toks.end());
  return *this;
}

TokenBuilder& TokenBuilder::tok(const Tok& t) {
  out_.push_back(t);
  return *this;
}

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
