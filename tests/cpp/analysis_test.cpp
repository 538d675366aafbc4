// The syntax questions the expansion asks: uses of `self`/`Self`, binding
// `mut`s, auto-trait supertraits and the item lifetimes a method names.
#include <gtest/gtest.h>

#include "analysis/bound.h"
#include "analysis/receiver.h"
#include "devkit/token_text.h"
#include "expand/context.h"
#include "expand/lint.h"
#include "syntax/access.h"
#include "test_support.h"

namespace quorvel::testing {
namespace {

struct SelfCase {
  const char* text;
  bool expected;
};

// Uses in types, paths and closures count, and so do those in macro tokens, unless the macro also
// holds `fn`, as in `m!(Self, fn)`. A struct literal or pattern headed by plain `Self`, a nested
// function's signature, a string and lowercase `self` do not count.
TEST(HasSelf, InBlocks) {
  const SelfCase cases[] = {
      {"{ let x: Self = y; }", true},
      {"{ Self::new() }", true},
      {"{ vec![Self::default()] }", true},
      {"{ |v| Self::from(v) }", true},
      {"{ <Self as Tr>::f() }", true},
      {"{ Point::<Self> { x: 1 } }", true},
      {"{ Self { a: 1 } }", false},
      {"{ self.a }", false},
      {"{ m!(Self, fn) }", false},
      {"{ fn inner() -> Self { todo!() } }", false},
      {"{ let Self(a) = x; }", false},
      {"{ \"Self\" }", false},
  };
  for (const SelfCase& c : cases) {
    auto p = parse_text(c.text, [](Parser& parser) { return parser.parse_block(); });
    ASSERT_TRUE(p->ok()) << c.text << ": " << p->error;
    EXPECT_EQ(has_self_in_block(*p->node), c.expected) << c.text;
  }
}

// The shorthand `&self` counts although no `Self` is written, since it stands for `self: &Self`.
// The other true cases put `Self` in a return type, a generic bound, a where clause and a typed
// receiver.
TEST(HasSelf, InSignatures) {
  const SelfCase cases[] = {
      {"async fn f(&self)", true},
      {"async fn f(x: u8) -> Self", true},
      {"async fn f<T: Into<Self>>(t: T)", true},
      {"async fn f() where Self: Send", true},
      {"async fn f(self: Box<Self>)", true},
      {"async fn f(x: u8) -> u8", false},
  };
  for (const SelfCase& c : cases) {
    auto p = parse_text(c.text, [](Parser& parser) { return parser.parse_signature(); });
    ASSERT_TRUE(p->ok()) << c.text << ": " << p->error;
    EXPECT_EQ(has_self_in_sig(*p->node), c.expected) << c.text;
  }
}

// Of two sibling bindings the later `mut` is returned, so `(mut a, mut b)` gives 1, but in `mut a
// @ Some(mut b)` the outer binding wins and gives 0. `ref mut` counts as a binding `mut`; the
// `mut` of a `&mut` pattern does not.
TEST(MutPat, FindsTheLastBindingMut) {
  struct Case {
    const char* pat;
    int mut_index;  // which `mut` token of the source, -1 for none
  };
  const Case cases[] = {
      {"(mut a, b)", 0},        {"(mut a, mut b)", 1}, {"mut a @ Some(mut b)", 0},
      {"Point { mut x, y }", 0}, {"(a, b)", -1},       {"&mut a", -1},
      {"[ref mut a, b]", 0},
  };
  for (const Case& c : cases) {
    auto p = parse_pat_text(c.pat);
    ASSERT_TRUE(p->ok()) << c.pat << ": " << p->error;
    const Tok* m = mut_pat(*p->node);
    if (c.mut_index < 0) {
      EXPECT_EQ(m, nullptr) << c.pat;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.pat;
    int seen = 0;
    Span expected = span::call_site();
    for (const Tok& t : p->lexed.tokens) {
      // `seen` grows only on `mut` tokens, because the left test short-circuits. For index 1 in
      // `(mut a, mut b)`, the first `mut` compares 0 and the second compares 1, which sets the
      // expected span.
      if (t.is_ident("mut") && seen++ == c.mut_index) expected = t.span;
    }
    EXPECT_EQ(m->span, expected) << c.pat;
  }
}

TEST(TokenScans, SearchNestedGroupsButNotLiterals) {
  auto p = parse_stmts_text("m!({ (fn) } self); n!(\"fn\" Self);");
  ASSERT_TRUE(p->ok()) << p->error;
  TokenStream all = p->lexed.tokens;
  // The first ten tokens run from `m` to the `)` closing its arguments. Index 10 is the `;`
  // between the macros and falls in neither half, so the second stream starts at `n`.
  TokenStream first(all.begin(), all.begin() + 10);
  EXPECT_TRUE(contains_fn(first));
  TokenStream second(all.begin() + 11, all.end());
  EXPECT_FALSE(contains_fn(second));
  EXPECT_TRUE(has_self_in_token_stream(second));
  EXPECT_FALSE(has_self_in_token_stream(first));
}

// The macro names neither `self` nor `Self`, so the visit must leave the printed stream as it was.
// The sizes are asserted first because the loop indexes both streams by the same `i`.
TEST(ReplaceSelf, UnchangedMacroKeepsItsTokens) {
  auto p = parse_text("{ m!(a, [b]) }", [](Parser& parser) { return parser.parse_block(); });
  ASSERT_TRUE(p->ok()) << p->error;
  TokenStream before = print(*p->node);
  ReplaceSelf replace(p->arena);
  replace.visit(*p->node);
  TokenStream after = print(*p->node);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(same_token(before[i], after[i], true));
}

// The path alone decides, so `?Send`, `(Send)` and `for<'a> Send` all match. A single segment must
// be exactly `Send`: `Send<>` and `r#Send` fail, though `core::marker::Send<>` passes. Longer
// paths must start at `core` or `std`, with or without a leading `::`, so `marker::Send` and
// `alloc::marker::Send` fail.
TEST(HasBound, RecognisesTheAutoTraitsByPath) {
  struct Case {
    const char* supertraits;
    bool send;
    bool sync;
  };
  const Case cases[] = {
      {"Send", true, false},
      {"Sync + Send", true, true},
      {"'static + Send", true, false},
      {"core::marker::Send", true, false},
      {"::core::marker::Send", true, false},
      {"std::marker::Send", true, false},
      {"::std::marker::Sync", false, true},
      {"core::marker::Send<>", true, false},
      {"marker::Send", false, false},
      {"alloc::marker::Send", false, false},
      {"self::Send", false, false},
      {"Send<>", false, false},
      {"r#Send", false, false},
      {"?Send", true, false},
      {"(Send)", true, false},
      {"for<'a> Send", true, false},
      {"Other", false, false},
  };
  for (const Case& c : cases) {
    auto p = parse_text(c.supertraits, [](Parser& parser) { return parser.parse_bounds(); });
    ASSERT_TRUE(p->ok()) << c.supertraits << ": " << p->error;
    EXPECT_EQ(has_bound(Bounds(p->node), InferredBound::Send), c.send) << c.supertraits;
    EXPECT_EQ(has_bound(Bounds(p->node), InferredBound::Sync), c.sync) << c.supertraits;
  }
  // Bounds built without a node stand for no supertraits, and the query must answer false.
  EXPECT_FALSE(has_bound(Bounds(), InferredBound::Send));
}

// The leading `::` makes the path start at a crate name, so a local module called `core` cannot
// capture it.
TEST(InferredBoundPrinting, IsAPathAtTheCallSite) {
  TokenStream out;
  print_bound(InferredBound::Sync, out);
  EXPECT_EQ(to_text(out), ":: core :: marker :: Sync");
  for (const Tok& t : out) EXPECT_EQ(t.span, span::call_site());
}

TEST(ContextLifetimes, DeclarationOrderOnceEach) {
  auto generics = parse_text("<'a, 'b, T>", [](Parser& parser) { return parser.parse_generics_opt(); });
  ASSERT_TRUE(generics->ok()) << generics->error;
  auto used = parse_text("(&'b u8, &'b u8, &'static u8, &'a u8)",
                         [](Parser& parser) { return parser.parse_type(); });
  ASSERT_TRUE(used->ok()) << used->error;
  List<Node*> lifetimes;
  // The stack pops the last child first, which meets the lifetimes in reverse; inserting each at
  // the front restores source order: 'b, 'b, 'static, 'a.
  std::vector<Node*> stack{used->node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind == NodeKind::Lifetime) lifetimes.insert(lifetimes.begin(), n);
    for (const Elem& e : n->elems()) {
      if (e.is_node()) stack.push_back(e.node());
    }
  }
  ASSERT_EQ(lifetimes.size(), 4u);
  Context cx = Context::trait(Generics(generics->node), Bounds());
  // Indexes 0 to 2 are 'b, 'b and 'static. The repeat collapses and 'static is not declared in the
  // generics, so one lifetime remains.
  List<Node*> only_b = cx.lifetimes({lifetimes[0], lifetimes[1], lifetimes[2]});
  ASSERT_EQ(only_b.size(), 1u);
  EXPECT_EQ(to_text(print(*only_b[0])), "'b");
  // Passed as 'b then 'a, but returned in the order the generics declare them.
  List<Node*> both = cx.lifetimes({lifetimes[1], lifetimes[3]});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(to_text(print(*both[0])), "'a");
  EXPECT_EQ(to_text(print(*both[1])), "'b");
  // With no generics nothing is declared, so all four lifetimes are dropped.
  EXPECT_TRUE(Context::trait(Generics(), Bounds()).lifetimes(lifetimes).empty());
}

TEST(LintAttributes, FreshCallSiteNodes) {
  Arena arena;
  Fragments f(arena);
  Node* a = lint_suppress_with_body(f);
  Node* b = lint_suppress_with_body(f);
  ASSERT_TRUE(a && b) << f.failure();
  // Both calls share one arena and one Fragments, so distinct pointers show that the attribute is
  // built anew on each call.
  EXPECT_NE(a, b);
  TokenStream printed = print(*a);
  for (const Tok& t : printed) EXPECT_EQ(t.span, span::call_site());
  EXPECT_EQ(to_text(print(*lint_suppress_without_body(f))),
            "# [ allow ( elided_named_lifetimes , clippy :: type_complexity , "
            "clippy :: type_repetition_in_bounds ) ]");
}

}  // namespace
}  // namespace quorvel::testing
