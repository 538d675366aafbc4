// Parameter names that the rewritten body would shadow.
//
// The rewritten body of a method with a receiver rebinds `self` as
// `__self`, after the statements that move the other parameters into the
// future: a parameter of that name would be shadowed by the receiver, and
// the body would silently read the receiver where the user wrote the
// parameter. Such a parameter is refused with an error at its name.
//
// The other names the rewrite binds cannot shadow a parameter: `__ret`, the
// body's result, is bound after the body, whose own code never sees it;
// the positional names `__arg0`, `__arg1`, ... resolve at the macro's own
// site, apart from every name the user writes.
#pragma once

#include "front/parse.h"
#include "syntax/parser.h"

namespace quorvel {

// Looks at every `async` method of the item that has a body and a receiver.
// Returns false, with `err` at the binding's identifier, for the first
// parameter whose pattern binds `__self` (at any depth, `r#__self`
// included).
bool check_param_names(const Item& item, ParseError& err);

}  // namespace quorvel
