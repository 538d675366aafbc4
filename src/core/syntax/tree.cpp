#include "syntax/tree.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace quorvel {

// Elements are moved and copied as bytes.
static_assert(std::is_trivially_copyable_v<Elem>, "Elem must stay trivially copyable");

ElemList::ElemList(const ElemList& other) : pool_(other.pool_) {
  reserve(other.size_);
  if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_ * sizeof(Elem));
  size_ = other.size_;
}

ElemList::ElemList(ElemList&& other) noexcept
    : pool_(other.pool_), data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
}

ElemList& ElemList::operator=(const ElemList& other) {
  if (this == &other) return *this;
  size_ = 0;
  reserve(other.size_);
  if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_ * sizeof(Elem));
  size_ = other.size_;
  return *this;
}

ElemList& ElemList::operator=(ElemList&& other) noexcept {
  if (this == &other) return *this;
  release();
  pool_ = other.pool_;
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
  return *this;
}

Elem& ElemList::at(size_t i) {
  if (i >= size_) throw std::out_of_range("ElemList::at");
  return data_[i];
}

const Elem& ElemList::at(size_t i) const {
  if (i >= size_) throw std::out_of_range("ElemList::at");
  return data_[i];
}

Elem* ElemList::insert(const Elem* pos, const Elem& e) {
  const Elem copy = e;  // `e` may live in this list
  const size_t at = static_cast<size_t>(pos - data_);
  if (size_ == capacity_) grow(size_ + 1);
  std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(Elem));
  data_[at] = copy;
  ++size_;
  return data_ + at;
}

Elem* ElemList::insert(const Elem* pos, const Elem* first, const Elem* last) {
  const size_t at = static_cast<size_t>(pos - data_);
  const auto count = static_cast<size_t>(last - first);
  if (count == 0) return data_ + at;
  // The range may be part of this list: copy it out before moving anything.
  ElemList copy(pool_);
  copy.reserve(count);
  std::memcpy(copy.data_, first, count * sizeof(Elem));
  if (size_ + count > capacity_) grow(size_ + count);
  std::memmove(data_ + at + count, data_ + at, (size_ - at) * sizeof(Elem));
  std::memcpy(data_ + at, copy.data_, count * sizeof(Elem));
  size_ += count;
  return data_ + at;
}

Elem* ElemList::erase(const Elem* pos) {
  const size_t at = static_cast<size_t>(pos - data_);
  std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(Elem));
  --size_;
  return data_ + at;
}

void ElemList::grow(size_t need) {
  size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
  if (capacity < need) capacity = need;
  reallocate(capacity);
}

void ElemList::reallocate(size_t capacity) {
  if (capacity > static_cast<size_t>(-1) / sizeof(Elem)) throw std::bad_alloc();
  const size_t bytes = capacity * sizeof(Elem);
  auto* fresh = static_cast<Elem*>(pool_ ? pool_->allocate(bytes, alignof(Elem)) : ::operator new(bytes));
  if (size_ != 0) std::memcpy(fresh, data_, size_ * sizeof(Elem));
  release();
  data_ = fresh;
  capacity_ = capacity;
}

void ElemList::release() {
  // Pool memory goes with the pool; only heap memory is given back.
  if (!pool_) ::operator delete(data_);
  data_ = nullptr;
  capacity_ = 0;
}

Node* Arena::clone(const Node& n) {
  Node* copy = make(n.kind);
  copy->elems.reserve(n.elems.size());
  for (const Elem& e : n.elems) {
    if (e.is_node()) {
      copy->push(clone(*e.node));
    } else {
      copy->push(e.tok);
    }
  }
  return copy;
}

void flatten(const Node& n, TokenStream& out) {
  for (const Elem& e : n.elems) {
    if (e.is_node()) {
      flatten(*e.node, out);
    } else {
      out.push_back(e.tok);
    }
  }
}

size_t token_count(const Node& n) {
  size_t count = 0;
  std::vector<const Node*> pending{&n};
  while (!pending.empty()) {
    const Node* at = pending.back();
    pending.pop_back();
    for (const Elem& e : at->elems) {
      if (e.is_node()) {
        pending.push_back(e.node);
      } else {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace quorvel
