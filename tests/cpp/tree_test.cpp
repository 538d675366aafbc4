// Node element lists: the container every tree edit goes through.
#include <gtest/gtest.h>

#include <string>

#include "syntax/tree.h"

namespace quorvel::testing {
namespace {

Elem ident(std::string_view name) { return Elem::of(Tok::ident(name, span::call_site())); }

std::string names(const ElemList& list) {
  std::string out;
  for (const Elem& e : list) {
    if (!out.empty()) out += ' ';
    out += std::string(e.tok.text());
  }
  return out;
}

// Both homes of a list: a bump pool (as in an arena) and the heap.
class ElemListTest : public ::testing::TestWithParam<bool> {
 protected:
  ElemList make() { return GetParam() ? ElemList(&pool_) : ElemList(); }
  BumpPool pool_;
};

TEST_P(ElemListTest, EditsKeepOrderThroughGrowth) {
  ElemList list = make();
  for (const char* n : {"a", "b", "c", "d", "e"}) list.push_back(ident(n));  // grows past 4
  list.insert(list.begin(), list[4]);            // an element of the list itself, at capacity
  list.erase(list.begin() + 2);                  // drops "b"
  list.insert(list.end(), list.begin(), list.begin() + 3);  // a range of the list itself
  EXPECT_EQ(names(list), "e a c d e e a c");
  EXPECT_EQ(names(ElemList(list)), names(list));
  ElemList moved = std::move(list);
  EXPECT_EQ(moved.size(), 8u);
  EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): moved-from state is specified
  moved = ElemList(moved);
  EXPECT_EQ(names(moved), "e a c d e e a c");
  EXPECT_THROW(moved.at(8), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Homes, ElemListTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Pool") : std::string("Heap");
                         });

}  // namespace
}  // namespace quorvel::testing
