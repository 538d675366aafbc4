// The expansion driver: rewrites every `async` method of the annotated trait
// or impl in place.
#pragma once

#include "expand/fragments.h"
#include "parse.h"

namespace quorvel {

// Rewrites `item` in place. Fails only on a broken invariant of the macro
// itself, which `f` records. `forwarded_fragments`: the item holds
// fragments that a declarative macro substituted (invisible groups), whose
// grouping the output must keep visible where it decides the meaning.
// `forward`: impl methods take the forwarding body form where they can
// (expand/forward.h).
void expand(Fragments& f, Item& item, bool not_send, bool forwarded_fragments,
            bool forward = false);

// Appends the tokens of the (rewritten) item.
void print(const Item& item, TokenStream& out);

}  // namespace quorvel
