// A debug form of the tree: an S-expression showing node kinds and grouping,
// `(ExprBinary (ExprPath (Path (PathSegment a))) + (ExprLit 1))`.
#pragma once

#include <string>

#include "syntax/tree.h"

namespace quorvel {

std::string dump(const Node& n);

}  // namespace quorvel
