/*
 * Obtains and frees the chunks behind the inline allocate; new_chunk sets limit_ but leaves next_
 * for allocate to advance past the request.
 */
#include "syntax/bump_pool.h"

#include <new>

namespace quorvel {

void BumpPool::release() {
  for (void* chunk : chunks_) ::operator delete(chunk);
  chunks_.clear();
  chunks_.shrink_to_fit();
  chunk_size_ = kFirstChunk;
  // Zero marks the pool as having no chunk, so the next allocate opens one.
  next_ = 0;
  limit_ = 0;
}

uintptr_t BumpPool::new_chunk(size_t bytes) {
  size_t size = chunk_size_;
  if (chunk_size_ < kMaxChunk) chunk_size_ *= 2;
  if (size < bytes) size = bytes;
  chunks_.reserve(chunks_.size() + 1);  // may throw before anything is held
  void* chunk = ::operator new(size);
  chunks_.push_back(chunk);
  const auto base = reinterpret_cast<uintptr_t>(chunk);
  limit_ = base + size;
  return base;
}

}  // namespace quorvel
