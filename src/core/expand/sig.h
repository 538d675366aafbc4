// Rewriting an `async fn` signature into one that returns a pinned, boxed
// future living for the generated lifetime `'quorvel`.
#pragma once

#include <cstddef>

#include "analysis/bound.h"
#include "expand/context.h"
#include "expand/fragments.h"
#include "syntax/views_fn.h"

namespace quorvel {

// The auto traits that a rewritten signature requires of `Self`, in the
// order they are written: at most `Sync` and `Send`.
class AutoBounds {
 public:
  void add(InferredBound bound) {
    if (count_ < kMax) bounds_[count_++] = bound;
  }
  const InferredBound* begin() const { return bounds_; }
  const InferredBound* end() const { return bounds_ + count_; }

 private:
  static constexpr size_t kMax = 2;
  InferredBound bounds_[kMax] = {};
  size_t count_ = 0;
};

void transform_sig(Fragments& f, const Context& cx, Signature sig, bool uses_self,
                   bool has_default_body, bool not_send);

// The name `__arg<i>` of the parameter at position `i` bound by `pat`: the
// pattern's location, mixed-site name resolution.
// The token lives in the arena.
const Tok* positional_arg(Arena& arena, size_t i, Pat pat);

// The signature's where clause, created empty (with a call-site `where`)
// on first use.
WhereClause where_clause_or_default(Arena& arena, Signature sig);

// `#arrow ::core::pin::Pin<Box<dyn ::core::future::Future<Output = #ret>
// + ::core::marker::Send + 'quorvel>>`, without the `Send` under `?Send`:
// the rewritten method's return type.
TokRefs boxed_future_return(Arena& arena, const TokRefs& arrow, const TokRefs& ret,
                            bool not_send);
// The auto traits that the rewritten signature requires of `Self`
// (`Self: Sync + 'quorvel`): those of a trait method's default body that
// the supertraits do not state.
AutoBounds self_auto_bounds(const Context& cx, Signature sig, bool has_default_body,
                            bool not_send);
// A call-site `->`.
TokRefs unit_arrow(Arena& arena);

// The signature's `async` qualifier; its absence breaks an invariant of the
// driver, recorded in `f`, and gives nullptr.
const Tok* async_keyword(Fragments& f, Signature sig);

}  // namespace quorvel
