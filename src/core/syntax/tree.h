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

#include <cstdint>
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

// A node's elements; in an arena they live in the arena's pool.
using ElemList = std::vector<Elem, PoolAllocator<Elem>>;

struct Node {
  NodeKind kind = NodeKind::Error;
  ElemList elems;

  explicit Node(NodeKind k, PoolAllocator<Elem> alloc = {}) : kind(k), elems(alloc) {}

  void push(Node* n) {
    reserve_first();
    elems.push_back(Elem::of(n));
  }
  void push(const Tok& t) {
    reserve_first();
    elems.push_back(Elem::of(t));
  }

 private:
  // Most nodes hold a few elements: room for four on the first push saves
  // the reallocations of growing from one.
  void reserve_first() {
    if (elems.capacity() == 0) elems.reserve(4);
  }
};

// Owner of the nodes and of generated text for one call.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  Node* make(NodeKind kind) {
    nodes_.emplace_back(kind, PoolAllocator<Elem>(&pool_));
    return &nodes_.back();
  }

  // An empty element list that allocates from this arena.
  ElemList elem_list() { return ElemList(PoolAllocator<Elem>(&pool_)); }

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
