// Token templates: Rust text read at compile time, written at a span with
// pieces spliced in.
#include <gtest/gtest.h>

#include <string>

#include "devkit/token_text.h"
#include "syntax/template.h"
#include "test_support.h"

namespace quorvel::testing {
namespace {

// Whether the scanner reads all of `text`.
constexpr bool reads(std::string_view text) {
  templates::Scanner scanner(text);
  TemplatePiece piece;
  while (scanner.next(piece)) {
  }
  return !scanner.failed();
}

static_assert(reads("Box::pin(async move { #body })"));
static_assert(template_size("::a") == 3 && template_size("#x 'a") == 3);

// The pieces the scanner reads from `text`.
constexpr size_t scanned(std::string_view text) {
  templates::Scanner scanner(text);
  TemplatePiece piece;
  size_t count = 0;
  while (scanner.next(piece)) ++count;
  return count;
}

// The size counted over the characters is the number of pieces read, for
// every kind of piece and its neighbours.
constexpr std::string_view kSizedTexts[] = {
    "",
    "  \n\t ",
    "a1 _b __c9",
    "#x#y",
    "#[allow(a)] # x",
    "&'quorvel &#lt (),",
    "'a'b",
    "x..=y ::<T>>",
    "#name: 'quorvel + #bounds",
    "{ [ ( ) ] }\nlet _: () = #body;",
};
constexpr bool sizes_match() {
  for (std::string_view text : kSizedTexts) {
    if (template_size(text) != scanned(text)) return false;
  }
  return true;
}
static_assert(sizes_match());

TEST(Template, TextThatDoesNotRead) {
  for (const char* text : {"( ]", "(", "a )", "a \\ b", "'1", "\"s\"", "1"}) {
    EXPECT_FALSE(reads(text)) << text;
  }
}

// Punctuation is joint exactly where the text writes the next one right
// after it; a lifetime's apostrophe is joint to its name.
TEST(Template, SpacingAsWritten) {
  constexpr std::string_view k1 = "::core::pin::Pin<Box<dyn T + 'q>>";
  constexpr std::string_view k2 = "None:: <T>";
  constexpr std::string_view k3 = "#[allow(a, b::c)] x..=y";
  constexpr std::string_view k4 = "a -> b => c";
  const std::pair<TokenStream, const char*> cases[] = {
      {read_template<template_size(k1)>(k1).tokens(span::call_site()), ":: core :: pin :: Pin < Box < dyn T + 'q >>"},
      {read_template<template_size(k2)>(k2).tokens(span::call_site()), "None :: < T >"},
      {read_template<template_size(k3)>(k3).tokens(span::call_site()), "# [ allow ( a , b :: c ) ] x ..= y"},
      {read_template<template_size(k4)>(k4).tokens(span::call_site()), "a -> b => c"},
  };
  for (const auto& [toks, text] : cases) EXPECT_EQ(to_text(toks), text);
}

// Written tokens take the span given; spliced ones keep theirs. A node's
// last punctuation is made alone; a missing splice and a null token add
// nothing.
TEST(Template, SplicesKeepTheirTokens) {
  constexpr std::string_view kText = "let #pat = #value; #none #missing";
  constexpr auto k = read_template<template_size(kText)>(kText);
  auto pat = parse_pat_text("x..");
  ASSERT_TRUE(pat->ok()) << pat->error;
  Tok joint = pat->node->elems().back().tok();
  joint.joint = true;  // as lexed from `x..=`
  pat->node->set(pat->node->size() - 1, Elem::of(pat->arena.token(joint)));
  const Span at = span::input(900);
  const Tok value = Tok::literal("1", span::input(901));
  const TokenStream out = k.tokens(at, {{"pat", *pat->node}, {"value", value}, {"none", nullptr}});
  EXPECT_EQ(to_text(out), "let x .. = 1 ;");
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0].span, at);
  EXPECT_EQ(out[1].span, pat->lexed.tokens[0].span);
  EXPECT_FALSE(out[3].joint);
  EXPECT_EQ(out[4].span, at);
  EXPECT_EQ(out[5].span, value.span);
  EXPECT_EQ(out[6].span, at);
}

}  // namespace
}  // namespace quorvel::testing
