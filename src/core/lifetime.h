// Naming the elided lifetimes of a method's parameters and bounding the
// impl-Trait types in them by the future's lifetime.
#pragma once

#include <vector>

#include "syntax/tree.h"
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

  std::vector<Node*> elided_names;        // fresh lifetimes, in creation order
  std::vector<Node*> explicit_lifetimes;  // written lifetimes, in visiting order

  // Creates, records and returns the next fresh lifetime, `'life<n>`.
  Node* next_lifetime(Span span);
  // The written lifetime at `parent.elems[index]`; `'_` is replaced.
  void visit_lifetime(Node& parent, size_t index);
  // The `&` at `parent.elems[amp]` and the optional lifetime after it.
  void visit_opt_lifetime(Node& parent, size_t amp);
  // A `self` parameter.
  void visit_receiver(Node& receiver);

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
void parenthesize_impl_trait(Arena& arena, Node& type, Span span);

// A Lifetime node `'name` with `span` on both tokens.
Node* make_lifetime(Arena& arena, std::string_view name, Span span);

}  // namespace quorvel
