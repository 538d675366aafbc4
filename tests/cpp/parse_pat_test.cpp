// Patterns: tree shapes, losslessness, rejection of malformed input and the
// nesting bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace quorvel::testing {
namespace {

struct Case {
  const char* text;
  const char* dump;
};

void expect_pat_dumps(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto p = parse_pat_text(c.text);
    EXPECT_EQ(p->dump(), c.dump) << "input: " << c.text;
    EXPECT_TRUE(round_trips(*p)) << "input: " << c.text;
  }
}

TEST(ParsePat, BindingsAndWildcards) {
  expect_pat_dumps({
      {"x", "(PatIdent x)"},
      // A lone capitalised identifier is still a binding (or a unit
      // struct, which name resolution tells apart).
      {"None", "(PatIdent None)"},
      {"mut x", "(PatIdent mut x)"},
      {"ref mut x", "(PatIdent ref mut x)"},
      {"r#type", "(PatIdent r#type)"},
      {"self", "(PatIdent self)"},
      {"x @ Some(_)",
       "(PatIdent x @ (PatTupleStruct (Path (PathSegment Some)) ( (PatWild _) )))"},
      {"x @ 1..=5", "(PatIdent x @ (PatRange (ExprLit 1) . . = (ExprLit 5)))"},
      {"_", "(PatWild _)"},
  });
}

TEST(ParsePat, LiteralsAndRanges) {
  expect_pat_dumps({
      {"-1", "(PatLit (ExprUnary - (ExprLit 1)))"},
      {"-1.5", "(PatLit (ExprUnary - (ExprLit 1.5)))"},
      {"b'a'", "(PatLit (ExprLit b'a'))"},
      {"\"s\"", "(PatLit (ExprLit \"s\"))"},
      {"true", "(PatLit (ExprLit true))"},
      {"1..=5", "(PatRange (ExprLit 1) . . = (ExprLit 5))"},
      {"'a'..='z'", "(PatRange (ExprLit 'a') . . = (ExprLit 'z'))"},
      {"-5..-1", "(PatRange (ExprUnary - (ExprLit 5)) . . (ExprUnary - (ExprLit 1)))"},
      {"5..", "(PatRange (ExprLit 5) . .)"},
      {"..=b", "(PatRange . . = (ExprPath (Path (PathSegment b))))"},
      {"a...b",
       "(PatRange (ExprPath (Path (PathSegment a))) . . . (ExprPath (Path (PathSegment b))))"},
      {"i32::MIN..=0",
       "(PatRange (ExprPath (Path (PathSegment i32) : : (PathSegment MIN))) . . = (ExprLit 0))"},
      {"const { 1 + 2 }",
       "(PatConst (ExprConstBlock const (Block { (StmtExpr (ExprBinary (ExprLit 1) + (ExprLit "
       "2))) })))"},
      {"0..=const { N }",
       "(PatRange (ExprLit 0) . . = (ExprConstBlock const (Block { (StmtExpr (ExprPath (Path "
       "(PathSegment N)))) })))"},
  });
}

TEST(ParsePat, PathsStructsAndTupleStructs) {
  expect_pat_dumps({
      {"Enum::A", "(PatPath (Path (PathSegment Enum) : : (PathSegment A)))"},
      {"<T>::C",
       "(PatPath (Path (QSelf < (TypePath (Path (PathSegment T))) >) : : (PathSegment C)))"},
      {"Self", "(PatPath (Path (PathSegment Self)))"},
      {"Some(ref mut x)", "(PatTupleStruct (Path (PathSegment Some)) ( (PatIdent ref mut x) ))"},
      {"Some(A | B)",
       "(PatTupleStruct (Path (PathSegment Some)) ( (PatOr (PatIdent A) | (PatIdent B)) ))"},
      {"S(a, .., z,)",
       "(PatTupleStruct (Path (PathSegment S)) ( (PatIdent a) , (PatRest . .) , (PatIdent z) , "
       "))"},
      {"Point { x, y: 0, .. }",
       "(PatStruct (Path (PathSegment Point)) { (PatField (PatIdent x)) , (PatField y : "
       "(PatLit (ExprLit 0))) , . . })"},
      {"S { 0: x, ref mut y, box z, }",
       "(PatStruct (Path (PathSegment S)) { (PatField 0 : (PatIdent x)) , (PatField (PatIdent "
       "ref mut y)) , (PatField box (PatIdent z)) , })"},
      {"Foo::Bar { .. }", "(PatStruct (Path (PathSegment Foo) : : (PathSegment Bar)) { . . })"},
      {"Self { x }", "(PatStruct (Path (PathSegment Self)) { (PatField (PatIdent x)) })"},
      {"Vec::<u8> { .. }",
       "(PatStruct (Path (PathSegment Vec (GenericArgs : : < (TypePath (Path (PathSegment "
       "u8))) >))) { . . })"},
  });
}

TEST(ParsePat, TuplesSlicesReferencesBoxes) {
  expect_pat_dumps({
      {"(a, b)", "(PatTuple ( (PatIdent a) , (PatIdent b) ))"},
      {"(a,)", "(PatTuple ( (PatIdent a) , ))"},
      {"(a)", "(PatParen ( (PatIdent a) ))"},
      {"()", "(PatTuple ( ))"},
      // `(..)` is a tuple with a rest, not a parenthesized rest.
      {"(..)", "(PatTuple ( (PatRest . .) ))"},
      {"[a, .., b]", "(PatSlice [ (PatIdent a) , (PatRest . .) , (PatIdent b) ])"},
      {"[first, rest @ ..]",
       "(PatSlice [ (PatIdent first) , (PatIdent rest @ (PatRest . .)) ])"},
      {"[]", "(PatSlice [ ])"},
      {"&(a, b)", "(PatRef & (PatTuple ( (PatIdent a) , (PatIdent b) )))"},
      {"&&x", "(PatRef & (PatRef & (PatIdent x)))"},
      {"&mut x", "(PatRef & mut (PatIdent x))"},
      {"box p", "(PatBox box (PatIdent p))"},
      {"box (a, b)", "(PatBox box (PatTuple ( (PatIdent a) , (PatIdent b) )))"},
  });
}

TEST(ParsePat, OrPatterns) {
  expect_pat_dumps({
      {"A | B", "(PatOr (PatIdent A) | (PatIdent B))"},
      {"| A | B", "(PatOr | (PatIdent A) | (PatIdent B))"},
      {"| A", "(PatOr | (PatIdent A))"},
      {"1 | 2..=3 | _",
       "(PatOr (PatLit (ExprLit 1)) | (PatRange (ExprLit 2) . . = (ExprLit 3)) | (PatWild _))"},
      {"(Ok(x) | Err(x),)",
       "(PatTuple ( (PatOr (PatTupleStruct (Path (PathSegment Ok)) ( (PatIdent x) )) | "
       "(PatTupleStruct (Path (PathSegment Err)) ( (PatIdent x) ))) , ))"},
  });
}

TEST(ParsePat, NoTopAltStopsAtTheBar) {
  std::string source = "x | y";
  Lexed lexed;
  LexError err;
  ASSERT_TRUE(lex(source, lexed, err));
  Arena arena;
  Parser p(arena, lexed.tokens);
  Node* n = p.parse_pat_no_top_alt();
  ASSERT_TRUE(n);
  EXPECT_EQ(dump(*n), "(PatIdent x)");
  EXPECT_TRUE(p.peek_punct('|'));
}

TEST(ParsePat, MacrosAndAttributes) {
  expect_pat_dumps({
      {"m!(a, b)", "(PatMacro (MacroCall (Path (PathSegment m)) ! ( a , b )))"},
      {"S { #[cfg(x)] a, #[cfg(y)] .. }",
       "(PatStruct (Path (PathSegment S)) { (PatField (Attr # [ (Path (PathSegment cfg)) ( x ) "
       "]) (PatIdent a)) , (Attr # [ (Path (PathSegment cfg)) ( y ) ]) . . })"},
      {"(#[a] x, y)",
       "(PatTuple ( (PatAttr (Attr # [ (Path (PathSegment a)) ]) (PatIdent x)) , (PatIdent y) "
       "))"},
  });
}

TEST(ParsePat, RoundTrips) {
  const char* texts[] = {
      "Some(Foo { a: (x, ref y), b: [1, .., 9], .. }) | None",
      "&mut [ref a @ .., Enum::V(_, -1..=1)]",
      "<Self as Trait>::CONST",
      "(0..=9, 'a'..='z', b'0'...b'9')",
      "Struct { r#type: t, 0: zero }",
  };
  for (const char* text : texts) {
    auto p = parse_pat_text(text);
    EXPECT_TRUE(p->ok()) << text << ": " << p->error;
    EXPECT_TRUE(round_trips(*p)) << text;
  }
}

TEST(ParsePat, RejectsMalformedInput) {
  const char* texts[] = {
      "",        "ref",           "mut",        "ref 1",     "x @",         "Some(x y)",
      "S { x: }", "S { .., x }",  "S { .. , }", "1..=",      "..=",         "&",
      "box",     "x |",           "(a b)",      "[a b]",     "a::",         "const",
      "S { 0 }", "x y",           "|",          "ref mut _", "-x",          "S { ref }",
      "fn",      "<T>",           "1 ..= 2 3",  "mut Some(x)",
  };
  for (const char* text : texts) {
    auto p = parse_pat_text(text);
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
    EXPECT_FALSE(p->error.empty()) << text;
  }
}

TEST(ParsePat, InvisibleGroups) {
  Span s = span::call_site();
  auto group = [&](TokenStream& toks, std::vector<Tok> inner) {
    toks.push_back(Tok::open(Delim::None, s));
    for (const Tok& t : inner) toks.push_back(t);
    toks.push_back(Tok::close(Delim::None, s));
  };
  struct GroupCase {
    TokenStream toks;
    const char* dump;
  };
  std::vector<GroupCase> cases(4);
  // A forwarded pattern.
  group(cases[0].toks, {Tok::punct('&', false, s), Tok::ident("x", s)});
  cases[0].dump = "(PatGroup \u00ab (PatRef & (PatIdent x)) \u00bb)";
  // A forwarded path called as a tuple struct: `$p(x)`.
  group(cases[1].toks, {Tok::ident("E", s), Tok::punct(':', true, s),
                        Tok::punct(':', false, s), Tok::ident("V", s)});
  cases[1].toks.push_back(Tok::open(Delim::Paren, s));
  cases[1].toks.push_back(Tok::ident("x", s));
  cases[1].toks.push_back(Tok::close(Delim::Paren, s));
  cases[1].dump =
      "(PatTupleStruct (Path \u00ab (Path (PathSegment E) : : (PathSegment V)) \u00bb) ( "
      "(PatIdent x) ))";
  // Forwarded range bounds: `$a..=$b`.
  group(cases[2].toks, {Tok::literal("1", s)});
  cases[2].toks.push_back(Tok::punct('.', true, s));
  cases[2].toks.push_back(Tok::punct('.', true, s));
  cases[2].toks.push_back(Tok::punct('=', false, s));
  group(cases[2].toks, {Tok::ident("MAX", s)});
  cases[2].dump =
      "(PatRange (ExprGroup \u00ab (ExprLit 1) \u00bb) . . = (ExprGroup \u00ab (ExprPath (Path "
      "(PathSegment MAX))) \u00bb))";
  // A group holding no pattern fails cleanly.
  group(cases[3].toks, {Tok::punct(';', false, s)});
  cases[3].dump = "";
  for (const GroupCase& c : cases) {
    Arena arena;
    Parser p(arena, c.toks);
    Node* n = p.parse_all([&] { return p.parse_pat(); });
    if (*c.dump == '\0') {
      EXPECT_EQ(n, nullptr);
      EXPECT_FALSE(p.ok());
      continue;
    }
    ASSERT_TRUE(n) << p.error().message;
    EXPECT_EQ(dump(*n), c.dump);
  }
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ParsePat, DeepNestingFailsWithAnErrorInsteadOfOverflowing) {
  struct DepthCase {
    std::string text;
    bool ok;
  };
  const std::vector<DepthCase> cases = {
      {repeat("(", 500) + "x" + repeat(")", 500), true},
      {repeat("(", 2000) + "x" + repeat(")", 2000), false},
      {repeat("&", 500) + "x", true},
      {repeat("&", 2000) + "x", false},
      {repeat("[", 2000) + "x" + repeat("]", 2000), false},
      {repeat("S { a: ", 2000) + "x" + repeat(" }", 2000), false},
      {repeat("x @ ", 2000) + "_", false},
      {repeat("Some(", 2000) + "x" + repeat(")", 2000), false},
  };
  for (const DepthCase& c : cases) {
    auto p = parse_pat_text(c.text);
    EXPECT_EQ(p->ok(), c.ok) << c.text.substr(0, 20) << ": " << p->error;
    if (!c.ok) {
      EXPECT_NE(p->error.find("nesting too deep"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
