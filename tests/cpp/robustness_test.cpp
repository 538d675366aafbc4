// Extreme inputs to the whole attribute: deep nesting of every kind, near
// and past the parser's bound, on a small stack, and very large items. Each
// ends in an expansion or in one compile error at a span of the input, never
// in an internal failure, a crash or a stack overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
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

// A token as the checks below compare it: its kind and its text (the
// character of punctuation, the delimiter of a group's ends).
std::string token_key(const Tok& t) {
  static constexpr char kOpen[] = "({[";
  static constexpr char kClose[] = ")}]";
  const auto delim = static_cast<size_t>(t.delim);
  switch (t.kind) {
    case TokKind::Ident:
      // The body reads the receiver as `__self`.
      return t.text() == "__self" ? "i self" : "i " + std::string(t.text());
    case TokKind::Literal:
      return "l " + std::string(t.text());
    case TokKind::Punct:
      return std::string("p ") + t.ch;
    case TokKind::Open:
      return std::string("o ") + (delim < 3 ? kOpen[delim] : ' ');
    case TokKind::Close:
      return std::string("c ") + (delim < 3 ? kClose[delim] : ' ');
  }
  return "?";
}

// Whether the tokens from `at` on read `words` (separated by spaces; `::` is
// written `: :`, as it is two tokens).
bool reads(const TokenStream& toks, size_t at, std::string_view words) {
  size_t k = at;
  while (!words.empty()) {
    const size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    if (k >= toks.size()) return false;
    const Tok& t = toks[k++];
    const bool same = t.kind == TokKind::Punct ? word.size() == 1 && t.ch == word[0]
                      : t.kind == TokKind::Open || t.kind == TokKind::Close
                          ? token_key(t).substr(2) == word
                          : t.text() == word;
    if (!same) return false;
  }
  return true;
}

// The names of the methods `fn NAME ...` of the output in their order, each
// marked `(not rewritten)` unless its signature returns
// `::core::pin::Pin<...>` and its body is `{ Box::pin(async move { ... }) }`.
std::vector<std::string> rewritten_methods(const TokenStream& toks) {
  std::vector<std::string> methods;
  for (size_t i = 0; i + 1 < toks.size(); ++i) {
    if (!toks[i].is_ident("fn") || !toks[i + 1].is_ident()) continue;
    bool returns_pin = false;
    bool boxed_body = false;
    int depth = 0;
    for (size_t k = i + 2; k < toks.size(); ++k) {
      const Tok& t = toks[k];
      if (depth == 0 && t.is_open(Delim::Brace)) {
        boxed_body = reads(toks, k + 1, "Box : : pin ( async move {");
        break;
      }
      if (depth == 0 && t.is_punct(';')) break;
      if (t.kind == TokKind::Open) ++depth;
      if (t.kind == TokKind::Close) --depth;
      if (depth == 0 && reads(toks, k, "- > : : core : : pin : : Pin <")) returns_pin = true;
    }
    methods.push_back(std::string(toks[i + 1].text()) +
                      (returns_pin && boxed_body ? "" : " (not rewritten)"));
  }
  return methods;
}

// The names of the input's `async fn` methods in their order.
std::vector<std::string> async_methods(const TokenStream& toks) {
  std::vector<std::string> methods;
  for (size_t i = 0; i + 2 < toks.size(); ++i) {
    if (toks[i].is_ident("async") && toks[i + 1].is_ident("fn") && toks[i + 2].is_ident()) {
      methods.push_back(std::string(toks[i + 2].text()));
    }
  }
  return methods;
}

// The first token of the input (but `async`, which the rewrite removes)
// that the output holds fewer times than the input does: the expansion
// keeps every token of the bodies and signatures it rewrites.
std::string lost_token(const TokenStream& input, const TokenStream& output) {
  std::unordered_map<std::string, long> balance;
  for (const Tok& t : output) ++balance[token_key(t)];
  for (const Tok& t : input) {
    if (!t.is_ident("async")) --balance[token_key(t)];
  }
  for (const Tok& t : input) {
    const auto left = balance.find(token_key(t));
    if (left->second < 0) {
      return "`" + token_key(t).substr(2) + "` " + std::to_string(-left->second) + " time(s) fewer";
    }
  }
  return "";
}

// What is wrong with the expansion of the impl `e` ran on, empty when
// nothing is: every `async fn` of the input is in the output in the same
// order, rewritten to return a pinned boxed future, and no token of the
// input is lost on the way (a method dropped, a body or a part of one left
// out). A compile error or the item handed back unchanged fails too.
std::string expansion_fault(const Expanded& e) {
  const std::vector<std::string> expected = async_methods(e.item.tokens);
  const std::vector<std::string> found = rewritten_methods(e.out.tokens);
  if (found != expected) {
    const auto join = [](const std::vector<std::string>& names) {
      std::string out = std::to_string(names.size()) + " method(s):";
      for (size_t i = 0; i < names.size() && i < 20; ++i) out += " " + names[i];
      return names.size() > 20 ? out + " ..." : out;
    };
    for (size_t i = 0; i < std::min(found.size(), expected.size()); ++i) {
      if (found[i] != expected[i]) {
        return "method " + std::to_string(i) + " is `" + found[i] + "`, expected `" + expected[i] +
               "`; " + join(found);
      }
    }
    return "expected " + join(expected) + "; got " + join(found);
  }
  const std::string lost = lost_token(e.item.tokens, e.out.tokens);
  return lost.empty() ? "" : "the output lost input tokens: " + lost;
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
    EXPECT_EQ(expansion_fault(*e), "") << kind.name;
  }
}

// The bound follows the stack: the compiler's own stack holds every kind
// as deep as the compiler itself parses it.
TEST(DeepNesting, TwoThousandLevelsOfEveryKindExpandOnTheCompilersStack) {
  for (const Nesting& kind : nestings()) {
    for (int n : {1000, 2000}) {
      auto e = expand_on_stack(kind.item(n), kCompilerStack);
      ASSERT_TRUE(e->out.ok) << kind.name << " at " << n << ": " << e->out.message;
      EXPECT_EQ(expansion_fault(*e), "") << kind.name << " at " << n;
    }
  }
}

TEST(DeepNesting, FarDeeperNestingEndsInOneCompileErrorAtTheDeepToken) {
  for (const Nesting& kind : nestings()) {
    auto e = expand_on_small_stack(kind.item(100000));
    ASSERT_TRUE(e->out.ok) << kind.name << ": " << e->out.message;
    if (kind.flat) {
      EXPECT_EQ(expansion_fault(*e), "") << kind.name;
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
                               << e->out.message.view().substr(0, 200);
        const bool error = is_compile_error(e->out.tokens);
        if (e->out.ok && !error) {
          EXPECT_EQ(expansion_fault(*e), "") << kind.name << " at " << n << " on " << stack;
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
        EXPECT_EQ(expansion_fault(*e), "") << kind.name << " at " << n;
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
    EXPECT_EQ(expansion_fault(*e), "") << c.name;
  }
}

}  // namespace
}  // namespace quorvel::testing
