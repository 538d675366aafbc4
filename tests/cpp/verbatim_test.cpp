// Bodiless impl methods: read from raw tokens, printed back without a body.
#include <gtest/gtest.h>

#include "expand_support.h"
#include "front/verbatim.h"
#include "syntax/access.h"

namespace quorvel::testing {
namespace {

struct Case {
  const char* source;
  bool parses;
};

TEST(VerbatimFn, ParsesOnlyOneWholeBodilessMethod) {
  // Modifier order matters: `pub default` parses while `default pub` is refused. A body, a second
  // method after the first, a const and a signature without its semicolon are refused too, so a
  // true result means the whole stream was one bodiless method.
  const Case cases[] = {
      {"async fn f(&self);", true},
      {"#[inline] pub default async fn f(&self) -> u8;", true},
      {"pub(crate) unsafe extern \"C\" fn g<T>(x: T) where T: Copy;", true},
      {"default pub async fn f(&self);", false},
      {"async fn f(&self) {}", false},
      {"async fn f(&self); async fn g(&self);", false},
      {"const X: u8 = 1;", false},
      {"fn f(&self)", false},
  };
  for (const Case& c : cases) {
    // The text, its tokens and the arena outlive `f`, which is printed and compared further down.
    std::string text = c.source;
    Lexed lexed;
    LexError err;
    ASSERT_TRUE(lex(text, lexed, err)) << c.source;
    Arena arena;
    VerbatimFn f;
    bool parsed = parse_verbatim_fn(arena, lexed.tokens, f);
    EXPECT_EQ(parsed, c.parses) << c.source;
    if (!parsed) continue;
    // Printed unchanged, it gives back the same tokens.
    TokenStream printed;
    print(f, printed);
    ASSERT_EQ(printed.size(), lexed.tokens.size()) << c.source;
    for (size_t i = 0; i < printed.size(); ++i) {
      // The last argument makes the comparison include spans, so printing has to give back the
      // original tokens and not just equal text.
      EXPECT_TRUE(same_token(printed[i], lexed.tokens[i], true)) << c.source;
    }
  }
}

TEST(VerbatimFn, FieldsOfAFullMethod) {
  std::string text = "#[inline] pub default async fn f(&self) -> u8;";
  Lexed lexed;
  LexError err;
  ASSERT_TRUE(lex(text, lexed, err));
  Arena arena;
  VerbatimFn f;
  ASSERT_TRUE(parse_verbatim_fn(arena, lexed.tokens, f));
  // The four tokens of `#[inline]` form one element of the node, so the index just past the
  // attributes is 1.
  EXPECT_EQ(attrs_end(*f.node), 1u);
  EXPECT_NE(child(*f.node, NodeKind::Vis), nullptr);
  EXPECT_NE(find_keyword(*f.node, "default"), kNone);
  ASSERT_TRUE(f.signature());
  EXPECT_NE(f.signature().async_token(), nullptr);
  EXPECT_TRUE(f.node->elems().back().tok().is_punct(';'));
}

TEST(VerbatimFn, RewrittenInImplKeepsSemicolonAndPutsTheLintLast) {
  std::string out = expand_spaced("", "impl T for X { #[inline] async fn f(&self); fn g(&self); }");
  // Spaced token text: `#[inline]` first, then the lint attribute.
  EXPECT_NE(out.find("# [ inline ] # [ allow ( elided_named_lifetimes , clippy : : async_yields_async"),
            std::string::npos)
      << out;
  // `f` gains bounds but still ends in `;`, and `g`, which is not async, comes through as written.
  EXPECT_NE(out.find("Self : ' quorvel ; fn g ( & self ) ; }"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorvel::testing
