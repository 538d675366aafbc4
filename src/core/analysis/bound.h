// The auto traits that a rewritten method may require of `Self`, and whether
// a trait's supertraits already state them.
#pragma once

#include <string_view>

#include "syntax/token.h"
#include "syntax/views_generics.h"

namespace quorvel {

enum class InferredBound { Send, Sync };

std::string_view as_str(InferredBound bound);

// Appends `::core::marker::Send` (or `Sync`), every token at the call site.
void print_bound(InferredBound bound, TokenStream& out);

// Whether the identifier is the bound's name (a raw identifier never is).
bool ident_is(const Tok& ident, InferredBound bound);

// Whether the supertrait list (a null view for none) names the bound as
// `Send`, `core::marker::Send` or `std::marker::Send`.
bool has_bound(Bounds supertraits, InferredBound bound);

}  // namespace quorvel
