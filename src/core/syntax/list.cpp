#include "syntax/list.h"

#include <cstdint>
#include <cstring>

namespace quorvel {
namespace {

// The most elements of `elem` bytes a buffer can hold; a larger request is
// reported as failed allocation.
size_t max_elements(size_t elem) { return SIZE_MAX / 2 / elem; }

void* allocate_elements(size_t count, size_t elem) {
  if (count > max_elements(elem)) throw std::bad_alloc();
  return ::operator new(count * elem);
}

bool points_into(const void* p, const void* data, size_t bytes) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto begin = reinterpret_cast<uintptr_t>(data);
  return at >= begin && at < begin + bytes;
}

// Writes `count` copies of the `elem` bytes at `value` from `at`: one copy,
// then doubling runs of copies, so that a long fill takes a few memcpy
// calls rather than one per element.
void fill(unsigned char* at, size_t count, const void* value, size_t elem) {
  if (count == 0) return;
  std::memcpy(at, value, elem);
  const size_t total = count * elem;
  size_t done = elem;
  while (done < total) {
    const size_t run = done < total - done ? done : total - done;
    std::memcpy(at + done, at, run);
    done += run;
  }
}

}  // namespace

void ByteList::reserve(size_t n, size_t elem) {
  if (n <= cap_) return;
  void* bigger = allocate_elements(n, elem);
  if (size_ != 0) std::memcpy(bigger, data_, size_ * elem);
  ::operator delete(data_);
  data_ = bigger;
  cap_ = n;
}

void ByteList::grow_by(size_t extra, size_t elem) {
  if (cap_ - size_ >= extra) return;
  if (extra > max_elements(elem) - size_) throw std::bad_alloc();
  size_t n = size_ + (size_ > extra ? size_ : extra);
  if (n > max_elements(elem)) n = max_elements(elem);
  reserve(n, elem);
}

void* ByteList::open_gap(size_t at, size_t count, size_t elem) {
  grow_by(count, elem);
  auto* base = static_cast<unsigned char*>(data_);
  if (at < size_) std::memmove(base + (at + count) * elem, base + at * elem, (size_ - at) * elem);
  size_ += count;
  return base + at * elem;
}

void ByteList::insert_copies(size_t at, const void* src, size_t count, size_t elem) {
  if (count == 0) return;
  if (points_into(src, data_, size_ * elem)) {
    // The source moves when the list grows or opens its gap: copy it out
    // first.
    ByteList copy;
    copy.assign_copies(src, count, elem);
    insert_copies(at, copy.data_, count, elem);
    return;
  }
  std::memcpy(open_gap(at, count, elem), src, count * elem);
}

void ByteList::erase(size_t at, size_t count, size_t elem) {
  if (count == 0) return;
  auto* base = static_cast<unsigned char*>(data_);
  const size_t tail = size_ - at - count;
  if (tail != 0) std::memmove(base + at * elem, base + (at + count) * elem, tail * elem);
  size_ -= count;
}

void ByteList::resize(size_t n, const void* value, size_t elem) {
  if (n <= size_) {
    size_ = n;
    return;
  }
  if (points_into(value, data_, size_ * elem)) {
    // Growing moves the elements: take the value out first.
    ByteList copy;
    copy.assign_copies(value, 1, elem);
    resize(n, copy.data_, elem);
    return;
  }
  const size_t old = size_;
  fill(static_cast<unsigned char*>(open_gap(old, n - old, elem)), n - old, value, elem);
}

void ByteList::assign_fill(size_t count, const void* value, size_t elem) {
  if (points_into(value, data_, size_ * elem)) {
    ByteList copy;
    copy.assign_copies(value, 1, elem);
    assign_fill(count, copy.data_, elem);
    return;
  }
  make_room_discarding(count, elem);
  fill(static_cast<unsigned char*>(data_), count, value, elem);
  size_ = count;
}

void ByteList::assign_copies(const void* src, size_t count, size_t elem) {
  if (count == 0) {
    size_ = 0;
    return;
  }
  if (points_into(src, data_, cap_ * elem)) {
    // A range of this list's own elements: it stays in the buffer.
    std::memmove(data_, src, count * elem);
    size_ = count;
    return;
  }
  make_room_discarding(count, elem);
  std::memcpy(data_, src, count * elem);
  size_ = count;
}

void ByteList::make_room_discarding(size_t n, size_t elem) {
  if (n <= cap_) return;
  void* bigger = allocate_elements(n, elem);  // may throw: the list is unchanged
  ::operator delete(data_);
  data_ = bigger;
  size_ = 0;
  cap_ = n;
}

void ByteList::take(ByteList& other) noexcept {
  ::operator delete(data_);
  data_ = other.data_;
  size_ = other.size_;
  cap_ = other.cap_;
  other.data_ = nullptr;
  other.size_ = 0;
  other.cap_ = 0;
}

void ByteList::swap(ByteList& other) noexcept {
  ByteList held;
  held.take(other);
  other.take(*this);
  take(held);
}

void ByteList::shrink_to_fit(size_t elem) {
  if (cap_ == size_) return;
  if (size_ == 0) {
    ::operator delete(data_);
    data_ = nullptr;
    cap_ = 0;
    return;
  }
  void* exact = allocate_elements(size_, elem);
  std::memcpy(exact, data_, size_ * elem);
  ::operator delete(data_);
  data_ = exact;
  cap_ = size_;
}

}  // namespace quorvel
