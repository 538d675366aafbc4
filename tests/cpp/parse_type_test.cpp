// Paths, types, bounds, generic parameters and where clauses: tree shapes,
// losslessness, rejection of malformed input and the nesting bound.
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

// Every token of the input is in the tree, in order, with spacing and spans.
// (The printer drops empty parameter lists and bound-less colons on purpose,
// so this compares the raw token walk.)
bool lossless(const Parsed& p) {
  if (!p.node) return false;
  TokenStream flat;
  flatten(*p.node, flat);
  if (flat.size() != p.lexed.tokens.size()) return false;
  for (size_t i = 0; i < flat.size(); ++i) {
    if (!same_token(flat[i], p.lexed.tokens[i], true)) return false;
  }
  return true;
}

void expect_dumps(const std::vector<Case>& cases,
                  std::unique_ptr<Parsed> (*parse)(std::string_view)) {
  for (const Case& c : cases) {
    auto p = parse(c.text);
    EXPECT_EQ(p->dump(), c.dump) << "input: " << c.text;
    EXPECT_TRUE(lossless(*p)) << "input: " << c.text;
  }
}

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

std::unique_ptr<Parsed> parse_bounds_text(std::string_view text) {
  return parse_text(text, [](Parser& p) { return p.parse_bounds(); });
}

// Parses a prefix of `text` with `parse` and reports the tree and the
// tokens left over, for the places where a grammar must stop early.
struct Prefix {
  std::string dump;
  std::string rest;
  bool lossless = false;
};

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
    out.dump = "error: " + parser.error().message;
    return out;
  }
  out.dump = dump(*n);
  uint32_t used = parser.tree_index(0);
  out.rest = to_text(TokenStream(lexed.tokens.begin() + used, lexed.tokens.end()));
  TokenStream flat;
  flatten(*n, flat);
  out.lossless = flat.size() == used;
  for (size_t i = 0; out.lossless && i < used; ++i) {
    out.lossless = same_token(flat[i], lexed.tokens[i], true);
  }
  return out;
}

// ---- Types ----------------------------------------------------------------

TEST(ParseType, ReferencesPointersSlicesArrays) {
  expect_dumps(
      {
          {"&'a mut [T; N]",
           "(TypeRef & (Lifetime ' a) mut (TypeArray [ (TypePath (Path (PathSegment T))) ; "
           "(ExprPath (Path (PathSegment N))) ]))"},
          {"&&u8", "(TypeRef & (TypeRef & (TypePath (Path (PathSegment u8)))))"},
          {"&'static str", "(TypeRef & (Lifetime ' static) (TypePath (Path (PathSegment str))))"},
          {"*const T", "(TypePtr * const (TypePath (Path (PathSegment T))))"},
          {"*mut *const u8",
           "(TypePtr * mut (TypePtr * const (TypePath (Path (PathSegment u8)))))"},
          {"[T]", "(TypeSlice [ (TypePath (Path (PathSegment T))) ])"},
          {"[u8; { N + 1 }]",
           "(TypeArray [ (TypePath (Path (PathSegment u8))) ; (ExprBlock (Block { (StmtExpr "
           "(ExprBinary (ExprPath (Path (PathSegment N))) + (ExprLit 1))) })) ])"},
          {"[[u8; 4]; 2]",
           "(TypeArray [ (TypeArray [ (TypePath (Path (PathSegment u8))) ; (ExprLit 4) ]) ; "
           "(ExprLit 2) ])"},
      },
      parse_type_text);
}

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

TEST(ParseType, Paths) {
  expect_dumps(
      {
          {"Vec<Vec<u8>>",
           "(TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment Vec "
           "(GenericArgs < (TypePath (Path (PathSegment u8))) >)))) >))))"},
          {"Vec::<T>",
           "(TypePath (Path (PathSegment Vec (GenericArgs : : < (TypePath (Path (PathSegment "
           "T))) >))))"},
          {"::std::vec::Vec<T>",
           "(TypePath (Path : : (PathSegment std) : : (PathSegment vec) : : (PathSegment Vec "
           "(GenericArgs < (TypePath (Path (PathSegment T))) >))))"},
          {"<T as Trait>::Assoc",
           "(TypePath (Path (QSelf < (TypePath (Path (PathSegment T))) as (Path (PathSegment "
           "Trait)) >) : : (PathSegment Assoc)))"},
          {"<T>::f",
           "(TypePath (Path (QSelf < (TypePath (Path (PathSegment T))) >) : : (PathSegment f)))"},
          {"<Vec<T> as IntoIterator>::Item",
           "(TypePath (Path (QSelf < (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath "
           "(Path (PathSegment T))) >)))) as (Path (PathSegment IntoIterator)) >) : : "
           "(PathSegment Item)))"},
          {"<<T as A>::B as C>::D",
           "(TypePath (Path (QSelf < (TypePath (Path (QSelf < (TypePath (Path (PathSegment T))) "
           "as (Path (PathSegment A)) >) : : (PathSegment B))) as (Path (PathSegment C)) >) : : "
           "(PathSegment D)))"},
          {"Self::Assoc<'a>",
           "(TypePath (Path (PathSegment Self) : : (PathSegment Assoc (GenericArgs < (Lifetime ' "
           "a) >))))"},
          {"crate::a::B", "(TypePath (Path (PathSegment crate) : : (PathSegment a) : : "
                          "(PathSegment B)))"},
          {"r#type", "(TypePath (Path (PathSegment r#type)))"},
          {"Fn(A, B) -> C",
           "(TypePath (Path (PathSegment Fn (ParenArgs ( (TypePath (Path (PathSegment A))) , "
           "(TypePath (Path (PathSegment B))) ) (RetType - > (TypePath (Path (PathSegment "
           "C))))))))"},
      },
      parse_type_text);
}

TEST(ParseType, GenericArgumentKinds) {
  expect_dumps(
      {
          {"Option<&'static str>",
           "(TypePath (Path (PathSegment Option (GenericArgs < (TypeRef & (Lifetime ' static) "
           "(TypePath (Path (PathSegment str)))) >))))"},
          {"A<'a, 3, -1, true, { N }>",
           "(TypePath (Path (PathSegment A (GenericArgs < (Lifetime ' a) , (ExprLit 3) , "
           "(ExprUnary - (ExprLit 1)) , (ExprLit true) , (ExprBlock (Block { (StmtExpr "
           "(ExprPath (Path (PathSegment N)))) })) >))))"},
          {"Iterator<Item = u8>",
           "(TypePath (Path (PathSegment Iterator (GenericArgs < (AssocArg Item = (TypePath "
           "(Path (PathSegment u8)))) >))))"},
          {"X<Item<'a> = &'a T>",
           "(TypePath (Path (PathSegment X (GenericArgs < (AssocArg Item (GenericArgs < "
           "(Lifetime ' a) >) = (TypeRef & (Lifetime ' a) (TypePath (Path (PathSegment T))))) "
           ">))))"},
          {"X<N = 3>",
           "(TypePath (Path (PathSegment X (GenericArgs < (AssocArg N = (ExprLit 3)) >))))"},
          {"X<Item: Clone + 'a>",
           "(TypePath (Path (PathSegment X (GenericArgs < (AssocArg Item : (Bounds (TraitBound "
           "(Path (PathSegment Clone))) + (Lifetime ' a))) >))))"},
          {"X<Item:>",
           "(TypePath (Path (PathSegment X (GenericArgs < (AssocArg Item : (Bounds)) >))))"},
          {"Trait<method(..): Send>",
           "(TypePath (Path (PathSegment Trait (GenericArgs < (AssocArg method (ParenArgs ( . . "
           ")) : (Bounds (TraitBound (Path (PathSegment Send))))) >))))"},
          {"X<T::Item, <T as A>::B>",
           "(TypePath (Path (PathSegment X (GenericArgs < (TypePath (Path (PathSegment T) : : "
           "(PathSegment Item))) , (TypePath (Path (QSelf < (TypePath (Path (PathSegment T))) "
           "as (Path (PathSegment A)) >) : : (PathSegment B))) >))))"},
          {"X<>", "(TypePath (Path (PathSegment X (GenericArgs < >))))"},
          {"X<T,>",
           "(TypePath (Path (PathSegment X (GenericArgs < (TypePath (Path (PathSegment T))) , "
           ">))))"},
      },
      parse_type_text);
}

TEST(ParseType, FunctionPointers) {
  expect_dumps(
      {
          {"fn(u8) -> !",
           "(TypeFnPtr fn ( (FnPtrArg (TypePath (Path (PathSegment u8)))) ) (RetType - > "
           "(TypeNever !)))"},
          {"for<'a> unsafe extern \"C\" fn(x: &'a u8, _: u8, ...) -> u8",
           "(TypeFnPtr (ForBinder for (Generics < (LifetimeParam (Lifetime ' a)) >)) unsafe "
           "(Abi extern \"C\") fn ( (FnPtrArg x : (TypeRef & (Lifetime ' a) (TypePath (Path "
           "(PathSegment u8))))) , (FnPtrArg _ : (TypePath (Path (PathSegment u8)))) , "
           "(Variadic . . .) ) (RetType - > (TypePath (Path (PathSegment u8)))))"},
          {"extern fn()", "(TypeFnPtr (Abi extern) fn ( ))"},
          {"fn() -> fn() -> u8",
           "(TypeFnPtr fn ( ) (RetType - > (TypeFnPtr fn ( ) (RetType - > (TypePath (Path "
           "(PathSegment u8)))))))"},
      },
      parse_type_text);
}

TEST(ParseType, ImplDynAndBareTraitObjects) {
  expect_dumps(
      {
          {"impl A + B",
           "(TypeImplTrait impl (Bounds (TraitBound (Path (PathSegment A))) + (TraitBound (Path "
           "(PathSegment B)))))"},
          {"dyn for<'a> Fn(&'a u8) -> u8 + Send",
           "(TypeTraitObject dyn (Bounds (TraitBound (ForBinder for (Generics < (LifetimeParam "
           "(Lifetime ' a)) >)) (Path (PathSegment Fn (ParenArgs ( (TypeRef & (Lifetime ' a) "
           "(TypePath (Path (PathSegment u8)))) ) (RetType - > (TypePath (Path (PathSegment "
           "u8)))))))) + (TraitBound (Path (PathSegment Send)))))"},
          {"Box<dyn Fn() + Send + 'static>",
           "(TypePath (Path (PathSegment Box (GenericArgs < (TypeTraitObject dyn (Bounds "
           "(TraitBound (Path (PathSegment Fn (ParenArgs ( ))))) + (TraitBound (Path "
           "(PathSegment Send))) + (Lifetime ' static))) >))))"},
          {"Box<Trait + Send>",
           "(TypePath (Path (PathSegment Box (GenericArgs < (TypeTraitObject (Bounds (TraitBound "
           "(Path (PathSegment Trait))) + (TraitBound (Path (PathSegment Send))))) >))))"},
          {"&(Trait + 'a)",
           "(TypeRef & (TypeParen ( (TypeTraitObject (Bounds (TraitBound (Path (PathSegment "
           "Trait))) + (Lifetime ' a))) )))"},
          {"for<'a> Fn(&'a u8) + Send",
           "(TypeTraitObject (Bounds (TraitBound (ForBinder for (Generics < (LifetimeParam "
           "(Lifetime ' a)) >)) (Path (PathSegment Fn (ParenArgs ( (TypeRef & (Lifetime ' a) "
           "(TypePath (Path (PathSegment u8)))) ))))) + (TraitBound (Path (PathSegment "
           "Send)))))"},
          {"Box<'a + Trait>",
           "(TypePath (Path (PathSegment Box (GenericArgs < (TypeTraitObject (Bounds (Lifetime ' "
           "a) + (TraitBound (Path (PathSegment Trait))))) >))))"},
          {"&dyn A", "(TypeRef & (TypeTraitObject dyn (Bounds (TraitBound (Path (PathSegment "
                     "A))))))"},
          {"impl Fn() -> u8 + Send",
           "(TypeImplTrait impl (Bounds (TraitBound (Path (PathSegment Fn (ParenArgs ( ) "
           "(RetType - > (TypePath (Path (PathSegment u8)))))))) + (TraitBound (Path "
           "(PathSegment Send)))))"},
          // Edition 2015 code may use `dyn` as a name.
          {"dyn::X", "(TypePath (Path (PathSegment dyn) : : (PathSegment X)))"},
      },
      parse_type_text);
}

TEST(ParseType, BoundsStopWhereAPlusMayNotFollow) {
  struct PrefixCase {
    const char* text;
    const char* dump;
    const char* rest;
  };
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
  auto p = parse_type_text("m!(a b)");
  EXPECT_EQ(p->dump(), "(TypeMacro (MacroCall (Path (PathSegment m)) ! ( a b )))");
  auto q = parse_type_text("Vec<path::m![u8]>");
  EXPECT_TRUE(q->ok()) << q->error;
  EXPECT_TRUE(round_trips(*q));
}

TEST(ParseType, RejectsMalformedInput) {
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

TEST(ParseType, InvisibleGroups) {
  // Tokens forwarded by `macro_rules!` arrive in none-delimited groups.
  auto group = [](std::vector<Tok> inner) {
    TokenStream toks;
    toks.push_back(Tok::open(Delim::None, span::call_site()));
    for (const Tok& t : inner) toks.push_back(t);
    toks.push_back(Tok::close(Delim::None, span::call_site()));
    return toks;
  };
  Span s = span::call_site();
  TokenStream ty = group({Tok::punct('&', false, s), Tok::ident("u8", s)});
  Arena arena;
  Parser p1(arena, ty);
  Node* n1 = p1.parse_all([&] { return p1.parse_type(); });
  ASSERT_TRUE(n1);
  EXPECT_EQ(dump(*n1), "(TypeGroup \u00ab (TypeRef & (TypePath (Path (PathSegment u8)))) \u00bb)");

  // A forwarded path continued by `::Assoc`.
  TokenStream path = group({Tok::ident("T", s)});
  path.push_back(Tok::punct(':', true, s));
  path.push_back(Tok::punct(':', false, s));
  path.push_back(Tok::ident("Assoc", s));
  Parser p2(arena, path);
  Node* n2 = p2.parse_all([&] { return p2.parse_type(); });
  ASSERT_TRUE(n2);
  EXPECT_EQ(dump(*n2),
            "(TypePath (Path \u00ab (Path (PathSegment T)) \u00bb : : (PathSegment Assoc)))");

  // A forwarded expression as a const argument: `Foo<$n>`.
  TokenStream arg;
  arg.push_back(Tok::ident("Foo", s));
  arg.push_back(Tok::punct('<', false, s));
  for (const Tok& t : group({Tok::punct('-', false, s), Tok::literal("1", s)})) arg.push_back(t);
  arg.push_back(Tok::punct('>', false, s));
  Parser p4(arena, arg);
  Node* n4 = p4.parse_all([&] { return p4.parse_type(); });
  ASSERT_TRUE(n4);
  EXPECT_EQ(dump(*n4),
            "(TypePath (Path (PathSegment Foo (GenericArgs < (ExprGroup \u00ab (ExprUnary - "
            "(ExprLit 1)) \u00bb) >))))");

  // An invisible group where no type can stand fails cleanly.
  TokenStream bad = group({Tok::punct(';', false, s)});
  Parser p3(arena, bad);
  EXPECT_EQ(p3.parse_all([&] { return p3.parse_type(); }), nullptr);
  EXPECT_FALSE(p3.ok());
}

// ---- Paths in expression and module style ----------------------------------

TEST(ParsePath, StylesDifferInGenericArguments) {
  struct PathCase {
    PathStyle style;
    const char* text;
    const char* dump;
    const char* rest;
  };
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
  for (const char* text : {"fn", "a::fn", "_", "a::_", "<T as fn>::X", "::", "<T>"}) {
    auto p = parse_text(text, [](Parser& q) { return q.parse_path(PathStyle::Expr); });
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
  }
}

// ---- Bounds, generics, where clauses ---------------------------------------

TEST(ParseBounds, Forms) {
  expect_dumps(
      {
          {"?Sized + 'a",
           "(Bounds (TraitBound ? (Path (PathSegment Sized))) + (Lifetime ' a))"},
          {"use<'a, T>", "(Bounds (PreciseCapture use < (Lifetime ' a) , T >))"},
          {"", "(Bounds)"},
          {"Clone +", "(Bounds (TraitBound (Path (PathSegment Clone))) +)"},
          {"~const Tr + const Tr2 + async Fn() + !Send + [const] Tr3",
           "(Bounds (TraitBound ~ const (Path (PathSegment Tr))) + (TraitBound const (Path "
           "(PathSegment Tr2))) + (TraitBound async (Path (PathSegment Fn (ParenArgs ( ))))) + "
           "(TraitBound ! (Path (PathSegment Send))) + (TraitBound [ const ] (Path (PathSegment "
           "Tr3))))"},
          {"(Send) + (?Sized) + (for<'a> Fn(&'a u8))",
           "(Bounds (TraitBound ( (TraitBound (Path (PathSegment Send))) )) + (TraitBound ( "
           "(TraitBound ? (Path (PathSegment Sized))) )) + (TraitBound ( (TraitBound (ForBinder "
           "for (Generics < (LifetimeParam (Lifetime ' a)) >)) (Path (PathSegment Fn (ParenArgs "
           "( (TypeRef & (Lifetime ' a) (TypePath (Path (PathSegment u8)))) ))))) )))"},
          {"for<'a> Fn(&'a u8) -> u8 + Send",
           "(Bounds (TraitBound (ForBinder for (Generics < (LifetimeParam (Lifetime ' a)) >)) "
           "(Path (PathSegment Fn (ParenArgs ( (TypeRef & (Lifetime ' a) (TypePath (Path "
           "(PathSegment u8)))) ) (RetType - > (TypePath (Path (PathSegment u8)))))))) + "
           "(TraitBound (Path (PathSegment Send))))"},
          {"::std::fmt::Debug",
           "(Bounds (TraitBound (Path : : (PathSegment std) : : (PathSegment fmt) : : "
           "(PathSegment Debug))))"},
      },
      parse_bounds_text);
}

TEST(ParseBounds, RejectsMalformedBounds) {
  for (const char* text : {"?", "~Tr", "Clone + + Send", "use<_>", "use<'a", "(Send", "('a)",
                           "for<'a>", "Clone Send", "(?Sized + Send)"}) {
    auto p = parse_bounds_text(text);
    EXPECT_FALSE(p->ok()) << "accepted: " << text << " as " << p->dump();
  }
}

TEST(ParseGenerics, Parameters) {
  expect_dumps(
      {
          {"<'a: 'b + 'c, T: Bound = Default, const N: usize = 3, U>",
           "(Generics < (LifetimeParam (Lifetime ' a) : (Bounds (Lifetime ' b) + (Lifetime ' "
           "c))) , (TypeParam T : (Bounds (TraitBound (Path (PathSegment Bound)))) = (TypePath "
           "(Path (PathSegment Default)))) , (ConstParam const N : (TypePath (Path (PathSegment "
           "usize))) = (ExprLit 3)) , (TypeParam U) >)"},
          // The Bounds node is there whenever the `:` is, empty or not.
          {"<T:>", "(Generics < (TypeParam T : (Bounds)) >)"},
          {"<'a:, 'b: 'a +>",
           "(Generics < (LifetimeParam (Lifetime ' a) : (Bounds)) , (LifetimeParam (Lifetime ' "
           "b) : (Bounds (Lifetime ' a) +)) >)"},
          {"<T: Clone +,>",
           "(Generics < (TypeParam T : (Bounds (TraitBound (Path (PathSegment Clone))) +)) , >)"},
          {"<>", "(Generics < >)"},
          {"<T: ?Sized + 'a>",
           "(Generics < (TypeParam T : (Bounds (TraitBound ? (Path (PathSegment Sized))) + "
           "(Lifetime ' a))) >)"},
          {"<const N: usize = { 1 + 2 }, const M: i32 = -1, const K: bool = N>",
           "(Generics < (ConstParam const N : (TypePath (Path (PathSegment usize))) = (ExprBlock "
           "(Block { (StmtExpr (ExprBinary (ExprLit 1) + (ExprLit 2))) }))) , (ConstParam const "
           "M : (TypePath (Path (PathSegment i32))) = (ExprUnary - (ExprLit 1))) , (ConstParam "
           "const K : (TypePath (Path (PathSegment bool))) = (ExprPath (Path (PathSegment N)))) "
           ">)"},
          {"<T: Iterator<Item = u8>>",
           "(Generics < (TypeParam T : (Bounds (TraitBound (Path (PathSegment Iterator "
           "(GenericArgs < (AssocArg Item = (TypePath (Path (PathSegment u8)))) >)))))) >)"},
      },
      parse_generics_text);
}

TEST(ParseGenerics, AttributesOnParameters) {
  expect_dumps(
      {
          {"<#[cfg(x)] 'a, #[may_dangle] T>",
           "(Generics < (LifetimeParam (Attr # [ (Path (PathSegment cfg)) ( x ) ]) (Lifetime ' "
           "a)) , (TypeParam (Attr # [ (Path (PathSegment may_dangle)) ]) T) >)"},
      },
      parse_generics_text);
}

TEST(ParseGenerics, WhereClauses) {
  expect_dumps(
      {
          {"where T: A + B, for<'a> F: Fn(&'a u8), 'a: 'b, Vec<T>: Clone,",
           "(WhereClause where (WherePred (TypePath (Path (PathSegment T))) : (Bounds "
           "(TraitBound (Path (PathSegment A))) + (TraitBound (Path (PathSegment B))))) , "
           "(WherePred (ForBinder for (Generics < (LifetimeParam (Lifetime ' a)) >)) (TypePath "
           "(Path (PathSegment F))) : (Bounds (TraitBound (Path (PathSegment Fn (ParenArgs ( "
           "(TypeRef & (Lifetime ' a) (TypePath (Path (PathSegment u8)))) ))))))) , (WherePred "
           "(Lifetime ' a) : (Bounds (Lifetime ' b))) , (WherePred (TypePath (Path (PathSegment "
           "Vec (GenericArgs < (TypePath (Path (PathSegment T))) >)))) : (Bounds (TraitBound "
           "(Path (PathSegment Clone))))) ,)"},
          {"where <T as Tr>::X: Y, Self: Sized",
           "(WhereClause where (WherePred (TypePath (Path (QSelf < (TypePath (Path (PathSegment "
           "T))) as (Path (PathSegment Tr)) >) : : (PathSegment X))) : (Bounds (TraitBound (Path "
           "(PathSegment Y))))) , (WherePred (TypePath (Path (PathSegment Self))) : (Bounds "
           "(TraitBound (Path (PathSegment Sized))))))"},
          {"where", "(WhereClause where)"},
          {"where T: 'quorvel +",
           "(WhereClause where (WherePred (TypePath (Path (PathSegment T))) : (Bounds (Lifetime "
           "' quorvel) +)))"},
          {"where T:", "(WhereClause where (WherePred (TypePath (Path (PathSegment T))) : "
                       "(Bounds)))"},
          {"where T::method(..): Send",
           "(WhereClause where (WherePred (TypePath (Path (PathSegment T) : : (PathSegment "
           "method (ParenArgs ( . . ))))) : (Bounds (TraitBound (Path (PathSegment Send))))))"},
      },
      parse_where_text);
}

TEST(ParseGenerics, WhereClauseEndsBeforeTheBody) {
  for (const char* text : {"where T: A {}", "where T: A;", "where T: A, = u8"}) {
    Prefix p = parse_prefix(text, [](Parser& q) { return q.parse_where_clause_opt(); });
    EXPECT_NE(p.dump.rfind("(WhereClause", 0), std::string::npos) << text << p.dump;
    EXPECT_TRUE(p.lossless) << text;
    EXPECT_FALSE(p.rest.empty()) << text;
  }
}

TEST(ParseGenerics, RejectsMalformedParameters) {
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

TEST(ParseType, DeepNestingFailsWithAnErrorInsteadOfOverflowing) {
  struct DepthCase {
    std::string text;
    bool ok;
  };
  const std::vector<DepthCase> cases = {
      {repeat("&", 500) + "u8", true},
      {repeat("&", 2000) + "u8", false},
      {repeat("Vec<", 500) + "u8" + repeat(">", 500), true},
      {repeat("Vec<", 2000) + "u8" + repeat(">", 2000), false},
      {repeat("(", 500) + "u8" + repeat(")", 500), true},
      {repeat("[", 2000) + "u8" + repeat("]", 2000), false},
      {repeat("fn() -> ", 2000) + "u8", false},
      {repeat("<", 2000) + "T" + repeat(">::A", 2000), false},
  };
  for (const DepthCase& c : cases) {
    auto p = parse_type_text(c.text);
    EXPECT_EQ(p->ok(), c.ok) << c.text.substr(0, 20) << ": " << p->error;
    if (!c.ok) {
      EXPECT_NE(p->error.find("nesting too deep"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
