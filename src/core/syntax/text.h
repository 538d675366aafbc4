// A growable piece of text: the core's messages and the texts it writes
// for them (a token stream's text, a string literal's source).
//
// The bytes live in a List<char>, so growth is the list's, compiled once for
// every element type, and running out of memory throws std::bad_alloc as
// std::string would; the C boundary reports it as an error. Only what the
// core needs is here: appending text or a character, reading it back as a
// view, its size, and emptying it. The standard <string> header cost the
// core's one-unit build about 3 % of its compile time.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/list.h"

namespace quorvel {

class Text {
 public:
  Text() = default;
  explicit Text(std::string_view text) { *this += text; }

  // `text` may be a view of this text's own contents.
  Text& operator+=(std::string_view text) {
    make_room(text.size());
    chars_.insert(chars_.end(), text.data(), text.data() + text.size());
    return *this;
  }
  Text& operator+=(char c) {
    make_room(1);
    chars_.push_back(c);
    return *this;
  }

  std::string_view view() const { return std::string_view(chars_.data(), chars_.size()); }
  size_t size() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  void clear() { chars_.clear(); }

 private:
  // The first buffer holds a short message whole, so that building one
  // piece by piece does not reallocate at every piece; beyond it (and for a
  // first piece that does not fit) the text grows as the list does. Only a
  // text without a buffer takes it, so no appended view of its own contents
  // can move.
  static constexpr size_t kFirstRoom = 32;
  void make_room(size_t extra) {
    if (chars_.capacity() == 0 && extra != 0 && extra <= kFirstRoom) chars_.reserve(kFirstRoom);
  }

  List<char> chars_;
};

}  // namespace quorvel
