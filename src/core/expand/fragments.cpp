#include "expand/fragments.h"

#include "front/nesting.h"
#include "syntax/token.h"
#include "syntax/views_tokens.h"

namespace quorvel {

void append(TokRefs& out, const TokRefs& more) {
  out.insert(out.end(), more.data(), more.data() + more.size());
}

namespace {

// Why a generated fragment was refused, with its text.
Text refused_fragment(const char* what, const TokenStream& toks, const Text& error) {
  Text message("generated ");
  message += what;
  message += " `";
  append_text(toks, message);
  message += "` does not parse: ";
  message += error.view();
  return message;
}

}  // namespace

void Fragments::fail(std::string_view message) {
  if (failure_.empty()) failure_ += message;
}

Node* Fragments::parse(const char* what, const TokenStream& toks, FragmentParse f) {
  Text error;
  Node* n = parse_fragment(arena_, toks, f, kGeneratedNesting, error);
  if (!n) {
    fail(refused_fragment(what, toks, error).view());
  }
  return n;
}

Node* Fragments::generated(const char* what, const TokRefs& toks, FragmentParse f) {
  if (check_ && !parses(what, toks, f)) return nullptr;
  return Generated::make(arena_, toks).node();
}

bool Fragments::parses(const char* what, const TokRefs& toks, FragmentParse f) {
  TokenStream copies;
  copies.reserve(toks.size());
  for (const Tok* t : toks) copies.push_back(*t);
  // The tree is only looked at, so it goes with an arena of its own as soon
  // as it is checked (texts the parser makes go to the call's arena): kept,
  // the checked copies of every method's fragments would hold about as much
  // memory as the rest of the call.
  Arena scratch(arena_);
  Text error;
  if (parse_fragment(scratch, copies, f, kGeneratedNesting, error) != nullptr) return true;
  fail(refused_fragment(what, copies, error).view());
  return false;
}

Node* Fragments::attr(const TokenStream& toks) {
  return parse("attribute", toks, [](Parser& p) { return p.parse_attr(); });
}

Node* Fragments::where_pred(const TokenStream& toks) {
  return parse("where-predicate", toks, [](Parser& p) { return p.parse_where_pred(); });
}

Node* Fragments::bound(const TokenStream& toks) {
  return parse("bound", toks, [](Parser& p) { return p.parse_bound(); });
}

Node* Fragments::type(const TokenStream& toks) {
  return parse("type", toks, [](Parser& p) { return p.parse_type(); });
}

Node* Fragments::path(const TokenStream& toks) {
  return parse("path", toks, [](Parser& p) { return p.parse_path(PathStyle::Expr); });
}

Node* Fragments::fixed_attr_at(const void* key, const TemplatePiece* pieces, size_t count) {
  for (size_t i = 0; i < fixed_count_; ++i) {
    if (fixed_[i].key == key) return arena_.clone(*fixed_[i].node);
  }
  TokenStream toks;
  toks.reserve(count);
  templates::write_pieces(pieces, count, toks, kCall, {});
  Node* n = attr(toks);
  if (!n) return nullptr;
  if (fixed_count_ < kFixedAttrs) fixed_[fixed_count_++] = FixedAttr{key, n};
  return arena_.clone(*n);
}

Node* Fragments::ret_type(const TokRefs& toks) {
  return generated("return type", toks, [](Parser& p) {
    // A missing return type is no error to the optional parser, so it is made one here.
    Node* n = p.parse_ret_type_opt();
    return n ? n : p.fail_expected("`->`");
  });
}

Node* Fragments::stmts(const TokRefs& toks) {
  return generated("statement list", toks, [](Parser& p) { return p.parse_stmt_list(); });
}

}  // namespace quorvel
