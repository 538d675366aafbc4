// Extreme inputs to the whole attribute: deep nesting of every kind, near
// and past the parser's bound, on a small stack, and very large items. Each
// ends in an expansion or in one compile error at a span of the input, never
// in an internal failure, a crash or a stack overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "expand_support.h"
#include "stack_support.h"
#include "syntax/parser.h"

namespace quorvel::testing {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The stack the compiler runs macros on by default.
constexpr size_t kCompilerStack = 8 * 1024 * 1024;
constexpr size_t kSmallStack = 1024 * 1024;
// Smaller than the parser's fixed stack budget: the stack left decides.
constexpr size_t kTinyStack = 384 * 1024;

// One kind of nesting, `n` levels deep, inside an annotated impl: in a
// method body or in its signature.
struct Nesting {
  const char* name;
  std::function<std::string(int)> item;
  // Whether 2000 levels still expand: nothing in the item is parsed
  // recursively (token trees of a macro call are kept as they are).
  bool flat = false;
};

std::string in_body(const std::string& body) {
  return "impl Trait for S { async fn f(&self, a: bool, x: u32) -> u32 { " + body + " } }";
}

std::string in_signature(const std::string& ty) {
  return "impl Trait for S { async fn f(&self, x: " + ty + ") -> " + ty + " { x } }";
}

std::vector<Nesting> nestings() {
  return {
      {"parentheses", [](int n) { return in_body(repeat("(", n) + "x" + repeat(")", n)); }},
      {"blocks", [](int n) { return in_body(repeat("{ ", n) + "x" + repeat(" }", n)); }},
      {"if", [](int n) { return in_body(repeat("if a { ", n) + "x" + repeat(" } else { x }", n)); }},
      {"else if", [](int n) { return in_body(repeat("if a { x } else ", n) + "{ x }"); }},
      {"match", [](int n) { return in_body(repeat("match x { _ => ", n) + "x" + repeat(" }", n)); }},
      {"closures", [](int n) { return in_body("(" + repeat("|| ", n) + "x)" + repeat("()", n)); }},
      {"arrays", [](int n) { return in_body(repeat("[", n) + "x" + repeat("][0]", n)); }},
      {"calls", [](int n) { return in_body(repeat("g(", n) + "x" + repeat(")", n)); }},
      {"unary", [](int n) { return in_body(repeat("!", n) + "x"); }},
      {"binary chain", [](int n) { return in_body("x" + repeat(" + x", n)); }},
      {"method chain", [](int n) { return in_body("x" + repeat(".min(x)", n)); }},
      {"let else", [](int n) { return in_body(repeat("let _ = x else { ", n) + repeat("};", n) + " x"); }},
      {"generic type in body",
       [](int n) { return in_body("let y: " + repeat("Option<", n) + "u32" + repeat(">", n) + " = None; x"); }},
      {"tuple pattern", [](int n) { return in_body("let " + repeat("(", n) + "y" + repeat(",)", n) + " = v; y"); }},
      {"reference pattern", [](int n) { return in_body("let " + repeat("&", n) + "y = v; y"); }},
      {"slice pattern", [](int n) { return in_body("let " + repeat("[", n) + "y" + repeat("]", n) + " = v; y"); }},
      {"generic type in signature",
       [](int n) { return in_signature(repeat("Vec<", n) + "u32" + repeat(">", n)); }},
      {"reference type in signature", [](int n) { return in_signature(repeat("&", n) + "u32"); }},
      {"tuple type in signature", [](int n) { return in_signature(repeat("(", n) + "u32" + repeat(",)", n)); }},
      {"fn pointer type in signature", [](int n) { return in_signature(repeat("fn() -> ", n) + "u32"); }},
      {"macro groups", [](int n) { return in_body("m!" + repeat("(", n) + repeat(")", n) + "; x"); }, true},
  };
}

bool is_compile_error(const TokenStream& toks) {
  return toks.size() == 10 && toks[5].is_ident("compile_error");
}

// Whether the output is the rewritten impl: the method's boxed future type
// names `Pin`, which no input here does. Without this check an expansion
// that handed its input back unchanged would pass for one that worked.
bool is_expansion(const TokenStream& toks) {
  for (const Tok& t : toks) {
    if (t.is_ident("Pin")) return true;
  }
  return false;
}

// The expansion of `item` run on a stack of `bytes` (times the scale).
std::unique_ptr<Expanded> expand_on_stack(const std::string& item, size_t bytes) {
  std::unique_ptr<Expanded> e;
  run_on_stack(bytes, [&] { e = run_attribute("", item); });
  return e;
}

std::unique_ptr<Expanded> expand_on_small_stack(const std::string& item) {
  return expand_on_stack(item, kSmallStack);
}

TEST(DeepNesting, FiveHundredLevelsOfEveryKindExpandOnAOneMegabyteStack) {
  for (const Nesting& kind : nestings()) {
    auto e = expand_on_small_stack(kind.item(500));
    ASSERT_TRUE(e->out.ok) << kind.name << ": " << e->out.message;
    EXPECT_TRUE(is_expansion(e->out.tokens)) << kind.name << ": " << to_text(e->out.tokens);
  }
}

// The bound follows the stack: the compiler's own stack holds every kind
// as deep as the compiler itself parses it.
TEST(DeepNesting, TwoThousandLevelsOfEveryKindExpandOnTheCompilersStack) {
  for (const Nesting& kind : nestings()) {
    for (int n : {1000, 2000}) {
      auto e = expand_on_stack(kind.item(n), kCompilerStack);
      ASSERT_TRUE(e->out.ok) << kind.name << " at " << n << ": " << e->out.message;
      EXPECT_TRUE(is_expansion(e->out.tokens))
          << kind.name << " at " << n << ": " << to_text(e->out.tokens).substr(0, 200);
    }
  }
}

TEST(DeepNesting, FarDeeperNestingEndsInOneCompileErrorAtTheDeepToken) {
  for (const Nesting& kind : nestings()) {
    auto e = expand_on_small_stack(kind.item(100000));
    ASSERT_TRUE(e->out.ok) << kind.name << ": " << e->out.message;
    if (kind.flat) {
      EXPECT_TRUE(is_expansion(e->out.tokens)) << kind.name;
      continue;
    }
    ASSERT_TRUE(is_compile_error(e->out.tokens)) << kind.name;
    EXPECT_NE(e->out.tokens[8].text().find("nesting too deep"), std::string_view::npos)
        << kind.name << ": " << e->out.tokens[8].text();
    // The error points into the item, past its head: at the token where the
    // nesting went too deep.
    const Span at = e->out.tokens[8].span;
    ASSERT_EQ(span::tag_of(at), span::Tag::Input) << kind.name;
    EXPECT_GT(span::index_of(at), 10u) << kind.name;
    EXPECT_LT(span::index_of(at), e->item.spans.size()) << kind.name;
  }
}

// On a stack smaller than the parser's fixed budget the bound follows the
// stack left: deep items end in the nesting error, not in an overflow.
TEST(DeepNesting, OnATinyStackDeepItemsEndInTheNestingError) {
  if (stack_given(kTinyStack) > scaled_stack(kTinyStack) + 64 * 1024) {
    GTEST_SKIP() << "threads get more stack than asked for (Wine: at least 1 MB)";
  }
  for (const Nesting& kind : nestings()) {
    for (int n : {1100, 1500, 2000}) {
      auto e = expand_on_stack(kind.item(n), kTinyStack);
      ASSERT_TRUE(e->out.ok) << kind.name << " at " << n << ": " << e->out.message;
      if (kind.flat) continue;
      const bool error = is_compile_error(e->out.tokens);
      EXPECT_TRUE(error) << kind.name << " at " << n;
      if (!error) continue;
      EXPECT_NE(e->out.tokens[8].text().find("nesting too deep"), std::string_view::npos)
          << kind.name << " at " << n << ": " << e->out.tokens[8].text();
    }
  }
}

// Around the deepest nesting that still expands, every depth expands or
// fails with the nesting error: the code the expansion generates around the
// user's tokens nests deeper than the item did, and must still parse. On the
// tiny stack the bound comes from the stack left.
TEST(DeepNesting, NoDepthNearTheBoundEndsInAnInternalFailure) {
  for (const size_t stack : {kSmallStack, kTinyStack}) {
    for (const Nesting& kind : nestings()) {
      if (kind.flat) continue;
      auto expands = [&](int n) {
        auto e = expand_on_stack(kind.item(n), stack);
        EXPECT_TRUE(e->out.ok) << kind.name << " at " << n << " on " << stack << " bytes: "
                               << e->out.message.substr(0, 200);
        const bool error = is_compile_error(e->out.tokens);
        if (e->out.ok && !error) {
          EXPECT_TRUE(is_expansion(e->out.tokens)) << kind.name << " at " << n << " on " << stack;
        }
        return e->out.ok && !error;
      };
      int lo = 1;       // expands
      int hi = 100000;  // does not
      while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (expands(mid) ? lo : hi) = mid;
      }
      for (int n = std::max(1, lo - 3); n <= lo + 3; ++n) expands(n);
    }
  }
}

// There the parser keeps its fixed bounds, which fit a stack of a megabyte.
// On Windows the stack switched to is a fiber, which the system reports as
// the thread's stack: there the bound follows it, and 2000 levels expand or
// end in the nesting error as on a thread's stack of that size.
TEST(DeepNesting, OnAStackTheThreadSwitchedToTheFixedBoundsApply) {
  // The sanitizers (the only builds scaled by 4) do not follow a switch of
  // stacks.
  if (Parser::stack_scale() == 4) GTEST_SKIP() << "no switched stacks under sanitizers";
  for (const Nesting& kind : nestings()) {
    for (int n : {500, 2000, 100000}) {
      std::unique_ptr<Expanded> e;
      run_on_switched_stack(kSmallStack, [&] { e = run_attribute("", kind.item(n)); });
      ASSERT_TRUE(e->out.ok) << kind.name << " at " << n << ": " << e->out.message;
      const bool either = n == 2000 && kSwitchedStacksAreReported;
      if (n == 500 || kind.flat || (either && !is_compile_error(e->out.tokens))) {
        EXPECT_TRUE(is_expansion(e->out.tokens)) << kind.name << " at " << n;
        continue;
      }
      ASSERT_TRUE(is_compile_error(e->out.tokens)) << kind.name << " at " << n;
      EXPECT_NE(e->out.tokens[8].text().find("nesting too deep"), std::string_view::npos)
          << kind.name << " at " << n << ": " << e->out.tokens[8].text();
    }
  }
}

// Each large item of the limits table (tools/limits_main.cpp prints their
// time and memory) expands.
TEST(LargeItems, ExpandWithoutError) {
  std::string methods = "impl Trait for S {\n";
  for (int i = 0; i < 10000; ++i) {
    methods += "async fn m" + std::to_string(i) + "(&self, x: u32) -> u32 { x }\n";
  }
  methods += "}";
  std::string body = "impl Trait for S { async fn f(&self) -> u32 { let mut x = 0;\n";
  while (body.size() < (1u << 20)) body += "x += self.values[3] * 7 + (x >> 2);\n";
  body += "x } }";
  const std::string literal = "impl Trait for S { async fn f(&self) -> &'static str { \"" +
                              std::string(1u << 20, 'q') + "\" } }";
  std::string generics = "impl<";
  for (int i = 0; i < 1000; ++i) generics += "T" + std::to_string(i) + ": Clone, ";
  generics += "> Trait for S { async fn f(&self) {} }";
  const struct {
    const char* name;
    const std::string& item;
  } cases[] = {{"10,000 methods", methods},
               {"1 MB body", body},
               {"1 MB string literal", literal},
               {"1,000 generic parameters", generics}};
  for (const auto& c : cases) {
    auto e = run_attribute("", c.item);
    ASSERT_TRUE(e->out.ok) << c.name << ": " << e->out.message;
    EXPECT_TRUE(is_expansion(e->out.tokens)) << c.name << ": " << to_text(e->out.tokens).substr(0, 200);
  }
}

}  // namespace
}  // namespace quorvel::testing
