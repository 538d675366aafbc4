// Append-only storage whose elements never move.
//
// Values live in chunks whose capacity is reserved up front, so appending
// never relocates an element: a pointer or a view into one stays valid as
// long as the store. It stands in for std::deque, whose header costs every
// translation unit that includes the tree or the lexer a noticeable share
// of its compile time.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quorvel {

template <typename T>
class StableStore {
 public:
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
      chunks_.emplace_back();
      chunks_.back().reserve(next_capacity());
    }
    chunks_.back().emplace_back(std::forward<Args>(args)...);
    return chunks_.back().back();
  }

  void push_back(T value) { emplace_back(std::move(value)); }

  T& back() { return chunks_.back().back(); }

  size_t size() const {
    size_t n = 0;
    for (const std::vector<T>& chunk : chunks_) n += chunk.size();
    return n;
  }

  void clear() { chunks_.clear(); }

  // Calls `f` on every element from index `first` on, in order.
  template <typename F>
  void for_each_from(size_t first, F f) {
    for (std::vector<T>& chunk : chunks_) {
      if (first >= chunk.size()) {
        first -= chunk.size();
        continue;
      }
      for (size_t i = first; i < chunk.size(); ++i) f(chunk[i]);
      first = 0;
    }
  }

 private:
  // 16 elements in the first chunk, doubling up to 4096: small calls stay
  // small and large ones need few chunks.
  size_t next_capacity() const {
    const size_t doublings = chunks_.size() < 8 ? chunks_.size() : 8;
    return size_t{16} << doublings;
  }

  std::vector<std::vector<T>> chunks_;
};

}  // namespace quorvel
