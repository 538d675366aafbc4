// The grammar of one node kind (kinds.def's notation) as a matcher over a
// node's elements, for the shape checker (shape.h). A test aid: the macro
// itself never checks shapes.
//
// The grammar is read into a small automaton (a program of match, split and
// jump steps) and run over the elements with every live state at once, so a
// node of any length is checked in time linear in its elements, whatever
// the grammar's alternatives and repetitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/tree.h"

namespace quorvel {

// What one element must be.
struct ElemClass {
  enum class Type : uint8_t {
    Kind,        // a node of `kind` (for Attr: an outer attribute)
    InnerAttr,   // an Attr node `#![..]`
    Category,    // a node of `category`
    AnyNode,
    Word,        // an identifier token `word`, not raw
    PunctChar,   // the punctuation `ch`
    AnyIdent,
    AnyLiteral,
    AnyPunct,
    AnyTok,
    Open,        // an Open token, of `delim` when `any_delim` is false
    Close,
  };
  Type type = Type::AnyTok;
  NodeKind kind = NodeKind::Error;
  KindCategory category = KindCategory::Other;
  std::string_view word;
  char ch = 0;
  Delim delim = Delim::Paren;
  bool any_delim = false;

  bool matches(const Elem& e) const;
};

// Working memory of a match, reused from node to node by one checker.
struct MatchScratch {
  std::vector<uint32_t> live;
  std::vector<uint32_t> next;
  std::vector<uint32_t> seen;  // the generation in which each state was added
  std::vector<uint32_t> pending;
  uint32_t generation = 0;
};

class Grammar {
 public:
  static constexpr size_t kFits = static_cast<size_t>(-1);

  // Reads `text` (kinds.def's notation). False, with `error` set, when the
  // notation is malformed.
  bool read(std::string_view text, std::string& error);

  // The index of the first element of `n` that does not fit, `n`'s element
  // count when the elements end before the grammar does, or kFits.
  size_t first_misfit(const Node& n, MatchScratch& scratch) const;

 private:
  struct Step {
    enum class Op : uint8_t { Match, Split, Jump, Accept };
    Op op = Op::Accept;
    ElemClass what;     // Match
    uint32_t next = 0;  // Split: the first branch; Jump: the target
    uint32_t alt = 0;   // Split: the second branch
  };

  // Adds to `into` the states reached from `from` by the steps that consume
  // nothing, each once per generation.
  void close_over(uint32_t from, std::vector<uint32_t>& into, MatchScratch& scratch) const;

  friend class GrammarReader;
  std::vector<Step> steps_;
};

}  // namespace quorvel
