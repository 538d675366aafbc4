// Newer Rust syntax parses into real nodes and prints back exactly.
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace quorvel::testing {
namespace {

// Depth-first search on an explicit stack, so a deeply nested tree does not deepen the call stack.
// The root `n` is tested as well as its descendants, and the first match ends the walk.
bool contains_kind(const Node& n, NodeKind kind) {
  std::vector<const Node*> stack{&n};
  while (!stack.empty()) {
    const Node* cur = stack.back();
    stack.pop_back();
    if (cur->kind == kind) return true;
    // Elements that are not nodes are skipped, since the search compares node kinds alone.
    // Children are popped last to first, which cannot change a yes-or-no answer.
    for (const Elem& e : cur->elems()) {
      if (e.is_node()) stack.push_back(e.node());
    }
  }
  return false;
}

struct ModernCase {
  const char* source;
  // One node of this kind anywhere in the tree is enough; its position and count are not compared.
  // The row with six block forms names just ExprTryBlock.
  NodeKind must_contain;
};

TEST(ModernSyntax, ParsesIntoNodesAndRoundTrips) {
  const ModernCase cases[] = {
      {"fn f() { let Some(x) = y else { return }; }", NodeKind::StmtLet},
      {"fn f() { if let Some(x) = a && let Ok(y) = b && x > y {} }", NodeKind::ExprLet},
      {"fn f() { let c = async |x: u8| x + 1; let d = async move || {}; }", NodeKind::ExprClosure},
      {"fn f() { async {}; async move {}; const {}; unsafe {}; gen {}; try {}; }", NodeKind::ExprTryBlock},
      {"fn f() { let g = gen move { yield 1; }; }", NodeKind::ExprYield},
      {"fn f() { match x { const { 1 + 2 } => {} _ => {} } }", NodeKind::PatConst},
      {"fn f<'a, T>() -> impl Sized + use<'a, T> {}", NodeKind::PreciseCapture},
      {"unsafe extern \"C\" { safe fn a(); unsafe fn b(x: i32, ...); pub safe static X: u8; }",
       NodeKind::ItemForeignMod},
      {"fn f() { let p = &raw const x; let q = &raw mut y; }", NodeKind::ExprRef},
      {"fn f() { let s = c\"hello\"; let r = cr#\"x\"#; }", NodeKind::ExprLit},
      {"trait T { type Item<'a> where Self: 'a; fn get<'a>(&'a self) -> Self::Item<'a>; }",
       NodeKind::WhereClause},
      {"impl T for X { type Fut = impl Future<Output = ()>; }", NodeKind::TypeImplTrait},
      {"fn f() { let c = for<'a> |x: &'a u8| -> &'a u8 { x }; }", NodeKind::ForBinder},
      {"fn f(#[cfg(x)] a: u8) { let s = S { #[cfg(x)] a: 1 }; match v { #[cfg(x)] _ => {} } "
       "let y = #[allow(unused)] 1; }",
       NodeKind::Attr},
      {"struct S { #[serde(skip)] a: u8 }", NodeKind::Field},
      {"const fn f<T: ~const Clone + const Default>() {}", NodeKind::TraitBound},
      {"fn f() -> u8 { become g(); }", NodeKind::ExprBecome},
      {"fn f<'r#a>(x: &'r#a u8) {}", NodeKind::Lifetime},
      {"fn f() { 'outer: loop { break 'outer; } let v = 'b: { break 'b 1; }; }", NodeKind::Label},
      {"fn f() { let x = match y { Some(v) if v > 1 => v, _ => 0 }; }", NodeKind::Arm},
      {"fn f() { let _ = x.0.1; let t = (a,); }", NodeKind::ExprField},
      {"struct S<const N: usize = 3>; fn f() -> S<{ N + 1 }> { S::<3> }", NodeKind::ConstParam},
  };
  for (const ModernCase& c : cases) {
    auto p = parse_file_text(c.source);
    // ASSERT rather than EXPECT because the checks below dereference `p->node`. A source that
    // fails to parse therefore ends the whole test, while a failed EXPECT lets the remaining cases
    // run.
    ASSERT_TRUE(p->ok()) << c.source << ": " << p->error;
    EXPECT_TRUE(round_trips(*p)) << c.source;
    // Applies to the whole tree, so it also covers constructs that `must_contain` does not name: a
    // single Verbatim node fails the case even if the text round-trips.
    EXPECT_FALSE(contains_kind(*p->node, NodeKind::Verbatim)) << c.source;
    EXPECT_TRUE(contains_kind(*p->node, c.must_contain)) << c.source << "\n" << p->dump();
  }
}

}  // namespace
}  // namespace quorvel::testing
