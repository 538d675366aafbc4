/*
 * Walks a syntax tree depth first, matching the elements of each node against the grammar of its
 * kind and then pairing up the node's own group tokens. The grammars are read once, on first use,
 * and shared by later calls; if one does not read, check_shape returns that problem before it
 * looks at the tree. The walk keeps its own stack of frames, which also supplies the path printed
 * before a fault, and it stops at the first fault.
 */
#include "devkit/shape.h"

#include <vector>

#include "devkit/grammar.h"

namespace quorvel {

namespace {

// Every kind's grammar, read once; immutable afterwards.
struct Grammars {
  std::vector<Grammar> of_kind;
  std::string error;  // the first grammar that does not read
};

Grammars read_grammars() {
  Grammars g;
  // misfit indexes this vector with the numeric value of a node's kind, so kGrammars and kNames
  // must stay in the order of NodeKind.
  g.of_kind.resize(kinds::kCount);
  for (size_t i = 0; i < kinds::kCount; ++i) {
    std::string error;
    // The read stands first in the condition, so the remaining grammars are still read after a
    // failure, while only the first error is kept.
    if (!g.of_kind[i].read(kinds::kGrammars[i], error) && g.error.empty()) {
      g.error = "the grammar of " + std::string(kinds::kNames[i]) + " does not read: " + error;
    }
  }
  return g;
}

const Grammars& grammars() {
  static const Grammars g = read_grammars();
  return g;
}

std::string describe(const Elem& e) {
  if (e.is_node()) return std::string(kind_name(e.node()->kind));
  const Tok& t = e.tok();
  const char* side = t.kind == TokKind::Open ? "Open" : "Close";
  switch (t.kind) {
    case TokKind::Ident:
      return "`" + std::string(t.raw ? "r#" : "") + std::string(t.text()) + "`";
    case TokKind::Literal:
      return "literal " + std::string(t.text());
    case TokKind::Punct:
      return "`" + std::string(1, t.ch) + "`";
    case TokKind::Open:
    case TokKind::Close:
      if (t.delim == Delim::None) return std::string(side) + "(none)";
      return std::string(side) + (t.kind == TokKind::Open ? open_char(t.delim) : close_char(t.delim));
  }
  return "?";
}

// Whether the node's own group tokens pair up, each Close with the Open of
// its delimiter.
std::string unbalanced(const Node& n) {
  std::vector<Delim> open;
  for (size_t i = 0; i < n.size(); ++i) {
    const Elem& e = n.elems()[i];
    if (!e.is_tok()) continue;
    if (e.tok().kind == TokKind::Open) open.push_back(e.tok().delim);
    if (e.tok().kind != TokKind::Close) continue;
    // Tokens inside child nodes are not seen here, so a group must open and close within one node.
    // For `( [ )` the Close finds the bracket on top and is reported.
    if (open.empty() || open.back() != e.tok().delim) {
      return "element " + std::to_string(i) + " (" + describe(e) + ") closes no group of its own";
    }
    open.pop_back();
  }
  return open.empty() ? "" : "a group opened here is not closed";
}

// What is wrong with the node's own elements, or empty.
std::string misfit(const Node& n, MatchScratch& scratch) {
  const Grammar& g = grammars().of_kind[static_cast<size_t>(n.kind)];
  const size_t at = g.first_misfit(n, scratch);
  if (at != Grammar::kFits) {
    const std::string what = at < n.size()
                                 ? "element " + std::to_string(at) + " (" + describe(n.elems()[at]) + ")"
                                 : "the elements end early";
    return what + " does not fit " + std::string(kind_name(n.kind)) + ": " +
           std::string(kind_grammar(n.kind));
  }
  return unbalanced(n);
}

struct Frame {
  const Node* node;
  size_t next;   // the element to look at next
  size_t index;  // the node's element index in its parent
};

std::string path_of(const std::vector<Frame>& stack) {
  std::string out;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) out += '/';
    out += kind_name(stack[i].node->kind);
    if (i) out += "[" + std::to_string(stack[i].index) + "]";
  }
  return out;
}

}  // namespace

std::string check_grammars() { return grammars().error; }

std::string check_shape(const Node& root) {
  if (!grammars().error.empty()) return grammars().error;
  MatchScratch scratch;
  std::vector<Frame> stack{{&root, 0, 0}};
  std::string wrong = misfit(root, scratch);
  if (!wrong.empty()) return path_of(stack) + ": " + wrong;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const ConstElemSpan elems = top.node->elems();
    while (top.next < elems.size() && !elems[top.next].is_node()) ++top.next;
    if (top.next == elems.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced and the child fetched before the push below, which may reallocate the
    // stack and leave `top` dangling.
    const size_t index = top.next++;
    const Node* child = elems[index].node();
    // Pushed before it is checked, so that path_of names the faulty child as the last step.
    stack.push_back(Frame{child, 0, index});
    wrong = misfit(*child, scratch);
    if (!wrong.empty()) return path_of(stack) + ": " + wrong;
  }
  return "";
}

Text check_shape_text(const Node& root) { return Text(check_shape(root)); }

}  // namespace quorvel
