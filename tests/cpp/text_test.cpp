// The core's text type: the same contents as std::string for every edit,
// also when a piece of its own contents is appended while it grows, and
// failed allocation as bad_alloc.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/text.h"

namespace quorvel::testing {
namespace {

// One edit, applied to a Text and to a std::string alike.
struct Edit {
  const char* name;
  std::function<void(Text&)> on_text;
  std::function<void(std::string&)> on_string;
};

// Each edit runs on texts of several sizes: empty, inside the first buffer,
// at its end (so that the next append has to grow, moving the contents it
// may read from) and well past it.
TEST(Text, EditsMatchString) {
  const std::vector<Edit> edits = {
      {"append a view",
       [](Text& t) { t += std::string_view("a view"); },
       [](std::string& s) { s += std::string_view("a view"); }},
      {"append a character",
       [](Text& t) { t += '#'; },
       [](std::string& s) { s += '#'; }},
      {"append an empty view",
       [](Text& t) { t += std::string_view(); },
       [](std::string& s) { s += std::string_view(); }},
      {"append its own contents",
       [](Text& t) { t += t.view(); },
       [](std::string& s) { s += std::string(s); }},
      {"append its own tail twice",
       [](Text& t) {
         t += t.view().substr(t.size() / 2);
         t += t.view().substr(t.size() / 2);
       },
       [](std::string& s) {
         s += std::string(s.substr(s.size() / 2));
         s += std::string(s.substr(s.size() / 2));
       }},
      {"append its own last character",
       [](Text& t) {
         if (!t.empty()) t += t.view().back();
       },
       [](std::string& s) {
         if (!s.empty()) s += s.back();
       }},
      {"clear then append",
       [](Text& t) {
         t.clear();
         t += "again";
       },
       [](std::string& s) {
         s.clear();
         s += "again";
       }},
      {"append a long view",
       [](Text& t) { t += std::string(100, 'x'); },
       [](std::string& s) { s += std::string(100, 'x'); }},
  };
  for (const size_t size : {0u, 1u, 31u, 32u, 33u, 200u}) {
    for (const Edit& edit : edits) {
      std::string s;
      for (size_t i = 0; i < size; ++i) s += static_cast<char>('a' + i % 26);
      Text t(s);
      edit.on_text(t);
      edit.on_string(s);
      EXPECT_EQ(std::string(t.view()), s) << edit.name << ", size " << size;
      EXPECT_EQ(t.size(), s.size()) << edit.name << ", size " << size;
      EXPECT_EQ(t.empty(), s.empty()) << edit.name << ", size " << size;
    }
  }
}

// A text built a piece at a time, growing through many buffers, keeps every
// piece in order, bytes outside ASCII and zero bytes included.
TEST(Text, GrowsPieceByPiece) {
  Text t;
  std::string s;
  const std::string_view pieces[] = {"`", "unsafe", "`, ", std::string_view("\0z", 2), "\xC2\xAB"};
  for (int round = 0; round < 300; ++round) {
    for (const std::string_view piece : pieces) {
      t += piece;
      s += piece;
    }
    t += static_cast<char>(round);
    s += static_cast<char>(round);
    ASSERT_EQ(std::string(t.view()), s) << round;
  }
}

// Copies are deep and moves take the contents.
TEST(Text, CopiesAndMoves) {
  Text a("expected ");
  Text b = a;
  b += "one of: `a`";
  EXPECT_EQ(a.view(), "expected ");
  EXPECT_EQ(b.view(), "expected one of: `a`");
  const char* held = b.view().data();
  Text c = std::move(b);
  EXPECT_EQ(c.view().data(), held);
  EXPECT_TRUE(b.empty());  // a moved-from text is empty
  a = c;
  EXPECT_EQ(a.view(), "expected one of: `a`");
  EXPECT_EQ(c.view(), "expected one of: `a`");
}

// A text too large for any buffer is reported as failed allocation, which
// the C boundary turns into an error, and is left as it was.
TEST(Text, ImpossibleSizeThrowsBadAlloc) {
  static const char kByte = 'x';
  const std::string_view huge(&kByte, SIZE_MAX / 2 + 1);  // never read
  for (const char* start : {"", "kept"}) {
    Text t(start);
    EXPECT_THROW(t += huge, std::bad_alloc) << start;
    EXPECT_EQ(t.view(), start);
  }
}

}  // namespace
}  // namespace quorvel::testing
