// Bump allocation for one call's syntax tree: element arrays, tokens, texts.
//
// A call builds hundreds of small element arrays and frees them all at once
// when it ends; one malloc and free per array was a large share of the time
// of a call. A BumpPool hands out memory from chunks it owns and takes
// nothing back before it is released: an array that grows leaves its old
// buffer behind, which is why a parser grows its arrays in a scratch pool of
// its own and keeps only exact copies (see tree.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace quorvel {

class BumpPool {
 public:
  BumpPool() = default;
  BumpPool(const BumpPool&) = delete;
  BumpPool& operator=(const BumpPool&) = delete;
  ~BumpPool() { release(); }

  // Gives every chunk back; what was allocated is gone, and the pool starts
  // again from its first chunk size.
  void release() {
    for (void* chunk : chunks_) ::operator delete(chunk);
    chunks_.clear();
    chunks_.shrink_to_fit();
    chunk_size_ = kFirstChunk;
    next_ = 0;
    limit_ = 0;
  }

  // `align` must be a power of two no larger than alignof(max_align_t).
  void* allocate(size_t bytes, size_t align) {
    uintptr_t at = (next_ + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
    if (next_ == 0 || at > limit_ || bytes > limit_ - at) {
      at = new_chunk(bytes);
    }
    next_ = at + bytes;
    return reinterpret_cast<void*>(at);
  }

 private:
  // Chunks start at 8 KB and double up to 256 KB; a request larger than
  // that gets a chunk of its own size.
  uintptr_t new_chunk(size_t bytes) {
    size_t size = chunk_size_;
    if (chunk_size_ < kMaxChunk) chunk_size_ *= 2;
    if (size < bytes) size = bytes;
    chunks_.reserve(chunks_.size() + 1);  // may throw before anything is held
    void* chunk = ::operator new(size);
    chunks_.push_back(chunk);
    const uintptr_t base = reinterpret_cast<uintptr_t>(chunk);
    limit_ = base + size;
    return base;
  }

  static constexpr size_t kFirstChunk = size_t{8} * 1024;
  static constexpr size_t kMaxChunk = size_t{256} * 1024;
  std::vector<void*> chunks_;
  size_t chunk_size_ = kFirstChunk;
  uintptr_t next_ = 0;
  uintptr_t limit_ = 0;
};

}  // namespace quorvel
