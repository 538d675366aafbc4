/*
 * Expands a token template into output and parses generated tokens into a node. The piece writers
 * walk the pieces in order: a written token goes out at the requested span, while a placeholder is
 * looked up by name among the splices, and the match appends its own tokens. Each step exists in
 * two forms, one filling a stream of token copies and one filling a list of pointers, where a
 * token that must differ from its source is first copied into the arena. Fragment parsing goes the
 * other way and reports failure through a null result and an error text.
 */
#include "syntax/template.h"

#include "syntax/printer.h"

namespace quorvel {

void Splice::append_to(TokenStream& out) const {
  switch (kind_) {
    case Kind::Node: {
      const size_t start = out.size();
      print(*what_.node, out);
      // The size check matters when the node prints nothing: with 5 tokens in `out` before and
      // after, the last one belongs to earlier output and must keep its spacing.
      if (out.size() > start && out.back().kind == TokKind::Punct) out.back().joint = false;
      return;
    }
    case Kind::One:
      if (what_.toks) out.push_back(*what_.toks);
      return;
    case Kind::Refs:
      for (size_t i = 0; i < count_; ++i) out.push_back(*what_.refs[i]);
      return;
    case Kind::Copies:
      out.insert(out.end(), what_.toks, what_.toks + count_);
      return;
  }
}

void Splice::append_to(TokRefs& out, Arena& arena) const {
  switch (kind_) {
    case Kind::Node: {
      const size_t start = out.size();
      print(*what_.node, out);
      // The last pointer may lead to the tree's own token, so the change is made on an arena copy
      // and the tree still prints as before. A token that is already alone needs no copy.
      if (out.size() > start && out.back()->kind == TokKind::Punct && out.back()->joint) {
        Tok alone = *out.back();
        alone.joint = false;
        out.back() = arena.token(alone);
      }
      return;
    }
    case Kind::One:
      if (what_.toks) out.push_back(what_.toks);
      return;
    case Kind::Refs:
      out.insert(out.end(), what_.refs, what_.refs + count_);
      return;
    case Kind::Copies: {
      const Tok* copies = arena.tokens(what_.toks, count_);
      for (size_t i = 0; i < count_; ++i) out.push_back(copies + i);
      return;
    }
  }
}

namespace templates {

void template_does_not_read() {}

namespace {

// The first splice with the name wins; on nullptr the callers write nothing for that placeholder.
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
        // This points into `pieces` itself, so the array must outlive the list.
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

// Room reserved for what the splices add, so that a fresh stream seldom
// grows more than once.
constexpr size_t kSpliceRoom = 32;

TokenStream written_tokens(const TemplatePiece* pieces, size_t count, Span span,
                           std::initializer_list<Splice> splices) {
  TokenStream out;
  out.reserve(count + kSpliceRoom);
  write_pieces(pieces, count, out, span, splices);
  return out;
}

TokRefs written_refs(const TemplatePiece* pieces, size_t count, Arena& arena, Span span,
                     std::initializer_list<Splice> splices) {
  TokRefs out;
  out.reserve(count + kSpliceRoom);
  write_pieces(pieces, count, out, arena, span, splices);
  return out;
}

}  // namespace templates

Node* parse_fragment(Arena& arena, const TokenStream& toks, FragmentParse parse,
                     const NestingLimits& nesting, Text& error) {
  Parser parser(arena, arena.tokens(toks.data(), toks.size()), toks.size(), nesting);
  // A parser that is already in error after construction ends here, before `parse` runs. `error`
  // is written only on failure.
  if (!parser.ok()) {
    error = parser.error().message;
    return nullptr;
  }
  Node* n = parser.parse_all([&] { return parse(parser); });
  if (!n) error = parser.error().message;
  return n;
}

}  // namespace quorvel
