// The core's list type and the append-only store built on it: the same
// results as std::vector for every edit, also with values and ranges taken
// from the list itself while it grows, and failed allocation as bad_alloc.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "devkit/token_text.h"
#include "syntax/list.h"
#include "syntax/stable_store.h"
#include "syntax/token.h"

namespace quorvel::testing {
namespace {

std::vector<uint32_t> as_vector(const List<uint32_t>& l) {
  return std::vector<uint32_t>(l.begin(), l.end());
}

// One edit, applied to a List and to a std::vector alike.
struct Edit {
  const char* name;
  std::function<void(List<uint32_t>&)> on_list;
  std::function<void(std::vector<uint32_t>&)> on_vector;
};

// Each edit runs on lists of several sizes, at capacity (so that it has
// to grow, moving the elements it reads from) and with room to spare.
TEST(List, EditsMatchVector) {
  const std::vector<Edit> edits = {
      {"push own element",
       [](List<uint32_t>& l) { l.push_back(l[0]); },
       [](std::vector<uint32_t>& v) { v.push_back(v[0]); }},
      {"emplace own last",
       [](List<uint32_t>& l) { l.emplace_back(l.back()); },
       [](std::vector<uint32_t>& v) { v.emplace_back(v.back()); }},
      {"insert own range at front",
       [](List<uint32_t>& l) { l.insert(l.begin(), l.begin() + 1, l.end()); },
       [](std::vector<uint32_t>& v) { v.insert(v.begin(), v.begin() + 1, v.end()); }},
      {"insert own range at end",
       [](List<uint32_t>& l) { l.insert(l.end(), l.begin(), l.end()); },
       [](std::vector<uint32_t>& v) { v.insert(v.end(), v.begin(), v.end()); }},
      {"insert own element in the middle",
       [](List<uint32_t>& l) { l.insert(l.begin() + 1, l.back()); },
       [](std::vector<uint32_t>& v) { v.insert(v.begin() + 1, v.back()); }},
      {"insert empty range",
       [](List<uint32_t>& l) { l.insert(l.begin() + 1, l.begin(), l.begin()); },
       [](std::vector<uint32_t>& v) { v.insert(v.begin() + 1, v.begin(), v.begin()); }},
      {"erase first",
       [](List<uint32_t>& l) { l.erase(l.begin()); },
       [](std::vector<uint32_t>& v) { v.erase(v.begin()); }},
      {"erase middle range",
       [](List<uint32_t>& l) { l.erase(l.begin() + 1, l.end() - 1); },
       [](std::vector<uint32_t>& v) { v.erase(v.begin() + 1, v.end() - 1); }},
      {"pop back",
       [](List<uint32_t>& l) { l.pop_back(); },
       [](std::vector<uint32_t>& v) { v.pop_back(); }},
      {"resize larger with own element",
       [](List<uint32_t>& l) { l.resize(l.size() * 3, l[0]); },
       [](std::vector<uint32_t>& v) { v.resize(v.size() * 3, v[0]); }},
      {"resize larger with zeros",
       [](List<uint32_t>& l) { l.resize(l.size() + 5); },
       [](std::vector<uint32_t>& v) { v.resize(v.size() + 5); }},
      {"resize smaller",
       [](List<uint32_t>& l) { l.resize(1); },
       [](std::vector<uint32_t>& v) { v.resize(1); }},
      {"assign own element",
       [](List<uint32_t>& l) { l.assign(l.size() * 2, l.back()); },
       [](std::vector<uint32_t>& v) { v.assign(v.size() * 2, v.back()); }},
      {"assign own tail",
       [](List<uint32_t>& l) { l.assign(l.begin() + 1, l.end()); },
       [](std::vector<uint32_t>& v) { v.assign(v.begin() + 1, v.end()); }},
      {"clear then push",
       [](List<uint32_t>& l) {
         l.clear();
         l.push_back(7);
       },
       [](std::vector<uint32_t>& v) {
         v.clear();
         v.push_back(7);
       }},
      {"shrink to fit",
       [](List<uint32_t>& l) { l.shrink_to_fit(); },
       [](std::vector<uint32_t>& v) { v.shrink_to_fit(); }},
  };
  for (const size_t size : {2u, 3u, 4u, 8u, 13u}) {
    for (const bool spare : {false, true}) {
      for (const Edit& edit : edits) {
        List<uint32_t> l;
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < size; ++i) {
          l.push_back(100 + i);
          v.push_back(100 + i);
        }
        if (spare) {
          l.reserve(size * 4);
        } else {
          l.shrink_to_fit();
        }
        edit.on_list(l);
        edit.on_vector(v);
        EXPECT_EQ(as_vector(l), v) << edit.name << ", size " << size << ", spare " << spare;
      }
    }
  }
}

// Growth takes the same steps as std::vector's, so that no list holds more
// memory than the vector it replaces.
TEST(List, GrowsAsVectorDoes) {
  List<uint32_t> l;
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < 300; ++i) {
    l.push_back(i);
    v.push_back(i);
    ASSERT_EQ(l.capacity(), v.capacity()) << i;
  }
  l.insert(l.end(), l.begin(), l.end());
  v.insert(v.end(), v.begin(), v.end());
  EXPECT_EQ(l.capacity(), v.capacity());
  l.reserve(1000);
  v.reserve(1000);
  EXPECT_EQ(l.capacity(), v.capacity());
  EXPECT_EQ(as_vector(l), v);
}

// Copies are deep and moves take the buffer, for lists of tokens (24-byte
// elements) as for indices.
TEST(List, CopiesAndMovesOfTokens) {
  TokenStream a;
  for (const char* word : {"a", "b", "c", "d", "e"}) a.push_back(Tok::ident(word, span::input(0)));
  a.push_back(a[1]);  // at capacity: the value is read before the list grows
  TokenStream b = a;
  b[0] = Tok::punct('+', false, span::call_site());
  EXPECT_EQ(to_text(a), "a b c d e b");
  EXPECT_EQ(to_text(b), "+ b c d e b");
  const Tok* held = b.data();
  TokenStream c = std::move(b);
  EXPECT_EQ(c.data(), held);
  EXPECT_TRUE(b.empty());  // a moved-from list is empty
  a = c;
  EXPECT_EQ(to_text(a), "+ b c d e b");
  a.swap(b);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(to_text(b), "+ b c d e b");
}

// A size no buffer can have is reported as failed allocation, which the C
// boundary turns into an error, and leaves the list as it was.
TEST(List, ImpossibleSizesThrowBadAlloc) {
  const std::vector<std::pair<const char*, std::function<void(List<uint64_t>&)>>> cases = {
      {"reserve", [](List<uint64_t>& l) { l.reserve(SIZE_MAX / 4); }},
      {"resize", [](List<uint64_t>& l) { l.resize(SIZE_MAX / 2, 1); }},
      {"assign", [](List<uint64_t>& l) { l.assign(SIZE_MAX / 8 + 1, 1); }},
  };
  for (const auto& [name, edit] : cases) {
    List<uint64_t> l = {1, 2, 3};
    EXPECT_THROW(edit(l), std::bad_alloc) << name;
    EXPECT_EQ(l.size(), 3u) << name;
    EXPECT_EQ(l[2], 3u) << name;
  }
}

// Elements never move while the store grows or is moved, and each one is
// destroyed once (the sanitizer run sees a leak or a double free).
TEST(StableStore, ElementsStayPutThroughGrowthAndMoves) {
  StableStore<std::string> store;
  std::vector<const std::string*> at;
  for (int i = 0; i < 1000; ++i) {
    store.push_back(std::string(40, static_cast<char>('a' + i % 26)));
    at.push_back(&store.back());
  }
  StableStore<std::string> moved = std::move(store);
  EXPECT_EQ(moved.size(), 1000u);
  EXPECT_EQ(store.size(), 0u);
  size_t i = 0;
  moved.for_each_from(0, [&](std::string& s) {
    EXPECT_EQ(&s, at[i]) << i;
    EXPECT_EQ(s, std::string(40, static_cast<char>('a' + i % 26))) << i;
    ++i;
  });
  EXPECT_EQ(i, 1000u);
  size_t from = 990;
  moved.for_each_from(990, [&](std::string& s) { EXPECT_EQ(&s, at[from++]); });
  EXPECT_EQ(from, 1000u);
}

}  // namespace
}  // namespace quorvel::testing
