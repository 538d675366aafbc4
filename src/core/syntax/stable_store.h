// Append-only storage whose elements never move.
//
// Values live in chunks whose capacity is fixed when they are allocated, so
// appending never relocates an element: a pointer or a view into one stays
// valid as long as the store (also when the store itself is moved). It
// stands in for std::deque, whose header costs every translation unit that
// includes the tree or the lexer a noticeable share of its compile time.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "syntax/list.h"

namespace quorvel {

template <typename T>
class StableStore {
 public:
  StableStore() = default;
  StableStore(const StableStore&) = delete;
  StableStore& operator=(const StableStore&) = delete;
  StableStore(StableStore&& o) noexcept : chunks_(std::move(o.chunks_)), size_(o.size_) {
    o.size_ = 0;
  }
  StableStore& operator=(StableStore&& o) noexcept {
    if (this != &o) {
      clear();
      chunks_ = std::move(o.chunks_);
      size_ = o.size_;
      o.size_ = 0;
    }
    return *this;
  }
  ~StableStore() { clear(); }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (chunks_.empty() || chunks_.back().size == chunks_.back().capacity) add_chunk();
    Chunk& chunk = chunks_.back();
    T* value = new (chunk.data + chunk.size) T(std::forward<Args>(args)...);
    ++chunk.size;
    ++size_;
    return *value;
  }

  void push_back(T value) { emplace_back(std::move(value)); }

  T& back() { return chunks_.back().data[chunks_.back().size - 1]; }

  size_t size() const { return size_; }

  // Destroys every element and gives the chunks back.
  void clear() {
    for (Chunk& chunk : chunks_) {
      if constexpr (!std::is_trivially_destructible_v<T>) {
        for (size_t i = 0; i < chunk.size; ++i) chunk.data[i].~T();
      }
      ::operator delete(chunk.data);
    }
    chunks_.clear();
    size_ = 0;
  }

  // Calls `f` on every element from index `first` on, in order.
  template <typename F>
  void for_each_from(size_t first, F f) {
    for (Chunk& chunk : chunks_) {
      if (first >= chunk.size) {
        first -= chunk.size;
        continue;
      }
      for (size_t i = first; i < chunk.size; ++i) f(chunk.data[i]);
      first = 0;
    }
  }

 private:
  struct Chunk {
    T* data;
    size_t size;
    size_t capacity;
  };

  // 32 elements in the first chunk, doubling up to 4096: small calls stay
  // small and large ones need few chunks.
  size_t next_capacity() const {
    const size_t doublings = chunks_.size() < 7 ? chunks_.size() : 7;
    return size_t{32} << doublings;
  }

  void add_chunk() {
    const size_t capacity = next_capacity();
    // Room for the chunk's entry first, so that a failure holds nothing;
    // the entries grow by doubling, as a vector's.
    if (chunks_.size() == chunks_.capacity()) {
      chunks_.reserve(chunks_.empty() ? 1 : 2 * chunks_.size());
    }
    void* data = ::operator new(capacity * sizeof(T));
    chunks_.push_back(Chunk{static_cast<T*>(data), 0, capacity});
  }

  List<Chunk> chunks_;
  size_t size_ = 0;
};

}  // namespace quorvel
