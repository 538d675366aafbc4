#include "expand/fragments.h"

#include "parse.h"
#include "syntax/token.h"
#include "syntax/views_tokens.h"

namespace quorvel {

void Fragments::fail(std::string message) {
  if (failure_.empty()) failure_ = std::move(message);
}

Node* Fragments::parse(const char* what, const TokenStream& toks, FragmentParse f) {
  std::string error;
  Node* n = parse_fragment(arena_, toks, f, kGeneratedNesting, error);
  if (!n) {
    fail(std::string("generated ") + what + " `" + to_text(toks) + "` does not parse: " + error);
  }
  return n;
}

Node* Fragments::generated(const char* what, const TokRefs& toks, FragmentParse f) {
  if (check_) {
    TokenStream copies;
    copies.reserve(toks.size());
    for (const Tok* t : toks) copies.push_back(*t);
    if (!parse(what, copies, f)) return nullptr;
  }
  return Generated::make(arena_, toks).node();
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

Node* Fragments::ret_type(const TokRefs& toks) {
  return generated("return type", toks, [](Parser& p) {
    Node* n = p.parse_ret_type_opt();
    return n ? n : p.fail_expected("`->`");
  });
}

Node* Fragments::stmts(const TokRefs& toks) {
  return generated("statement list", toks, [](Parser& p) { return p.parse_stmt_list(); });
}

}  // namespace quorvel
