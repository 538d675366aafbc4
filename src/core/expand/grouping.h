// Forwarded fragments whose grouping the compiler would lose.
//
// The compiler knows where a fragment that a declarative macro substituted
// begins and ends: `$e * 3` with `$e` = `1 + 2` is 9, and `&$t` with
// `$t` = `dyn Fn() + Send` is one reference type. An invisible group in a
// macro's output is only a pair of markers that its parser reads through,
// so the same tokens coming back from this macro would read as
// `1 + 2 * 3` and as `&dyn Fn() + Send` (an error). Wherever the grouping
// decides the meaning, the group's markers become parentheses carrying the
// group's spans; every other group stays as it came.
#pragma once

#include "syntax/tree.h"

namespace quorvel {

// Turns into parentheses, in place, the expression, type and pattern
// groups under `item` whose contents would bind differently without them.
void keep_forwarded_grouping(Arena& arena, Node& item);

}  // namespace quorvel
