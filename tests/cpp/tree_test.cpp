// Node element arrays: the storage every tree edit goes through.
#include <gtest/gtest.h>

#include <string>

#include "syntax/tree.h"

namespace quorvel::testing {
namespace {

std::string names(const Node& n) {
  std::string out;
  for (const Elem& e : n.elems()) {
    if (!out.empty()) out += ' ';
    out += e.is_tok() ? std::string(e.tok().text()) : std::string("<node>");
  }
  return out;
}

Node* with_names(Arena& arena, std::initializer_list<const char*> list) {
  Node* n = arena.make(NodeKind::Generated);
  for (const char* name : list) arena.push_copy(*n, Tok::ident(name, span::call_site()));
  return n;
}

// Growing arrays and exact ones (what a parser leaves) take the same edits,
// also with ranges of the node's own elements, at capacity and past it.
TEST(NodeElems, EditsKeepOrderThroughGrowth) {
  for (const bool exact : {false, true}) {
    Arena arena;
    Node& n = *with_names(arena, {"a", "b", "c", "d", "e"});  // grows past 4
    if (exact) n.shrink_to_fit(arena.pool());
    arena.insert(n, 0, n.elems()[4]);  // an element of the node itself
    n.erase(2);                        // drops "b"
    arena.insert(n, n.size(), n.elems().begin(), n.elems().begin() + 3);  // its own range
    EXPECT_EQ(names(n), "e a c d e e a c") << exact;
    arena.insert(n, 1, n.elems().begin() + 5, n.elems().end());  // in place, from behind
    EXPECT_EQ(names(n), "e e a c a c d e e a c") << exact;
    arena.assign(n, n.elems().begin() + 2, n.elems().begin() + 4);
    EXPECT_EQ(names(n), "a c") << exact;
    n.shrink_to_fit(arena.pool());
    arena.push(n, Elem::of(arena.make(NodeKind::Generated)));  // an exact array grows
    EXPECT_EQ(names(n), "a c <node>") << exact;
    n.clear();
    EXPECT_TRUE(n.empty());
    arena.push_copy(n, Tok::ident("z", span::call_site()));
    EXPECT_EQ(names(n), "z") << exact;
  }
}

// A clone shares the tokens and copies the nodes; editing it leaves the
// original alone.
TEST(NodeElems, CloneIsDeepForNodes) {
  Arena arena;
  Node& outer = *with_names(arena, {"x"});
  Node* inner = with_names(arena, {"y", "z"});
  arena.push(outer, inner);
  Node* copy = arena.clone(outer);
  ASSERT_EQ(copy->size(), 2u);
  EXPECT_EQ(copy->elems()[0].tok_ptr(), outer.elems()[0].tok_ptr());
  ASSERT_TRUE(copy->elems()[1].is_node());
  EXPECT_NE(copy->elems()[1].node(), inner);
  copy->elems()[1].node()->erase(0);
  EXPECT_EQ(names(*inner), "y z");
  EXPECT_EQ(token_count(outer), 3u);
  EXPECT_EQ(token_count(*copy), 2u);
}

TEST(NodeElems, ArenaTexts) {
  Arena arena;
  EXPECT_EQ(arena.numbered("life", 0), "life0");
  EXPECT_EQ(arena.numbered("life", 1234567), "life1234567");
  EXPECT_EQ(arena.numbered("", 42), "42");
  const std::string source = "quorvel";
  const std::string_view copy = arena.intern(source);
  EXPECT_EQ(copy, source);
  EXPECT_NE(static_cast<const void*>(copy.data()), static_cast<const void*>(source.data()));
  EXPECT_TRUE(arena.intern("").empty());
}

}  // namespace
}  // namespace quorvel::testing
