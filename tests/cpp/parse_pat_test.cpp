// Patterns: bindings, tuples, slices and references, the stop before a
// top-level `|`, losslessness, rejection of malformed input and the nesting
// bound. Literal, range, path, struct, or- and forwarded patterns are in the
// golden files tests/dump/pat_*.rs beside their .dump files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace quorvel::testing {
namespace {

// Pairs pattern source with the exact dump the parser must give for it. Rows of this type go
// through expect_pat_dumps, which checks both the tree and the printed tokens; tests that need the
// parser's position, an error message or mere acceptance drive the parse on their own.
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

// The dump shows operators one character at a time, so the `..=` of `x @ 1..=5` is expected as `.
// . =`.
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

// For a single binding the trailing comma decides: `(a,)` gives a PatTuple that keeps its `,`,
// `(a)` a PatParen. `&&x` gives two nested PatRef nodes, one for each `&`.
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

// Builds the tokens, arena and parser by hand because the parser itself must be looked at after
// the call, to see which token it stopped on.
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
  // The dump alone would not show a `|` that had been consumed, so the bar must still be the next
  // token.
  EXPECT_TRUE(p.peek_punct('|'));
}

TEST(ParsePat, RoundTrips) {
  const char* texts[] = {
      "Some(Foo { a: (x, ref y), b: [1, .., 9], .. }) | None",
      "&mut [ref a @ .., Enum::V(_, -1..=1)]",
      "<Self as Trait>::CONST",
      "(0..=9, 'a'..='z', b'0'...b'9')",
      "Struct { r#type: t, 0: zero }",
  };
  // Only success and the printed tokens are checked here; a tree of the wrong shape that prints
  // the same tokens would pass.
  for (const char* text : texts) {
    auto p = parse_pat_text(text);
    EXPECT_TRUE(p->ok()) << text << ": " << p->error;
    EXPECT_TRUE(round_trips(*p)) << text;
  }
}

TEST(ParsePat, RejectsMalformedInput) {
  // Besides unfinished patterns there are complete ones with something left over, such as `x y`
  // and `1 ..= 2 3`: parse_pat_text must take the whole input or fail. The rows `S { .., x }` and
  // `S { .. , }` hold that nothing, not even a comma, may follow the rest in a struct pattern.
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

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 100,000 levels are far more than the thread's stack holds.
TEST(ParsePat, DeepNestingFailsWithAnErrorInsteadOfOverflowing) {
  // Owns its text because the inputs are joined at run time; a const char* as in Case would point
  // into a temporary string that is gone once the table is built.
  struct DepthCase {
    std::string text;
    bool ok;
  };
  const int deep = 100000;
  // Closed with `,)` the same parentheses become nested tuples instead of nested PatParen nodes,
  // so both endings are tried at 2000 and at 100,000 levels.
  const std::vector<DepthCase> cases = {
      {repeat("(", 500) + "x" + repeat(")", 500), true},
      {repeat("(", 2000) + "x" + repeat(")", 2000), true},
      {repeat("(", 2000) + "x" + repeat(",)", 2000), true},
      {repeat("(", deep) + "x" + repeat(")", deep), false},
      {repeat("(", deep) + "x" + repeat(",)", deep), false},
      {repeat("&", 500) + "x", true},
      {repeat("&", deep) + "x", false},
      {repeat("[", deep) + "x" + repeat("]", deep), false},
      {repeat("S { a: ", deep) + "x" + repeat(" }", deep), false},
      {repeat("x @ ", deep) + "_", false},
      {repeat("Some(", deep) + "x" + repeat(")", deep), false},
  };
  for (const DepthCase& c : cases) {
    auto p = parse_pat_text(c.text);
    EXPECT_EQ(p->ok(), c.ok) << c.text.substr(0, 20) << ": " << p->error;
    if (!c.ok) {
      // Apart from their depth these inputs are well formed, so a plain syntax error would mean
      // the parser gave up for the wrong reason.
      EXPECT_NE(p->error.find("nesting too deep"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
