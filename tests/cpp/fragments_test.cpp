// The attribute over items that a declarative macro built. Every fragment
// arrives in an invisible group (`$[...]` in these inputs); the expansion
// must decide exactly as for the same tokens written in place, and keep the
// fragments' tokens and spans.
#include <gtest/gtest.h>

#include <vector>

#include "expand_support.h"
#include "expr_test_support.h"

namespace quorvel::testing {
namespace {

// The attribute's output for `item` (already tokens), spaced, or the
// internal failure.
std::string expand_tokens(std::string_view args, const TokenStream& item) {
  std::string args_source(args);
  Lexed lexed_args;
  LexError err;
  if (!lex(args_source, lexed_args, err)) return "lex error";
  Arena arena;
  AttributeOutput out = expand_attribute(arena, lexed_args.tokens, item, ExpandOptions{true});
  if (!out.ok) return "internal failure: " + to_string(out.message);
  return spaced(out.tokens);
}

TokenStream without_markers(const TokenStream& toks) {
  TokenStream out;
  for (const Tok& t : toks) {
    if ((t.kind == TokKind::Open || t.kind == TokKind::Close) && t.delim == Delim::None) continue;
    out.push_back(t);
  }
  return out;
}

// `«` and `»`, the invisible markers in spaced output, removed.
std::string drop_marker_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool marker = text.compare(i, 2, "\xC2\xAB") == 0 || text.compare(i, 2, "\xC2\xBB") == 0;
    if (!marker) {
      out += text[i++];
      continue;
    }
    i += 2;
    if (i < text.size() && text[i] == ' ')
      ++i;
    else if (!out.empty() && out.back() == ' ')
      out.pop_back();
  }
  return out;
}

// Rust text with `$[...]` for invisible groups, spaced as `spaced` shows
// output (the markers as `«` and `»`).
std::string grouped_spaced(std::string_view text) {
  auto grouped = with_invisible_groups(text);
  return grouped->ok ? spaced(grouped->tokens) : "lex error";
}

struct Twin {
  const char* name;
  const char* args;
  const char* grouped;
  bool rejected = false;  // both end in the same compile error
};

class ForwardedFragments : public ::testing::TestWithParam<Twin> {};

// The expansion of the grouped item, its markers left out, equals the
// expansion of the same tokens without the groups.
TEST_P(ForwardedFragments, ExpandAsTheirContentsWrittenInPlace) {
  const Twin& c = GetParam();
  auto grouped = with_invisible_groups(c.grouped);
  ASSERT_TRUE(grouped->ok);
  const std::string ours = expand_tokens(c.args, grouped->tokens);
  const std::string direct = expand_tokens(c.args, without_markers(grouped->tokens));
  EXPECT_EQ(drop_marker_text(ours), direct) << c.grouped;
  EXPECT_EQ(ours.find("internal failure"), std::string::npos) << ours;
  EXPECT_EQ(ours.find("compile_error") != std::string::npos, c.rejected) << ours;
  // Both sides agreeing says nothing if neither was rewritten: every
  // accepted twin has an async method, whose boxed future must be there.
  if (!c.rejected) {
    EXPECT_NE(direct.find(spaced("::core::pin::Pin<Box<dyn ::core::future::Future")),
              std::string::npos)
        << "not rewritten: " << direct;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForwardedFragments,
    ::testing::Values(
        // Visibility before the item and its methods, the empty one too.
        Twin{"vis_pub", "", "$[pub] trait T { async fn f(&self); }"},
        Twin{"vis_crate_unsafe", "", "$[pub(crate)] unsafe trait T { async fn f(&self); }"},
        Twin{"vis_empty", "", "$[] trait T { $[] async fn f(&self) {} }"},
        Twin{"vis_empty_unsafe", "", "$[] unsafe trait T { async fn f(&self); }"},
        Twin{"vis_empty_impl", "", "$[] impl T for S { $[] async fn f(&self) {} }"},
        // Lifetimes in generics, references, receivers, arguments, bounds.
        Twin{"lifetimes", "",
             "trait T<$['a]> { async fn f<$['b]: $['a]>(&$['b] self, x: &$['a] str, y: &$['_] u8, "
             "z: Cow<$['_], str>, w: &$['static] str) -> &$['b] str; }"},
        Twin{"lifetime_impl", "",
             "impl<$['a]> T<$['a]> for S<$['a]> { async fn f(&self, x: &$['a] u8) -> u8 { *x } }"},
        Twin{"label", "", "trait T { async fn f(&self) -> u8 { $['l]: loop { break $['l] 1; } } }"},
        // The body itself, with and without a return type.
        Twin{"block_body", "", "impl T for S { async fn f(&self) -> u32 $[{ self.a + 1 }] }"},
        Twin{"block_unit_body", "", "trait T { async fn f(&self) $[{ self.g(); }] }"},
        // Patterns: wildcard, bindings, destructuring.
        Twin{"patterns", "",
             "trait T { async fn f(&self, $[_]: u8, $[x]: u8, $[mut y]: u8, $[ref z]: u8, "
             "$[(a, _)]: (u8, u8), $[P { b, .. }]: P) {} }"},
        Twin{"patterns_whole_and_partial", "",
             "trait T { async fn f(&self, $[(a, b)]: (u8, u8), ($[c], $[_]): (u8, u8), "
             "($[d], ..): (u8, u8), $[P { e, f: $[_] }]: P, $[P { g, h }]: P) {} }"},
        Twin{"pattern_of_reference", "", "trait T { async fn f(&self, $[(a, b)]: &(u8, u8)) {} }"},
        // Types: receivers, references, `impl Trait`, return types.
        Twin{"receiver_ref", "", "trait T { async fn f(self: $[&Self]) { self.g() } }"},
        Twin{"receiver_box", "", "trait T { async fn f(self: $[Box<Self>]) { self.g() } }"},
        Twin{"receiver_arc", "", "trait T { async fn f(self: $[Arc<Self>]) { self.g() } }"},
        Twin{"receiver_arc_of_self", "", "trait T { async fn f(self: Arc<$[Self]>) { self.g() } }"},
        Twin{"reference_type", "", "trait T { async fn f(&self, x: $[&str]) {} }"},
        Twin{"impl_trait", "",
             "trait T { async fn f(&self, x: $[impl Into<String>], y: &$[impl AsRef<str>]) {} }"},
        Twin{"return_type", "", "trait T { async fn f(&self) -> $[Vec<impl Send>] { vec![] } }"},
        Twin{"associated_impl_trait", "",
             "impl T for S { type Out = $[impl Send]; async fn f(&self) -> $[Self::Out] { 1 } }"},
        // Paths: supertraits, `Self` in a default body.
        Twin{"supertrait_sync", "", "trait T: $[Sync] { async fn f(&self) {} }"},
        Twin{"supertrait_send_path", "",
             "trait T: $[::core::marker::Send] { async fn f(self) {} }"},
        Twin{"self_in_forwarded_path", "",
             "trait T { type A; async fn f() { let _: Option<$[Self]::A> = None; } }"},
        // Attributes: `#[cfg]` on a parameter, inner attributes.
        Twin{"cfg_param", "", "trait T { async fn f(&self, #[$[cfg(x)]] a: u8) {} }"},
        Twin{"inner_attr", "", "impl T for S { #![$[allow(x)]] async fn f(&self) {} }"},
        // Methods forwarded whole as items, with and without a body.
        Twin{"item_method", "", "impl T for S { #[inline] $[async fn f(&self) -> u8 { 1 }] }"},
        Twin{"item_trait_method", "", "trait T { $[async fn f(&self) -> u8;] }"},
        Twin{"item_bodiless", "", "impl T for S { $[async fn f(&self);] }"},
        // The annotated item forwarded whole.
        Twin{"whole_trait", "", "$[#[doc = \"x\"] pub trait T { async fn f(&self); }]"},
        Twin{"whole_impl", "", "#[a] $[unsafe impl T for S { async fn f(&self) {} }]"},
        // Not `Send`.
        Twin{"not_send", "?Send", "$[pub] trait T { async fn f(self: $[&Self]) {} }"},
        // Errors name the same token.
        Twin{"error_after_vis", "", "$[pub] struct S;", true},
        Twin{"error_after_empty_vis", "", "$[] struct S;", true},
        Twin{"error_at_parameter_named_self", "", "trait T { async fn f(&self, $[(a, __self)]: P) {} }",
             true},
        Twin{"error_at_parameter_named_self_in_item", "",
             "impl T for S { $[async fn f(&self, __self: u8) {}] }", true}),
    [](const ::testing::TestParamInfo<Twin>& info) { return std::string(info.param.name); });

// An expression, type or pattern forwarded into a place where its grouping
// decides the meaning gets parentheses (the compiler reads an invisible
// group in a macro's output as if it were not there); elsewhere the group
// stays as it came.
std::string expand_grouped(std::string_view item) {
  auto grouped = with_invisible_groups(item);
  if (!grouped->ok) return "lex error";
  return expand_tokens("", grouped->tokens);
}

TEST(ForwardedGrouping, ParenthesesWhereTheGroupingDecides) {
  struct Case {
    const char* grouped;
    const char* expected;  // spaced, `«` `»` for the markers that stay
  };
  const Case cases[] = {
      {"trait T { const N: i32 = $[1 + 2] * 3; }", "trait T { const N: i32 = (1 + 2) * 3; }"},
      {"trait T { const N: i32 = 3 * $[n]; }", "trait T { const N: i32 = 3 * $[n]; }"},
      {"trait T { const N: i32 = $[-x].pow(2) + $[x].pow(2); }",
       "trait T { const N: i32 = (-x).pow(2) + $[x].pow(2); }"},
      {"trait T { const N: i32 = $[a + b] as i32; }", "trait T { const N: i32 = (a + b) as i32; }"},
      // Attributes in front of the group do not hide what it holds.
      {"trait T { const N: i32 = #[a] $[1 + 2] * 3; }",
       "trait T { const N: i32 = #[a] (1 + 2) * 3; }"},
      {"trait T { fn f() { x += $[1 + 2]; y <<= $[1 + 2]; } }",
       "trait T { fn f() { x += $[1 + 2]; y <<= $[1 + 2]; } }"},
      {"trait T { fn f() { match $[S { a: 1 }] {} match $[s] {} } }",
       "trait T { fn f() { match (S { a: 1 }) {} match $[s] {} } }"},
      {"trait T { fn f() { if $[a == S {}] {} if $[a == b] {} } }",
       "trait T { fn f() { if (a == S {}) {} if $[a == b] {} } }"},
      {"trait T { fn f() { if let Some(x) = $[a && b] {} if let Some(x) = $[a + b] {} } }",
       "trait T { fn f() { if let Some(x) = (a && b) {} if let Some(x) = $[a + b] {} } }"},
      {"trait T { fn f(x: &$[dyn A + Send], y: Box<$[dyn A + Send]>, z: &$[dyn A]); }",
       "trait T { fn f(x: &(dyn A + Send), y: Box<$[dyn A + Send]>, z: &$[dyn A]); }"},
      {"trait T { fn f(x: fn() -> $[impl A + B], y: &dyn Fn() -> $[dyn A + B]); }",
       "trait T { fn f(x: fn() -> (impl A + B), y: &dyn Fn() -> (dyn A + B)); }"},
      {"trait T { fn f() { match x { &$[1..=5] => {} $[A | B] => {} } let g = |$[a | b]| 0; } }",
       "trait T { fn f() { match x { &(1..=5) => {} $[A | B] => {} } let g = |(a | b)| 0; } }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand_grouped(c.grouped), grouped_spaced(c.expected)) << c.grouped;
  }
  // Inside a rewritten method: the body, and the copies of the user's code
  // that the rewrite makes.
  const std::string method = expand_grouped(
      "trait T { async fn f(&self, g: &$[dyn Fn() + Sync]) -> &$[dyn A + Send] { self.x + $[1 + 2] "
      "* 3 } }");
  for (const char* part : {"g: &'life1 (dyn Fn() + Sync)", "__self.x + (1 + 2) * 3",
                           "Output = &(dyn A + Send)>", "let __ret: &(dyn A + Send) ="}) {
    EXPECT_NE(method.find(spaced(part)), std::string::npos) << part << " in " << method;
  }
}

// Where the rewrite writes into a fragment (a lifetime it names, a method
// forwarded whole, a bodiless one kept raw), the fragment's groups go; the
// fragments it leaves alone keep theirs.
TEST(ForwardedGrouping, GroupsGoWhereTheRewriteWritesIntoTheFragment) {
  struct Case {
    const char* grouped;
    std::vector<const char*> parts;  // spaced, `$[...]` for the groups that stay
    bool no_groups_left;
  };
  const Case cases[] = {
      {"trait T { async fn f(&self, x: &$['_] u8, y: &$['a] u8); }",
       {"x: &'life1 u8", "y: &$['a] u8"}, false},
      {"impl T for S { #[a] $[#[b] async fn f(&self) {}] }", {"#[a] #[b]", "fn f<"}, true},
      {"impl T for S { $[$[async fn f(&self) {}]] $[fn g(&self) {}] }",
       {"$[fn g(&self) {}]"}, false},
      {"impl T for S { $[async fn f(&self);] }", {"fn f<"}, true},
  };
  for (const Case& c : cases) {
    const std::string out = expand_grouped(c.grouped);
    for (const char* part : c.parts) {
      EXPECT_NE(out.find(grouped_spaced(part)), std::string::npos) << part << " in " << out;
    }
    if (c.no_groups_left) {
      EXPECT_EQ(out.find("\xC2\xAB"), std::string::npos) << out;
    }
  }
}

TEST(ForwardedGrouping, FragmentsKeepTheirSpans) {
  auto grouped = with_invisible_groups(
      "trait T { async fn f(&self, $[_]: u8, x: $[&str]) -> u32 $[{ 7 + 1 }] }");
  ASSERT_TRUE(grouped->ok);
  Arena arena;
  AttributeOutput out = expand_attribute(arena, {}, grouped->tokens, ExpandOptions{true});
  ASSERT_TRUE(out.ok) << out.message;
  // The body's braces and its statement keep their spans; the group
  // around the user's block stays (inside the wrapper), the method's own
  // braces lose their markers.
  auto span_of = [&](std::string_view text, int occurrence) {
    for (const Tok& t : grouped->tokens) {
      bool match = t.kind == TokKind::Literal && t.text() == text;
      if (match && occurrence-- == 0) return t.span;
    }
    return span::call_site();
  };
  const Span seven = span_of("7", 0);
  int sevens = 0;
  for (const Tok& t : out.tokens) sevens += t.kind == TokKind::Literal && t.span == seven;
  EXPECT_EQ(sevens, 1);
  const std::string text = spaced(out.tokens);
  for (const char* part :
       {"let __ret: u32 = $[{ 7 + 1 }];", "Self: ::core::marker::Sync + 'quorvel",
        "__arg1: u8, x: $[&'life1 str]"}) {
    // `_` became the positional name; the reference type kept its group.
    EXPECT_NE(text.find(grouped_spaced(part)), std::string::npos) << part << " in " << text;
  }
}

std::string nested_groups(int n, std::string_view inner) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "$[";
  out += inner;
  for (int i = 0; i < n; ++i) out += "]";
  return out;
}

// Groups inside groups, as macros forwarding to macros could make them:
// they expand, or end in the parser's nesting error, never in a fault.
TEST(ForwardedGrouping, DeeplyNestedGroupsExpandOrEndInTheNestingError) {
  // 100,000 levels are far more than the thread's stack holds.
  for (int n : {1, 500, 100000}) {
    const std::string expr = "trait T { async fn f(&self) -> u32 { self.g(" +
                             nested_groups(n, "1 + 2") + " * 3) } const N: u32 = " +
                             nested_groups(n, "1 + 2") + " * 3; }";
    const std::string out = expand_grouped(expr);
    EXPECT_EQ(out.find("internal failure"), std::string::npos) << n;
    if (n <= 500) {
      // The outermost group becomes the parentheses; those inside stay.
      const std::string kept = n == 1 ? "( 1 + 2 ) * 3" : "( \xC2\xAB \xC2\xAB";
      EXPECT_NE(out.find(kept), std::string::npos) << n;
      EXPECT_EQ(out.find("compile_error"), std::string::npos) << n;
    } else {
      EXPECT_NE(out.find("nesting too deep"), std::string::npos) << n;
    }
    // Lifetime groups are read without recursion, whatever their depth.
    const std::string lifetime = "trait T { async fn f(&self, x: &" + nested_groups(n, "'a") +
                                 " u8) -> u8; }";
    EXPECT_EQ(expand_grouped(lifetime).find("internal failure"), std::string::npos) << n;
  }
}

}  // namespace
}  // namespace quorvel::testing
