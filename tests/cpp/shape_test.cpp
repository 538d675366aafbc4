// The shape checker: the grammars of kinds.def read, whole trees are held to
// them, and what does not fit is reported with its path.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devkit/grammar.h"
#include "devkit/shape.h"
#include "expr_test_support.h"
#include "syntax/access.h"
#include "syntax/groups.h"
#include "test_support.h"

namespace quorvel::testing {
namespace {

TEST(Shape, EveryGrammarReads) { EXPECT_EQ(check_grammars(), ""); }

// Reading the notation: a malformed grammar is refused with a reason.
TEST(Shape, MalformedNotationIsRefused) {
  for (const char* text : {"Sep<Type", "Sep<Type, `,`", "(Type", "`;", "NoSuchKind", "Type )", "Attr(outer)"}) {
    Grammar g;
    std::string error;
    EXPECT_FALSE(g.read(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// The matcher on hand-built nodes: separators, repetition, alternatives and
// the token classes of the notation.
TEST(Shape, GrammarMatchesElementSequences) {
  struct Case {
    const char* grammar;
    const char* elems;  // I identifier, `,` comma, + plus, L literal, T a TypePath node
    bool fits;
  };
  const Case cases[] = {
      {"Sep<Ident, `,`>", "", true},        {"Sep<Ident, `,`>", "I,I,", true},
      {"Sep<Ident, `,`>", "I,,I", false},   {"Sep<Ident, `,`>", ",", false},
      {"Ident+ Literal?", "IIL", true},     {"Ident+ Literal?", "L", false},
      {"(Type | Literal) `+`*", "T++", true}, {"(Type | Literal) `+`*", "I", false},
      {"`,` `+`", "+,", false},             {"Tok* Type", "I,L+T", true},
  };
  for (const Case& c : cases) {
    Grammar g;
    std::string error;
    ASSERT_TRUE(g.read(c.grammar, error)) << error;
    Arena arena;
    Node* n = arena.make(NodeKind::Error);
    for (const char* e = c.elems; *e; ++e) {
      const Span s = span::call_site();
      if (*e == 'I') arena.push_copy(*n, Tok::ident("x", s));
      if (*e == 'L') arena.push_copy(*n, Tok::literal("1", s));
      if (*e == ',' || *e == '+') arena.push_copy(*n, Tok::punct(*e, false, s));
      if (*e == 'T') arena.push(*n, arena.make(NodeKind::TypePath));
    }
    MatchScratch scratch;
    EXPECT_EQ(g.first_misfit(*n, scratch) == Grammar::kFits, c.fits) << c.grammar << " on " << c.elems;
  }
}

// Trees edited out of shape are caught at the right node.
TEST(Shape, ReportsTheFirstMisfitWithItsPath) {
  struct Case {
    const char* text;
    std::function<void(Arena& arena, Node& file)> edit;
    const char* report;  // the start of what check_shape says
  };
  auto method_sig = [](Node& file) -> Node& {
    Node& trait = *file.elems()[0].node();
    return *child(*child(trait, NodeKind::ItemFn), NodeKind::Signature);
  };
  const Case cases[] = {
      {"trait T { fn f(&self) -> u8 where Self: Sized; }",
       [&](Arena& arena, Node& file) {
         Node& sig = method_sig(file);
         const size_t w = find_node(sig, NodeKind::WhereClause);
         const Elem where = sig.elems()[w];
         erase_elem(sig, w);
         insert_elem(arena, sig, 2, where);
       },
       "File/ItemTrait[0]/ItemFn[3]/Signature[0]: element 2 (WhereClause) does not fit Signature"},
      {"trait T { fn f(&self) -> u8; }",
       [&](Arena&, Node& file) {
         Node& ret = *child(method_sig(file), NodeKind::RetType);
         erase_elem(ret, 2);
       },
       "File/ItemTrait[0]/ItemFn[3]/Signature[0]/RetType[3]: the elements end early"},
      {"fn f() { x }",
       [](Arena&, Node& file) {
         Node& block = *child(*file.elems()[0].node(), NodeKind::Block);
         erase_elem(block, block.size() - 1);
       },
       "File/ItemFn[0]/Block[1]: the elements end early"},
      {"fn f() {}",
       [](Arena& arena, Node& file) {
         Node& fn = *file.elems()[0].node();
         insert_elem(arena, fn, 0, Elem::of(arena.token(Tok::close(Delim::Paren, span::call_site()))));
       },
       "File/ItemFn[0]: element 0 (Close)) does not fit ItemFn"},
      {"#![a] fn f() {}",
       [](Arena&, Node& file) { std::swap(file.elems()[0], file.elems()[1]); },
       "File: element 1 (Attr) does not fit File"},
      // A holder of attributes on their way to their node, left in the tree.
      {"#[a] fn f() {}",
       [](Arena& arena, Node& file) {
         Node& fn = *file.elems()[0].node();
         Node* pending = arena.make(NodeKind::Pending);
         arena.push(*pending, fn.elems()[0]);
         fn.elems()[0] = Elem::of(pending);
       },
       "File/ItemFn[0]: element 0 (Pending) does not fit ItemFn"},
  };
  for (const Case& c : cases) {
    auto p = parse_file_text(c.text);
    ASSERT_TRUE(p->ok()) << p->error;
    c.edit(p->arena, *p->node);
    const std::string report = check_shape(*p->node);
    EXPECT_EQ(report.substr(0, std::string(c.report).size()), c.report) << report;
  }
}

// Group tokens must pair up within their node, whatever the grammar allows
// between them.
TEST(Shape, UnbalancedGroupsDoNotFit) {
  auto p = parse_file_text("m! { (a) }");
  ASSERT_TRUE(p->ok()) << p->error;
  Node& call = *child(*p->node->elems()[0].node(), NodeKind::MacroCall);
  Tok bracket = call.elems()[3].tok();
  bracket.delim = Delim::Bracket;  // `{ [a) }`
  call.set(3, Elem::of(p->arena.token(bracket)));
  EXPECT_NE(check_shape(*p->node).find("closes no group of its own"), std::string::npos)
      << check_shape(*p->node);
}

// A forwarded fragment fits wherever what it holds fits, and only there: a
// forwarded expression does not stand for a parameter's type.
TEST(Shape, ForwardedFitsAsItsContents) {
  auto toks = with_invisible_groups("fn f(x: $[u8]) { $[1] }");
  Arena arena;
  Parser parser(arena, toks->tokens);
  Node* file = parser.parse_all([&] { return parser.parse_file(); });
  ASSERT_TRUE(file) << parser.error().message;
  EXPECT_EQ(check_shape(*file), "");
  Node& fn = *file->elems()[0].node();
  Node& params = *child(*child(fn, NodeKind::Signature), NodeKind::ParamList);
  Node& param = *child(params, NodeKind::Param);
  Node& stmt = *child(*child(fn, NodeKind::Block), NodeKind::StmtExpr);
  std::swap(param.elems()[find_node(param, NodeKind::Forwarded)],
            stmt.elems()[find_node(stmt, NodeKind::Forwarded)]);
  EXPECT_NE(check_shape(*file).find("(Forwarded) does not fit Param"), std::string::npos)
      << check_shape(*file);
}

// Every invisible group is a Forwarded node of its own: a marker kept as a
// token of another node does not fit, and a forwarded lifetime stands where
// a lifetime may, not where a type may.
TEST(Shape, MarkersOnlyInForwardedNodes) {
  auto toks = with_invisible_groups("fn f(x: &$['a] u8) $[{ }]");
  Arena arena;
  Parser parser(arena, toks->tokens);
  Node* file = parser.parse_all([&] { return parser.parse_file(); });
  ASSERT_TRUE(file) << parser.error().message;
  EXPECT_EQ(check_shape(*file), "");
  Node& fn = *file->elems()[0].node();
  Node& sig = *child(fn, NodeKind::Signature);
  Node& param = *child(*child(sig, NodeKind::ParamList), NodeKind::Param);
  Node& ref = *child(param, NodeKind::TypeRef);
  const size_t group_at = find_node(ref, NodeKind::Forwarded);
  ASSERT_NE(group_at, kNone);
  Node& group = *ref.elems()[group_at].node();
  Node& lifetime = *group_content(group);
  ASSERT_EQ(lifetime.kind, NodeKind::Lifetime);

  // The forwarded lifetime where the referenced type goes.
  const size_t type_at = find_node(ref, NodeKind::TypePath);
  std::swap(ref.elems()[group_at], ref.elems()[type_at]);
  EXPECT_NE(check_shape(*file).find("does not fit TypeRef"), std::string::npos)
      << check_shape(*file);
  std::swap(ref.elems()[group_at], ref.elems()[type_at]);
  EXPECT_EQ(check_shape(*file), "");

  // The markers as tokens at the edges of the Lifetime itself.
  arena.insert(lifetime, 0, group.elems().front());
  arena.push(lifetime, group.elems().back());
  ref.set(group_at, Elem::of(&lifetime));
  EXPECT_NE(check_shape(*file).find("does not fit Lifetime"), std::string::npos)
      << check_shape(*file);
}

// Pre-built tokens stand for any node (a return type, a block's
// statements), not for a token or an attribute.
TEST(Shape, GeneratedStandsForNodes) {
  auto p = parse_file_text("#[a] fn f() -> u8 { x }");
  ASSERT_TRUE(p->ok()) << p->error;
  Node& fn = *p->node->elems()[0].node();
  Node& sig = *child(fn, NodeKind::Signature);
  Node& body = *child(fn, NodeKind::Block);
  Arena& arena = p->arena;
  sig.elems()[find_node(sig, NodeKind::RetType)] = Elem::of(arena.make(NodeKind::Generated));
  body.elems()[1] = Elem::of(arena.make(NodeKind::Generated));
  EXPECT_EQ(check_shape(*p->node), "");
  sig.elems()[0] = Elem::of(arena.make(NodeKind::Generated));  // the `fn`
  EXPECT_NE(check_shape(*p->node), "");
  // In the place of the first of two attributes it could only be a
  // visibility, which no attribute follows.
  auto q = parse_file_text("#[a] #[b] struct S;");
  ASSERT_TRUE(q->ok()) << q->error;
  Node& item = *q->node->elems()[0].node();
  item.elems()[0] = Elem::of(q->arena.make(NodeKind::Generated));
  EXPECT_NE(check_shape(*q->node).find("element 1 (Attr)"), std::string::npos) << check_shape(*q->node);
}

}  // namespace
}  // namespace quorvel::testing
