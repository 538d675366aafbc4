// The syntax tree: a lossless concrete tree.
//
// Every node is a kind plus an ordered list of elements; an element is either
// a token (with its span) or a child node. Every token of the source lands in
// exactly one node, in source order, so printing an unchanged tree gives back
// exactly its tokens, and there is one source of truth for "the children of a
// node": the walk, the dump and the printer all read `elems`.
//
// Nodes live in an `Arena` owned by the call; they point at each other with
// raw pointers and are never freed one by one, so deep trees need no
// recursive destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/bump_pool.h"
#include "syntax/kinds.h"
#include "syntax/stable_store.h"
#include "syntax/token.h"

namespace quorvel {

struct Node;

// One element of a node: a child node when `node` is set, else the token.
struct Elem {
  Node* node = nullptr;
  Tok tok;

  bool is_node() const { return node != nullptr; }
  bool is_tok() const { return node == nullptr; }
  static Elem of(Node* n) {
    Elem e;
    e.node = n;
    return e;
  }
  static Elem of(const Tok& t) {
    Elem e;
    e.tok = t;
    return e;
  }
};

// A node's elements: a growable array of Elem taking its memory from the
// arena's pool (or from the heap without one). One plain class rather than a
// std::vector with a custom allocator: every translation unit that touches a
// tree would instantiate that vector again, which showed in the build time,
// and the common operations here are small enough to inline everywhere.
class ElemList {
 public:
  using value_type = Elem;
  using iterator = Elem*;
  using const_iterator = const Elem*;
  using reverse_iterator = std::reverse_iterator<Elem*>;
  using const_reverse_iterator = std::reverse_iterator<const Elem*>;

  explicit ElemList(BumpPool* pool = nullptr) : pool_(pool) {}
  ElemList(const ElemList& other);
  ElemList(ElemList&& other) noexcept;
  ElemList& operator=(const ElemList& other);
  ElemList& operator=(ElemList&& other) noexcept;
  ~ElemList() { release(); }

  BumpPool* pool() const { return pool_; }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  Elem& operator[](size_t i) { return data_[i]; }
  const Elem& operator[](size_t i) const { return data_[i]; }
  Elem& at(size_t i);
  const Elem& at(size_t i) const;
  Elem& front() { return data_[0]; }
  const Elem& front() const { return data_[0]; }
  Elem& back() { return data_[size_ - 1]; }
  const Elem& back() const { return data_[size_ - 1]; }

  Elem* begin() { return data_; }
  Elem* end() { return data_ + size_; }
  const Elem* begin() const { return data_; }
  const Elem* end() const { return data_ + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  void push_back(const Elem& e) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = e;
  }
  void reserve(size_t n) {
    if (n > capacity_) reallocate(n);
  }
  // Room for `extra` more elements, growing geometrically as push_back does
  // (so that a list fed piece by piece stays linear).
  void make_room(size_t extra) {
    if (size_ + extra > capacity_) grow(size_ + extra);
  }
  void clear() { size_ = 0; }
  // Inserts before `pos`; returns where the (first) new element is.
  Elem* insert(const Elem* pos, const Elem& e);
  Elem* insert(const Elem* pos, const Elem* first, const Elem* last);
  // Removes the element at `pos`; returns the position after it.
  Elem* erase(const Elem* pos);

 private:
  void grow(size_t need);            // to at least `need`, geometrically
  void reallocate(size_t capacity);  // exactly `capacity`, elements kept
  void release();

  BumpPool* pool_ = nullptr;
  Elem* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct Node {
  NodeKind kind = NodeKind::Error;
  ElemList elems;

  explicit Node(NodeKind k, BumpPool* pool = nullptr) : kind(k), elems(pool) {}

  void push(Node* n) { elems.push_back(Elem::of(n)); }
  void push(const Tok& t) { elems.push_back(Elem::of(t)); }
};

// The budget of the tree's building blocks: an element is a child pointer
// beside a token, a node its kind and its element list.
static_assert(sizeof(Elem) <= sizeof(Node*) + sizeof(Tok), "Elem grew");
static_assert(sizeof(Node) <= 5 * sizeof(void*), "Node grew");

// Owner of the nodes and of generated text for one call.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  Node* make(NodeKind kind) {
    nodes_.emplace_back(kind, &pool_);
    return &nodes_.back();
  }

  // A copy of `text` that lives as long as the arena.
  std::string_view intern(std::string_view text) {
    strings_.emplace_back(text);
    return strings_.back();
  }

  // A deep copy of `n` (tokens keep their spans).
  Node* clone(const Node& n);

 private:
  // The pool is declared first so that it outlives the nodes using it.
  BumpPool pool_;
  StableStore<Node> nodes_;
  StableStore<std::string> strings_;
};

// Appends the tokens of `n` to `out`, in order, without any printer rule.
void flatten(const Node& n, TokenStream& out);

// The number of tokens in `n` and below (walked with an explicit stack).
size_t token_count(const Node& n);

}  // namespace quorvel
