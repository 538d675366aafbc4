/*
 * Writes templates out as tokens, handing each placeholder to the splice of the same name, and
 * parses generated tokens back into a node. Writing comes in two forms: one appends token copies,
 * the other appends pointers and makes arena copies where a token has to change or was given by
 * value. Pieces are written in order, and splices append to the same output.
 */
#include "syntax/template.h"

#include "syntax/printer.h"

namespace quorvel {

void Splice::append_to(TokenStream& out) const {
  if (node_) {
    const size_t start = out.size();
    print(*node_, out);
    // A node may print nothing; without the size check, the last token written before it would
    // lose its joint flag.
    if (out.size() > start && out.back().kind == TokKind::Punct) out.back().joint = false;
    return;
  }
  if (one_) {
    out.push_back(*one_);
  } else if (refs_) {
    for (size_t i = 0; i < count_; ++i) out.push_back(*refs_[i]);
  } else {
    out.insert(out.end(), toks_, toks_ + count_);
  }
}

void Splice::append_to(TokRefs& out, Arena& arena) const {
  if (node_) {
    const size_t start = out.size();
    print(*node_, out);
    if (out.size() > start && out.back()->kind == TokKind::Punct && out.back()->joint) {
      // The printed token belongs to the tree or is a shared constant, so the flag is cleared on a
      // copy.
      Tok alone = *out.back();
      alone.joint = false;
      out.back() = arena.token(alone);
    }
    return;
  }
  if (one_) {
    out.push_back(one_);
  } else if (refs_) {
    out.insert(out.end(), refs_, refs_ + count_);
  } else {
    // A null single token also ends up here, with a count of 0, and adds nothing.
    const Tok* copies = arena.tokens(toks_, count_);
    for (size_t i = 0; i < count_; ++i) out.push_back(copies + i);
  }
}

namespace templates {

void template_does_not_read() {}

namespace {

// The first of several splices with one name wins.
const Splice* splice_named(std::initializer_list<Splice> splices, std::string_view name) {
  for (const Splice& s : splices) {
    if (s.name() == name) return &s;
  }
  return nullptr;
}

}  // namespace

void write_pieces(const TemplatePiece* pieces, size_t count, TokenStream& out, Span span,
                  std::initializer_list<Splice> splices) {
  for (size_t i = 0; i < count; ++i) {
    const TemplatePiece& p = pieces[i];
    if (!p.placeholder) {
      out.push_back(p.tok);
      out.back().span = span;
    } else if (const Splice* s = splice_named(splices, p.name)) {
      s->append_to(out);
    }
  }
}

void write_pieces(const TemplatePiece* pieces, size_t count, TokRefs& out, Arena& arena,
                  Span span, std::initializer_list<Splice> splices) {
  for (size_t i = 0; i < count; ++i) {
    const TemplatePiece& p = pieces[i];
    if (!p.placeholder) {
      if (p.tok.span == span) {
        out.push_back(&p.tok);
      } else {
        Tok at = p.tok;
        at.span = span;
        out.push_back(arena.token(at));
      }
    } else if (const Splice* s = splice_named(splices, p.name)) {
      s->append_to(out, arena);
    }
  }
}

}  // namespace templates

Node* parse_fragment(Arena& arena, const TokenStream& toks, FragmentParse parse,
                     const NestingLimits& nesting, std::string& error) {
  Parser parser(arena, arena.tokens(toks.data(), toks.size()), toks.size(), nesting);
  // The parser can already have failed on construction, in which case `parse` is not called.
  if (!parser.ok()) {
    error = parser.error().message;
    return nullptr;
  }
  Node* n = parser.parse_all([&] { return parse(parser); });
  if (!n) error = parser.error().message;
  return n;
}

}  // namespace quorvel
