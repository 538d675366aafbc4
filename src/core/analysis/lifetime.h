// Naming the elided lifetimes of a method's parameters and bounding the
// impl-Trait types in them by the future's lifetime.
#pragma once

#include "syntax/list.h"
#include "syntax/tree.h"
#include "syntax/views_fn.h"
#include "syntax/visitor.h"

namespace quorvel {

// Gives every elided or anonymous lifetime in the parameters a fresh name,
// `'life0`, `'life1`, ..., and records the fresh and the written lifetimes.
// Handled positions: the slot after a reference's `&` (receivers included)
// and lifetime arguments in generic argument lists. Lifetime bounds and
// `for<'a>` binders are left alone.
class CollectLifetimes : public VisitorMut {
 public:
  explicit CollectLifetimes(Arena& arena) : arena_(arena) {}

  List<Node*> elided_names;        // fresh lifetimes, in creation order
  List<Node*> explicit_lifetimes;  // written lifetimes, in visiting order

  // Creates, records and returns the next fresh lifetime, `'life<n>`.
  Lifetime next_lifetime(Span span);
  // A written lifetime; `'_` becomes the next fresh one, in place.
  void visit_lifetime(Lifetime lifetime);
  // The `&` of a reference type or receiver and the optional lifetime
  // after it.
  template <class RefLike>
  void visit_opt_lifetime(RefLike ref, Span amp) {
    if (const Lifetime written = ref.lifetime()) {
      visit_lifetime(written);
    } else {
      ref.set_lifetime(arena_, next_lifetime(amp));
    }
  }
  // A `self` parameter.
  void visit_receiver(Receiver receiver);

  void visit(Node& n) override;

 private:
  Arena& arena_;
};

// Adds the bound `'quorvel` first to every impl-Trait type inside a type,
// parenthesizing it where the grammar admits no bound list.
class AddLifetimeToImplTrait : public VisitorMut {
 public:
  explicit AddLifetimeToImplTrait(Arena& arena) : arena_(arena) {}
  void visit(Node& n) override;

 private:
  void add_bound(Node& impl_trait);
  Arena& arena_;
};

// Wraps an impl-Trait type in parentheses carrying `span`, in place; any
// other type is left alone.
void parenthesize_impl_trait(Arena& arena, Type type, Span span);

}  // namespace quorvel
