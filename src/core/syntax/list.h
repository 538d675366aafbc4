// A growable array of trivially copyable values: the core's lists of
// tokens, token pointers, names and indices.
//
// Every element type shares one untyped implementation (ByteList) that
// grows, inserts and erases with memcpy given the element's size, compiled
// once; List<T> is a thin inline wrapper that only casts. A separate
// std::vector for each element type would compile its growth and insertion
// code once per type, which was a large share of the core's compile time.
//
// The members are those of std::vector that the core uses, with the same
// meaning; iterators are plain pointers. Memory comes from ::operator new,
// so running out of it throws std::bad_alloc as a vector would, and the C
// boundary reports it as an error.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>

namespace quorvel {

// The untyped storage of a List: a buffer of `cap_` elements of which the
// first `size_` are in use. The element size is passed to every operation
// that moves bytes.
class ByteList {
 public:
  ByteList() = default;
  ByteList(const ByteList&) = delete;
  ByteList& operator=(const ByteList&) = delete;
  ~ByteList() { ::operator delete(data_); }

  void* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  void set_size(size_t n) { size_ = n; }

  // Room for at least `n` elements, exactly `n` when it has to move.
  void reserve(size_t n, size_t elem);
  // Room for `extra` more elements, growing as std::vector does: to the
  // size plus the larger of the size and `extra`.
  void grow_by(size_t extra, size_t elem);
  // Opens `count` uninitialised elements at index `at` and returns them.
  void* open_gap(size_t at, size_t count, size_t elem);
  // Inserts `count` elements copied from `src` (which may lie in this list)
  // at index `at`.
  void insert_copies(size_t at, const void* src, size_t count, size_t elem);
  // Removes `count` elements from index `at`.
  void erase(size_t at, size_t count, size_t elem);
  // Sets the size to `n`, new elements copies of `value`.
  void resize(size_t n, const void* value, size_t elem);
  // Replaces the contents by `count` copies of `value`.
  void assign_fill(size_t count, const void* value, size_t elem);
  // Replaces the contents by `count` elements copied from `src` (which may
  // lie in this list).
  void assign_copies(const void* src, size_t count, size_t elem);
  // Takes over `other`'s buffer, leaving it empty; drops its own first.
  void take(ByteList& other) noexcept;
  void swap(ByteList& other) noexcept;
  // Gives the buffer back when it is larger than the contents need.
  void shrink_to_fit(size_t elem);

 private:
  // Room for `n` elements, the contents dropped when the buffer is
  // replaced; kept as they are when allocation fails.
  void make_room_discarding(size_t n, size_t elem);

  void* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

template <class T>
class List {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "List holds values copied by memcpy");
  static_assert(alignof(T) <= alignof(std::max_align_t), "List's buffers are max-aligned");

 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  List() = default;
  explicit List(size_t count) { resize(count); }
  List(size_t count, const T& value) { assign(count, value); }
  List(const T* first, const T* last) { assign(first, last); }
  List(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  List(const List& o) { assign(o.begin(), o.end()); }
  List(List&& o) noexcept { raw_.take(o.raw_); }
  List& operator=(const List& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  List& operator=(List&& o) noexcept {
    if (this != &o) raw_.take(o.raw_);
    return *this;
  }
  List& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }

  T* data() { return static_cast<T*>(raw_.data()); }
  const T* data() const { return static_cast<const T*>(raw_.data()); }
  size_t size() const { return raw_.size(); }
  bool empty() const { return raw_.size() == 0; }
  size_t capacity() const { return raw_.capacity(); }

  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T* cbegin() const { return begin(); }
  const T* cend() const { return end(); }

  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  void push_back(const T& value) {
    if (raw_.size() == raw_.capacity()) {
      const T copy = value;  // `value` may be an element of this list
      raw_.grow_by(1, sizeof(T));
      append(copy);
    } else {
      append(value);
    }
  }
  // The value is made before the list grows, so the arguments may refer to
  // elements of this list.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(static_cast<Args&&>(args)...));
    return back();
  }
  void pop_back() { raw_.set_size(raw_.size() - 1); }
  void clear() { raw_.set_size(0); }
  void reserve(size_t n) { raw_.reserve(n, sizeof(T)); }
  void shrink_to_fit() { raw_.shrink_to_fit(sizeof(T)); }
  void resize(size_t n) { resize(n, T()); }
  void resize(size_t n, const T& value) { raw_.resize(n, &value, sizeof(T)); }
  void assign(size_t count, const T& value) { raw_.assign_fill(count, &value, sizeof(T)); }
  void assign(const T* first, const T* last) {
    raw_.assign_copies(first, static_cast<size_t>(last - first), sizeof(T));
  }
  void swap(List& o) noexcept { raw_.swap(o.raw_); }

  T* insert(const T* pos, const T& value) { return insert(pos, &value, &value + 1); }
  T* insert(const T* pos, const T* first, const T* last) {
    const size_t at = index_of(pos);
    raw_.insert_copies(at, first, static_cast<size_t>(last - first), sizeof(T));
    return data() + at;
  }
  T* insert(const T* pos, std::initializer_list<T> values) {
    return insert(pos, values.begin(), values.end());
  }
  T* erase(const T* pos) { return erase(pos, pos + 1); }
  T* erase(const T* first, const T* last) {
    const size_t at = index_of(first);
    raw_.erase(at, static_cast<size_t>(last - first), sizeof(T));
    return data() + at;
  }

 private:
  size_t index_of(const T* pos) const { return static_cast<size_t>(pos - data()); }
  // Only with room for one more.
  void append(const T& value) {
    new (data() + raw_.size()) T(value);
    raw_.set_size(raw_.size() + 1);
  }

  ByteList raw_;
};

}  // namespace quorvel
