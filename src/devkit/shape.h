// The shape checker: holds a whole tree to the grammar of every node kind
// (kinds.def). The tests run it after every parse and every expansion, the
// corpus tools over every file and every expanded item, the fuzz targets on
// every tree they build; the macro itself never does.
#pragma once

#include <string>

#include "syntax/text.h"
#include "syntax/tree.h"

namespace quorvel {

// The first node under `root`, depth first in source order, whose elements
// do not fit its kind's grammar or whose group tokens do not balance, as
// "path: what is wrong" (the path names each node's kind and its element
// index in its parent: "File/ItemImpl[3]/ItemFn[7]/Signature[2]"); empty
// when the whole tree fits. Walks with an explicit stack.
std::string check_shape(const Node& root);
// The same as a Text, the form the pipeline's tree check returns
// (ExpandOptions::check_tree).
Text check_shape_text(const Node& root);

// Whether every grammar of kinds.def reads; otherwise the first problem.
std::string check_grammars();

}  // namespace quorvel
