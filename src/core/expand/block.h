// Rewriting an `async fn` body into `Box::pin(async move { ... })`, with the
// parameters moved into the future and the receiver rebound as `__self`.
#pragma once

#include "expand/context.h"
#include "expand/fragments.h"
#include "syntax/views_fn.h"

namespace quorvel {

// `sig` is read as the user wrote it (still `async`); `block` is the body,
// whose statements are replaced.
void transform_block(Fragments& f, const Context& cx, Signature sig, Block block);

// The same for a body that moves into a function of its own, which
// receives the receiver as the parameter `receiver_value`: the receiver's
// statement reads `let #mut __self = #receiver_value;`. With nullptr it is
// transform_block.
void transform_block_receiving(Fragments& f, const Context& cx, Signature sig, Block block,
                               const Tok* receiver_value);

// Whether the return type names `Self::X` for an associated type X of the
// impl that is defined as an impl-Trait type.
bool contains_associated_type_impl_trait(const Context& cx, Type ret);

// Replaces every impl-Trait type inside `ty` by `_`, in place.
void replace_impl_trait_with_infer(Arena& arena, Type ty);

}  // namespace quorvel
