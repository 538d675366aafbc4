// The syntax tree: a lossless concrete tree.
//
// Every node is a kind plus an ordered list of elements; an element is either
// a token (with its span) or a child node. Every token of the source lands in
// exactly one node, in source order, so printing an unchanged tree gives back
// exactly its tokens, and there is one source of truth for "the children of a
// node": the walk, the dump and the printer all read `elems()`.
//
// Storage. A node takes 16 bytes: its kind and an array of elements, each
// one tagged pointer (8 bytes) to a child node or to a token. Tokens are not
// copied into the tree: an element points at the token where it already
// lives (the call's input stream, the static tokens of a template, or a
// token the arena holds), and a token in a tree is never changed in place:
// an edit that changes a token puts a new one in the element's place. That
// lets one token stand in many places (a template's `::core` in every
// method) at the price of one element each.
//
// Element arrays are sized exactly: a parser grows the arrays of the nodes
// it builds in scratch memory of its own and moves them into exact arrays
// of the arena when it finishes (Parser::finish). An edit after that which
// adds elements grows the array geometrically, in the arena.
//
// Nodes, element arrays, tokens and texts live in an `Arena` owned by the
// call; they point at each other with raw pointers and are never freed one
// by one, so deep trees need no recursive destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>

#include "syntax/bump_pool.h"
#include "syntax/kinds.h"
#include "syntax/list.h"
#include "syntax/stable_store.h"
#include "syntax/token.h"

namespace quorvel {

class Node;

// One element of a node: a child node or a token.
class Elem {
 public:
  constexpr Elem() = default;
  static Elem of(Node* n) {
    Elem e;
    e.bits_ = reinterpret_cast<uintptr_t>(n);
    return e;
  }
  // `t` must outlive the tree: a token of the parsed stream, of a template
  // or of the arena.
  static Elem of(const Tok* t) {
    Elem e;
    e.bits_ = reinterpret_cast<uintptr_t>(t) | kTokenTag;
    return e;
  }

  bool is_tok() const { return (bits_ & kTokenTag) != 0; }
  bool is_node() const { return bits_ != 0 && !is_tok(); }
  // The child node, or nullptr for a token.
  Node* node() const { return is_tok() ? nullptr : reinterpret_cast<Node*>(bits_); }
  // The token, or nullptr for a node.
  const Tok* tok_ptr() const {
    return is_tok() ? reinterpret_cast<const Tok*>(bits_ & ~kTokenTag) : nullptr;
  }
  // The token; only for a token element.
  const Tok& tok() const { return *reinterpret_cast<const Tok*>(bits_ & ~kTokenTag); }

  bool operator==(const Elem& o) const { return bits_ == o.bits_; }
  bool operator!=(const Elem& o) const { return bits_ != o.bits_; }

 private:
  // Nodes and tokens are aligned to at least 2 bytes, so the low bit of
  // their address is free to tell them apart.
  static constexpr uintptr_t kTokenTag = 1;
  uintptr_t bits_ = 0;
};

// A node's elements in order: a view of its array. Replacing an element
// through it is fine; adding or removing elements goes through the node.
template <class E>
class ElemSpanOf {
 public:
  ElemSpanOf(E* begin, E* end) : begin_(begin), end_(end) {}
  // A view of mutable elements serves as one of const elements.
  template <class F, class = std::enable_if_t<std::is_same_v<const F, E>>>
  ElemSpanOf(const ElemSpanOf<F>& o) : begin_(o.begin()), end_(o.end()) {}
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return begin_ == end_; }
  E& operator[](size_t i) const { return begin_[i]; }
  E& front() const { return *begin_; }
  E& back() const { return end_[-1]; }
  E* begin() const { return begin_; }
  E* end() const { return end_; }

 private:
  E* begin_;
  E* end_;
};
using ElemSpan = ElemSpanOf<Elem>;
using ConstElemSpan = ElemSpanOf<const Elem>;

class Node {
 public:
  explicit Node(NodeKind k) : kind(k) {}

  NodeKind kind = NodeKind::Error;

  ElemSpan elems() { return ElemSpan(data_, data_ + size_); }
  ConstElemSpan elems() const { return ConstElemSpan(data_, data_ + size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // ---- Edits that need no memory.
  void set(size_t i, Elem e) { data_[i] = e; }
  // Removes the element at `at`.
  void erase(size_t at);
  void clear() {
    if (cap_log2_ == kExact) data_ = nullptr;  // an exact array has no room left
    size_ = 0;
  }

  // ---- Edits that may need memory, taken from `pool` (the arena's, or a
  // parser's scratch). Arena has the same edits with its own pool.
  void push(BumpPool& pool, Elem e) {
    if (size_ == capacity()) grow(pool, 1);
    data_[size_++] = e;
  }
  // Inserts before index `at` (the end when past it).
  void insert(BumpPool& pool, size_t at, Elem e);
  void insert(BumpPool& pool, size_t at, const Elem* first, const Elem* last);
  // Replaces all elements by [first, last), which may be this node's own.
  void assign(BumpPool& pool, const Elem* first, const Elem* last);
  // Replaces all elements by the tokens `toks` points at, in an exact array.
  void assign_tokens(BumpPool& pool, const Tok* const* toks, size_t count);
  // Room for `extra` more elements without growing again.
  void reserve(BumpPool& pool, size_t extra) {
    if (capacity() - size_ < extra) grow(pool, extra);
  }
  // Moves the elements into an exact array from `pool` (none when empty).
  void shrink_to_fit(BumpPool& pool);

 private:
  // `cap_log2_` of an exact array: its capacity is its size.
  static constexpr uint8_t kExact = 0xFF;
  size_t capacity() const {
    if (data_ == nullptr) return 0;
    return cap_log2_ == kExact ? size_ : size_t{1} << cap_log2_;
  }
  // Makes room for `extra` more: a new array of the next power of two, at
  // least twice the old one when it was full.
  void grow(BumpPool& pool, size_t extra);

  // `kind` comes first so that it shares 8 bytes with these two.
  uint8_t cap_log2_ = kExact;  // a growing array's capacity is 1 << cap_log2_
  uint32_t size_ = 0;
  Elem* data_ = nullptr;
};

// The budget of the tree's building blocks: an element is one tagged
// pointer, a node its kind, its size and capacity and one pointer.
static_assert(sizeof(Elem) == sizeof(void*), "Elem grew");
static_assert(sizeof(Node) <= 2 * sizeof(void*) || sizeof(void*) < 8, "Node grew");
static_assert(alignof(Tok) >= 2 && alignof(Node) >= 2, "the low bit of an element is its tag");

// A token stream by reference: tokens that live elsewhere (in a tree, a
// template, the arena), in order. What a template writes and a printer
// prints for a tree's use, so that nothing is copied.
using TokRefs = List<const Tok*>;

// Owner of the nodes, element arrays, tokens and texts of one call.
class Arena {
 public:
  Arena() = default;
  // An arena whose texts go to `texts_owner` (and live as long as it): for
  // a tree that must go before the texts its printed tokens refer to.
  explicit Arena(Arena& texts_owner) : texts_(texts_owner.texts_) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  Node* make(NodeKind kind) { return &nodes_.emplace_back(kind); }

  // ---- Element edits, with the arena's memory (see Node).
  void push(Node& n, Elem e) { n.push(pool_, e); }
  void push(Node& n, Node* child) { n.push(pool_, Elem::of(child)); }
  void push(Node& n, const Tok* t) { n.push(pool_, Elem::of(t)); }
  // A copy of `t` in the arena, pushed.
  void push_copy(Node& n, const Tok& t) { n.push(pool_, Elem::of(token(t))); }
  void insert(Node& n, size_t at, Elem e) { n.insert(pool_, at, e); }
  void insert(Node& n, size_t at, const Elem* first, const Elem* last) {
    n.insert(pool_, at, first, last);
  }
  void assign(Node& n, const Elem* first, const Elem* last) { n.assign(pool_, first, last); }
  void assign_tokens(Node& n, const TokRefs& toks) {
    n.assign_tokens(pool_, toks.data(), toks.size());
  }
  void reserve(Node& n, size_t extra) { n.reserve(pool_, extra); }

  // ---- Tokens that live as long as the arena, and texts.
  const Tok* token(const Tok& t) {
    void* at = pool_.allocate(sizeof(Tok), alignof(Tok));
    return new (at) Tok(t);
  }
  // Copies of `toks`, one array.
  const Tok* tokens(const Tok* toks, size_t count);
  // A copy of `text`.
  std::string_view intern(std::string_view text);
  // `prefix` followed by the decimal digits of `number` ("life3").
  std::string_view numbered(std::string_view prefix, size_t number);

  // A deep copy of `n` (sharing its tokens).
  Node* clone(const Node& n);

  // ---- For parsers: the pool the arena's edits use, and exact arrays for
  // the nodes made since a count.
  BumpPool& pool() { return pool_; }
  size_t node_count() const { return nodes_.size(); }
  void shrink_nodes_since(size_t first);

 private:
  // The pools are declared first so that they outlive the nodes using them.
  BumpPool own_texts_;
  BumpPool* texts_ = &own_texts_;
  BumpPool pool_;
  StableStore<Node> nodes_;
};

// Appends the tokens of `n` to `out`, in order, without any printer rule.
void flatten(const Node& n, TokenStream& out);

// The number of tokens in `n` and below (walked with an explicit stack).
size_t token_count(const Node& n);

}  // namespace quorvel
