#include "syntax/views_path.h"

namespace quorvel {

namespace {

void push_segments(Node& path, List<PathSegment>& out) {
  for (Node& c : children(path)) {
    if (c.kind == NodeKind::PathSegment) out.emplace_back(&c);
  }
}

}  // namespace

List<PathSegment> Path::segments() const {
  List<PathSegment> out;
  Node* start = quorvel::child(*n_, NodeKind::Path);
  if (!start) {
    push_segments(*n_, out);
    return out;
  }
  // A forwarded path at the start (`⟦a::b⟧::c`) is a Forwarded child around
  // the Path of the first segments; groups nest, so follow the chain of such
  // starts first.
  List<Node*> chain{n_, ungroup(start)};
  while (Node* next = quorvel::child(*chain.back(), NodeKind::Path)) chain.push_back(ungroup(next));
  for (size_t i = chain.size(); i-- > 0;) push_segments(*chain[i], out);
  return out;
}

bool Path::has_leading_colons() const {
  const Node& start = path_start(*n_);
  return !start.empty() && start.elems()[0].is_tok() && start.elems()[0].tok().is_punct(':');
}

bool Path::has_qself() const { return quorvel::child(path_start(*n_), NodeKind::QSelf) != nullptr; }

}  // namespace quorvel
