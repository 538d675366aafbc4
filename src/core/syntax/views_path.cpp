#include "syntax/views_path.h"

namespace quorvel {

std::vector<PathSegment> Path::segments() const {
  std::vector<PathSegment> out;
  for (Node* seg : path_segments(*n_)) out.emplace_back(seg);
  return out;
}

bool Path::has_leading_colons() const {
  const Node& start = path_start(*n_);
  return !start.elems.empty() && start.elems[0].is_tok() && start.elems[0].tok.is_punct(':');
}

bool Path::has_qself() const { return quorvel::child(path_start(*n_), NodeKind::QSelf) != nullptr; }

}  // namespace quorvel
