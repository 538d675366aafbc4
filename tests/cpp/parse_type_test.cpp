// Paths, types, bounds, generic parameters and where clauses: where a
// grammar stops early, path styles, losslessness, rejection of malformed
// input and the nesting bound. The trees of types, bounds, generics and
// where clauses are in the golden files tests/dump/type_*.rs, bounds.rs,
// generics.rs and where.rs beside their .dump files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/token_text.h"
#include "test_support.h"

namespace quorvel::testing {
namespace {

// Pairs source with the exact dump of its tree. Parses that must take the whole input go through
// the parse_*_text helpers, which return a Parsed; those that must stop early go through
// parse_prefix, which also reports the leftover text. Either result can be checked for a tree
// whose tokens match the input one for one.
struct Case {
  const char* text;
  const char* dump;
};

// Every token of the input is in the tree, in order, with spacing and spans.
// (The printer drops empty parameter lists and bound-less colons on purpose,
// so this compares the raw token walk.)
bool lossless(const Parsed& p) {
  if (!p.node) return false;
  TokenStream flat;
  flatten(*p.node, flat);
  // Comparing sizes first catches a token missing or added at the end and keeps the shared index
  // of the loop inside both streams.
  if (flat.size() != p.lexed.tokens.size()) return false;
  for (size_t i = 0; i < flat.size(); ++i) {
    if (!same_token(flat[i], p.lexed.tokens[i], true)) return false;
  }
  return true;
}

// Takes a plain function pointer, so the named parse_*_text helpers fit but a lambda with captures
// does not.
void expect_dumps(const std::vector<Case>& cases,
                  std::unique_ptr<Parsed> (*parse)(std::string_view)) {
  for (const Case& c : cases) {
    auto p = parse(c.text);
    EXPECT_EQ(p->dump(), c.dump) << "input: " << c.text;
    EXPECT_TRUE(lossless(*p)) << "input: " << c.text;
  }
}

// The optional parser can return null without having met a malformed list. Handing null on to
// fail_here makes text without generics a failed parse too.
std::unique_ptr<Parsed> parse_generics_text(std::string_view text) {
  return parse_text(text, [](Parser& p) {
    Node* n = p.parse_generics_opt();
    return n ? n : p.fail_here("no generics");
  });
}

std::unique_ptr<Parsed> parse_where_text(std::string_view text) {
  return parse_text(text, [](Parser& p) {
    Node* n = p.parse_where_clause_opt();
    return n ? n : p.fail_here("no where clause");
  });
}

// Needs no null case for an empty list, which gives a Bounds node, as the EmptyListIsANode test
// holds.
std::unique_ptr<Parsed> parse_bounds_text(std::string_view text) {
  return parse_text(text, [](Parser& p) { return p.parse_bounds(); });
}

// Parses a prefix of `text` with `parse` and reports the tree and the
// tokens left over, for the places where a grammar must stop early.
struct Prefix {
  // The tree's dump, or `lex error`, or `error: ` and the parser's message, so a comparison with
  // the expected tree also shows why a parse failed.
  std::string dump;
  // Printed again from the tokens, not cut from the source, so `(x)` comes back as `( x )`.
  std::string rest;
  // Starts false so that the early returns in parse_prefix report a failed parse as not lossless.
  bool lossless = false;
};

// The arena, tokens and parser are locals, so the tree is dumped and the rest turned into text
// before returning; a Node pointer in the result would dangle.
Prefix parse_prefix(std::string_view text, const std::function<Node*(Parser&)>& parse) {
  Prefix out;
  std::string source(text);
  Lexed lexed;
  LexError lex_error;
  if (!lex(source, lexed, lex_error)) {
    out.dump = "lex error";
    return out;
  }
  Arena arena;
  Parser parser(arena, lexed.tokens);
  Node* n = parse(parser);
  if (!n) {
    out.dump = "error: " + to_string(parser.error().message);
    return out;
  }
  out.dump = dump(*n);
  // Serves as the count of tokens consumed: for `a < b` in expression style it is 1, so the rest
  // starts at the `<`.
  uint32_t used = parser.tree_index(0);
  out.rest = to_text(TokenStream(lexed.tokens.begin() + used, lexed.tokens.end()));
  TokenStream flat;
  flatten(*n, flat);
  // The tree has to hold exactly the consumed tokens. The loop below runs only if the sizes agree,
  // which keeps flat[i] in range, and it ends at the first mismatch.
  out.lossless = flat.size() == used;
  for (size_t i = 0; out.lossless && i < used; ++i) {
    out.lossless = same_token(flat[i], lexed.tokens[i], true);
  }
  return out;
}

// ---- Types ----------------------------------------------------------------

TEST(ParseType, TuplesParensNeverInfer) {
  expect_dumps(
      {
          {"()", "(TypeTuple ( ))"},
          {"(T,)", "(TypeTuple ( (TypePath (Path (PathSegment T))) , ))"},
          {"(A, B)",
           "(TypeTuple ( (TypePath (Path (PathSegment A))) , (TypePath (Path (PathSegment B))) "
           "))"},
          {"(T)", "(TypeParen ( (TypePath (Path (PathSegment T))) ))"},
          {"!", "(TypeNever !)"},
          {"_", "(TypeInfer _)"},
          {"Vec<_>", "(TypePath (Path (PathSegment Vec (GenericArgs < (TypeInfer _) >))))"},
      },
      parse_type_text);
}

TEST(ParseType, BoundsStopWhereAPlusMayNotFollow) {
  struct PrefixCase {
    const char* text;
    const char* dump;
    const char* rest;
  };
  // parse_type_no_bounds takes one bound after `impl` or `dyn` and leaves the `+`. In the `fn()`
  // row the return type must not swallow the `+` either.
  const std::vector<PrefixCase> cases = {
      {"impl A + B",
       "(TypeImplTrait impl (Bounds (TraitBound (Path (PathSegment A)))))", "+ B"},
      {"dyn A + 'a", "(TypeTraitObject dyn (Bounds (TraitBound (Path (PathSegment A)))))",
       "+ 'a"},
      {"fn() -> u8 + Send",
       "(TypeFnPtr fn ( ) (RetType - > (TypePath (Path (PathSegment u8)))))", "+ Send"},
      {"Trait + Send", "(TypePath (Path (PathSegment Trait)))", "+ Send"},
  };
  for (const PrefixCase& c : cases) {
    Prefix p = parse_prefix(c.text, [](Parser& q) { return q.parse_type_no_bounds(); });
    EXPECT_EQ(p.dump, c.dump) << c.text;
    EXPECT_EQ(p.rest, c.rest) << c.text;
    EXPECT_TRUE(p.lossless) << c.text;
  }
}

TEST(ParseType, ClosingAngleKeepsTheFollowingTokenAsLexed) {
  // `>>=` and `>=` after a generic list: one `>` per list, the rest stays.
  struct PrefixCase {
    const char* text;
    const char* rest;
  };
  // `Vec<u8>>= x` closes its single list with the first `>` and leaves `>=`. That the rest is
  // expected as `>=`, not `> =`, shows that the leftover tokens keep their spacing when the one
  // before them is taken.
  for (const PrefixCase& c : std::vector<PrefixCase>{{"Vec<Vec<u8>>= x", "= x"},
                                                     {"Vec<u8>= x", "= x"},
                                                     {"Vec<u8>>= x", ">= x"},
                                                     {"Vec<u8>>> x", ">> x"}}) {
    Prefix p = parse_prefix(c.text, [](Parser& q) { return q.parse_type(); });
    EXPECT_EQ(p.rest, c.rest) << c.text;
    EXPECT_TRUE(p.lossless) << c.text;
  }
}

TEST(ParseType, RoundTrips) {
  // None of these has an empty parameter list or a colon without bounds, the forms the printer
  // drops, so round_trips can be used in place of lossless.
  const char* texts[] = {
      "HashMap<&'a str, Vec<(u8, [i32; 3])>>",
      "<T as Iterator>::Item",
      "impl Iterator<Item = impl Fn(&u8) -> Option<u8> + Send> + 'a",
      "Pin<Box<dyn Future<Output = Result<(), Box<dyn Error + Send>>> + Send + 'life0>>",
      "unsafe extern \"system\" fn(*mut c_void, usize) -> i32",
      "&'a mut dyn for<'b> FnMut(&'b [u8]) -> &'b str",
      "::core::option::Option<Self>",
      "impl ?Sized + ~const Drop + use<'a, T>",
      "Foo<{ N * 2 }, -3, 'x'>",
  };
  for (const char* text : texts) {
    auto p = parse_type_text(text);
    EXPECT_TRUE(p->ok()) << text << ": " << p->error;
    EXPECT_TRUE(round_trips(*p)) << text;
  }
}

TEST(ParseType, MacroInTypePosition) {
  // The macro's arguments stay bare tokens: `a b` is no valid type, yet it parses. The second
  // input puts a macro with a longer path inside a generic list, whose closing `>` must still be
  // found after it.
  auto p = parse_type_text("m!(a b)");
  EXPECT_EQ(p->dump(), "(TypeMacro (MacroCall (Path (PathSegment m)) ! ( a b )))");
  auto q = parse_type_text("Vec<path::m![u8]>");
  EXPECT_TRUE(q->ok()) << q->error;
  EXPECT_TRUE(round_trips(*q));
}

TEST(ParseType, RejectsMalformedInput) {
  // `&impl A + B` is refused because the type after `&` may not take a `+`, and `u8 u8` because a
  // second type is left over. `<T>` and `<T>::` lack the segment that must follow a qualified self
  // type.
  const char* texts[] = {
      "",          "&",          "&'a",           "*T",          "Vec<",
      "Vec<T",     "Vec<T,,>",   "Vec<T U>",      "[T; ]",       "[T, U]",
      "(T U)",     "fn(u8 u8)",  "fn",            "fn(u8) ->",   "impl",
      "dyn",       "dyn + Send", "&impl A + B",   "<T as>::X",   "<T>",
      "<T>::",     "Vec<T>::",   "for<'a>",       "u8 u8",       "'a",
      "::",        "X<Item = >", "X<'a T>",       "_::X",        "unsafe u8",
      "extern \"C\" u8", "*const",  "use<'a>",  "Fn(..) -> u8 + +", "X<Item = u8 u8>",
  };
  for (const char* text : texts) {
    auto p = parse_type_text(text);
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
    EXPECT_FALSE(p->error.empty()) << text;
  }
}

// ---- Paths in expression and module style ----------------------------------

TEST(ParsePath, StylesDifferInGenericArguments) {
  struct PathCase {
    PathStyle style;
    const char* text;
    const char* dump;
    const char* rest;
  };
  // Expression style takes `<` as generics only after `::`, since `a < b` must stay a comparison;
  // type style takes it directly and module style not at all. In `a::b::{c}` the second `::` is
  // left in the rest, so a `::` may be consumed only when a segment or generic list follows.
  const std::vector<PathCase> cases = {
      {PathStyle::Expr, "Vec::<u8>::new",
       "(Path (PathSegment Vec (GenericArgs : : < (TypePath (Path (PathSegment u8))) >)) : : "
       "(PathSegment new))",
       ""},
      {PathStyle::Expr, "a < b", "(Path (PathSegment a))", "< b"},
      {PathStyle::Expr, "f(x)", "(Path (PathSegment f))", "( x )"},
      {PathStyle::Expr, "<T as Tr>::f::<U>",
       "(Path (QSelf < (TypePath (Path (PathSegment T))) as (Path (PathSegment Tr)) >) : : "
       "(PathSegment f (GenericArgs : : < (TypePath (Path (PathSegment U))) >)))",
       ""},
      {PathStyle::Expr, "a::b::{c}", "(Path (PathSegment a) : : (PathSegment b))", ":: { c }"},
      {PathStyle::Type, "a::b<T>(x)",
       "(Path (PathSegment a) : : (PathSegment b (GenericArgs < (TypePath (Path (PathSegment "
       "T))) >)))",
       "( x )"},
      {PathStyle::Type, "x as u8 <= y", "(Path (PathSegment x))", "as u8 <= y"},
      {PathStyle::Mod, "std::fmt<T>", "(Path (PathSegment std) : : (PathSegment fmt))", "< T >"},
      {PathStyle::Mod, "self::super::crate",
       "(Path (PathSegment self) : : (PathSegment super) : : (PathSegment crate))", ""},
  };
  for (const PathCase& c : cases) {
    Prefix p = parse_prefix(c.text, [&](Parser& q) { return q.parse_path(c.style); });
    EXPECT_EQ(p.dump, c.dump) << c.text;
    EXPECT_EQ(p.rest, c.rest) << c.text;
    EXPECT_TRUE(p.lossless) << c.text;
  }
}

TEST(ParsePath, RejectsKeywordsAsSegments) {
  // Keywords are refused as the first segment, after `::` and in the trait part of `<T as fn>`,
  // whereas the module-style row above accepts `self`, `super` and `crate`.
  for (const char* text : {"fn", "a::fn", "_", "a::_", "<T as fn>::X", "::", "<T>"}) {
    auto p = parse_text(text, [](Parser& q) { return q.parse_path(PathStyle::Expr); });
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
  }
}

// ---- Bounds, generics, where clauses ---------------------------------------

// The forms of bounds are in tests/dump/bounds.rs; an empty list, which no
// golden case can hold, is a node too.
TEST(ParseBounds, EmptyListIsANode) { expect_dumps({{"", "(Bounds)"}}, parse_bounds_text); }

TEST(ParseBounds, RejectsMalformedBounds) {
  // `Clone + + Send` fails although an empty list is accepted: a bound is required between two
  // `+`. Parentheses may hold one trait bound, not a lifetime or a list.
  for (const char* text : {"?", "~Tr", "Clone + + Send", "use<_>", "use<'a", "(Send", "('a)",
                           "for<'a>", "Clone Send", "(?Sized + Send)"}) {
    auto p = parse_bounds_text(text);
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
  }
}

TEST(ParseGenerics, WhereClauseEndsBeforeTheBody) {
  for (const char* text : {"where T: A {}", "where T: A;", "where T: A, = u8"}) {
    Prefix p = parse_prefix(text, [](Parser& q) { return q.parse_where_clause_opt(); });
    // rfind with position 0 can match only at the start, so this is a prefix test, and an `error:
    // ` dump fails it.
    EXPECT_NE(p.dump.rfind("(WhereClause", 0), std::string::npos) << text << p.dump;
    EXPECT_TRUE(p.lossless) << text;
    EXPECT_FALSE(p.rest.empty()) << text;
  }
}

TEST(ParseGenerics, RejectsMalformedParameters) {
  // A lifetime can be bounded only by lifetimes, hence `<'a: T>` here and `where 'a: T` below. A
  // const parameter needs a type, and a written `=` needs a default after it.
  for (const char* text : {"<T", "<T U>", "<const N>", "<const N: >", "<const N: usize =>",
                           "<'a: T>", "<T: 'a + ,, U>", "<fn>", "<T = >", "<'a + 'b>"}) {
    auto p = parse_generics_text(text);
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
  }
  for (const char* text : {"where T", "where T: A B", "where 'a: T", "where for<'a>"}) {
    auto p = parse_where_text(text);
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
  }
}

// ---- Nesting bound ----------------------------------------------------------

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 100,000 levels are far more than the thread's stack holds.
TEST(ParseType, DeepNestingFailsWithAnErrorInsteadOfOverflowing) {
  struct DepthCase {
    std::string text;
    bool ok;
  };
  const int deep = 100000;
  // The shapes recurse in different places: `fn() -> ` nests to the right with nothing to close,
  // while two repeats of the last row give `<<T>::A>::A`, which nests in the qualified self type
  // at the front.
  const std::vector<DepthCase> cases = {
      {repeat("&", 500) + "u8", true},
      {repeat("&", deep) + "u8", false},
      {repeat("Vec<", 500) + "u8" + repeat(">", 500), true},
      // Four tree levels a level: as deep as the unscaled stack of a
      // sanitizer build holds (DeepNesting.* go to 2000 on a scaled one).
      {repeat("Option<", 1000) + "u8" + repeat(">", 1000), true},
      {repeat("Vec<", deep) + "u8" + repeat(">", deep), false},
      {repeat("(", 500) + "u8" + repeat(")", 500), true},
      {repeat("[", deep) + "u8" + repeat("]", deep), false},
      {repeat("fn() -> ", deep) + "u8", false},
      {repeat("<", deep) + "T" + repeat(">::A", deep), false},
  };
  for (const DepthCase& c : cases) {
    auto p = parse_type_text(c.text);
    EXPECT_EQ(p->ok(), c.ok) << c.text.substr(0, 20) << ": " << p->error;
    if (!c.ok) {
      // Checks the reason as well, since a syntax error would also leave ok() false.
      EXPECT_NE(p->error.find("nesting too deep"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
