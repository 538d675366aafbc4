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

#include "syntax/list.h"

namespace quorvel {

class BumpPool {
 public:
  BumpPool() = default;
  BumpPool(const BumpPool&) = delete;
  BumpPool& operator=(const BumpPool&) = delete;
  ~BumpPool() { release(); }

  // Gives every chunk back; what was allocated is gone, and the pool starts
  // again from its first chunk size.
  void release();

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
  // that gets a chunk of its own size. Out of line, so that `allocate`
  // stays small enough to inline everywhere.
  uintptr_t new_chunk(size_t bytes);

  static constexpr size_t kFirstChunk = size_t{8} * 1024;
  static constexpr size_t kMaxChunk = size_t{256} * 1024;
  List<void*> chunks_;
  size_t chunk_size_ = kFirstChunk;
  uintptr_t next_ = 0;
  uintptr_t limit_ = 0;
};

}  // namespace quorvel
