/*
 * Implements the edits of a node's element array, the arena's copies of tokens and texts, and the
 * walks that flatten or count a tree. An edit that needs room writes a new array from the pool and
 * only then points the node at it; the old array is left behind, not freed. Assigning and
 * shrinking leave an exact array, while growing and inserting without room leave one with a
 * power-of-two capacity. The arena's deep copy builds on the same edits.
 */
#include "syntax/tree.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace quorvel {

// Elements and tokens are moved and copied as bytes.
static_assert(std::is_trivially_copyable_v<Elem>, "Elem must stay trivially copyable");
static_assert(std::is_trivially_copyable_v<Tok>, "Tok must stay trivially copyable");

namespace {

Elem* allocate_elems(BumpPool& pool, size_t count) {
  // Without this check the product could wrap to a small size, and the caller would write past the
  // block.
  if (count > static_cast<size_t>(-1) / sizeof(Elem)) throw std::bad_alloc();
  return static_cast<Elem*>(pool.allocate(count * sizeof(Elem), alignof(Elem)));
}

// The capacity of a growing array that holds `need` elements: the smallest
// power of two, 4 or more, with its log2.
size_t growing_capacity(size_t need, uint8_t& log2) {
  size_t capacity = 4;
  log2 = 2;
  // For a need of 9 the capacity goes 4, 8, 16 and log2 ends at 4.
  while (capacity < need) {
    capacity <<= 1;
    ++log2;
  }
  if (log2 >= 32) throw std::bad_alloc();  // more elements than a node counts
  return capacity;
}

}  // namespace

void Node::erase(size_t at) {
  // An index past the end is ignored, and the check keeps the subtraction below from wrapping.
  // Erasing from an exact array lowers its capacity too, so the next push grows.
  if (at >= size_) return;
  std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(Elem));
  --size_;
}

// `e` is this call's own copy, so the range passed on never lies inside the node's array.
void Node::insert(BumpPool& pool, size_t at, Elem e) { insert(pool, at, &e, &e + 1); }

void Node::insert(BumpPool& pool, size_t at, const Elem* first, const Elem* last) {
  const auto count = static_cast<size_t>(last - first);
  if (count == 0) return;
  if (at > size_) at = size_;
  // The range may be part of this array: a new array is written before the
  // old one is left, and an insert in place copies the range out first.
  if (capacity() - size_ < count) {
    const size_t old_size = size_;
    Elem* old = data_;
    uint8_t log2 = 0;
    Elem* fresh = allocate_elems(pool, growing_capacity(old_size + count, log2));
    // The guards matter for an empty node, whose array may be null: memcpy must not be given a
    // null pointer, even for zero bytes. Inserting 2 elements at 1 into a full array of 4 asks for
    // 6 and gets 8, with the old elements 1 to 3 landing at 3 to 5.
    if (at != 0) std::memcpy(fresh, old, at * sizeof(Elem));
    std::memcpy(fresh + at, first, count * sizeof(Elem));
    if (old_size != at) std::memcpy(fresh + at + count, old + at, (old_size - at) * sizeof(Elem));
    data_ = fresh;
    cap_log2_ = log2;
    size_ = static_cast<uint32_t>(old_size + count);
    return;
  }
  // Shifting the tail could move or overwrite a range taken from this same array before it is
  // read.
  if (first >= data_ && first < data_ + size_) {
    Elem* copy = allocate_elems(pool, count);
    std::memcpy(copy, first, count * sizeof(Elem));
    first = copy;
  }
  // The old and new places of the tail can overlap, hence memmove.
  std::memmove(data_ + at + count, data_ + at, (size_ - at) * sizeof(Elem));
  std::memcpy(data_ + at, first, count * sizeof(Elem));
  size_ += static_cast<uint32_t>(count);
}

void Node::assign(BumpPool& pool, const Elem* first, const Elem* last) {
  const auto count = static_cast<size_t>(last - first);
  Elem* fresh = count == 0 ? nullptr : allocate_elems(pool, count);
  if (count != 0) std::memcpy(fresh, first, count * sizeof(Elem));
  // The node changes only after the copy, so the range may be its own elements.
  data_ = fresh;
  size_ = static_cast<uint32_t>(count);
  cap_log2_ = kExact;
}

void Node::assign_tokens(BumpPool& pool, const Tok* const* toks, size_t count) {
  Elem* fresh = count == 0 ? nullptr : allocate_elems(pool, count);
  for (size_t i = 0; i < count; ++i) fresh[i] = Elem::of(toks[i]);
  data_ = fresh;
  size_ = static_cast<uint32_t>(count);
  cap_log2_ = kExact;
}

void Node::shrink_to_fit(BumpPool& pool) {
  // Only growing arrays are moved; an exact one stays in the memory it already has.
  if (cap_log2_ == kExact) return;
  assign(pool, data_, data_ + size_);
}

void Node::grow(BumpPool& pool, size_t extra) {
  uint8_t log2 = 0;
  // `size_` stays as it is: the caller fills the new room. A full array of 4 that needs one more
  // gets 8.
  Elem* fresh = allocate_elems(pool, growing_capacity(size_ + extra, log2));
  if (size_ != 0) std::memcpy(fresh, data_, size_ * sizeof(Elem));
  data_ = fresh;
  cap_log2_ = log2;
}

const Tok* Arena::tokens(const Tok* toks, size_t count) {
  if (count == 0) return nullptr;
  if (count > static_cast<size_t>(-1) / sizeof(Tok)) throw std::bad_alloc();
  auto* out = static_cast<Tok*>(pool_.allocate(count * sizeof(Tok), alignof(Tok)));
  // Only the token structs are copied; their texts still point at the original characters, which
  // must live as long. The cast marks the byte copy over a class type as intended.
  std::memcpy(static_cast<void*>(out), toks, count * sizeof(Tok));
  return out;
}

std::string_view Arena::intern(std::string_view text) {
  if (text.empty()) return {};
  // Texts go to the pool `texts_` points at, which may belong to another arena. No terminating NUL
  // is added.
  auto* out = static_cast<char*>(texts_->allocate(text.size(), 1));
  std::memcpy(out, text.data(), text.size());
  return std::string_view(out, text.size());
}

std::string_view Arena::numbered(std::string_view prefix, size_t number) {
  char digits[24];
  size_t n = 0;
  // Digits come out lowest first and are reversed below: 30 is stored as `0`, `3` and written as
  // `30`. The do-while makes 0 yield one digit.
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  auto* out = static_cast<char*>(texts_->allocate(prefix.size() + n, 1));
  if (!prefix.empty()) std::memcpy(out, prefix.data(), prefix.size());
  for (size_t i = 0; i < n; ++i) out[prefix.size() + i] = digits[n - 1 - i];
  return std::string_view(out, prefix.size() + n);
}

Node* Arena::clone(const Node& n) {
  // Recursive: bounded by the depth of the tree, which the parser bounds.
  Node* copy = make(n.kind);
  const ConstElemSpan elems = n.elems();
  // The copy first points at the original's children; the loop then replaces each with its own
  // clone, while token elements stay shared.
  assign(*copy, elems.begin(), elems.end());
  for (size_t i = 0; i < elems.size(); ++i) {
    if (elems[i].is_node()) copy->set(i, Elem::of(clone(*elems[i].node())));
  }
  return copy;
}

void Arena::shrink_nodes_since(size_t first) {
  // Nodes made before `first` keep their arrays, even if those have grown.
  nodes_.for_each_from(first, [this](Node& n) { n.shrink_to_fit(pool_); });
}

void flatten(const Node& n, TokenStream& out) {
  for (const Elem& e : n.elems()) {
    if (e.is_node()) {
      // Descending at the child's place keeps source order. `out` is appended to, not cleared.
      flatten(*e.node(), out);
    } else {
      out.push_back(e.tok());
    }
  }
}

size_t token_count(const Node& n) {
  size_t count = 0;
  List<const Node*> pending{&n};
  while (!pending.empty()) {
    const Node* at = pending.back();
    // The last child pushed is visited first, which does not affect a count.
    pending.pop_back();
    for (const Elem& e : at->elems()) {
      if (e.is_node()) {
        pending.push_back(e.node());
      } else {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace quorvel
