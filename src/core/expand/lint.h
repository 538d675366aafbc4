// The `allow` attributes that rewritten methods carry, so that lints do not
// fire on code the user did not write.
#pragma once

#include "expand/fragments.h"

namespace quorvel {

// For a method with a body, and for every impl method.
Node* lint_suppress_with_body(Fragments& f);
// For a trait method declared without a body.
Node* lint_suppress_without_body(Fragments& f);

}  // namespace quorvel
