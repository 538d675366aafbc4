/*
 * Two tree walks that edit nodes in place. The first fills empty or `'_` lifetime slots with
 * numbered names and records clones of the fresh and the written lifetimes in two lists. The
 * second puts `'quorvel` in front of the bounds of impl-Trait types, adding parentheses on the way
 * down where a reference, pointer or function pointer return holds one.
 */
#include "analysis/lifetime.h"

#include "syntax/groups.h"

namespace quorvel {

// ---- CollectLifetimes ----------------------------------------------------------

Lifetime CollectLifetimes::next_lifetime(Span span) {
  // The number is the count of names recorded so far, so the push below must follow: with two
  // recorded, this one is `'life2`.
  const Lifetime lt = Lifetime::make(arena_, arena_.numbered("life", elided_names.size()), span);
  elided_names.push_back(arena_.clone(*lt.node()));
  return lt;
}

void CollectLifetimes::visit_lifetime(Lifetime lifetime) {
  if (lifetime.is_anonymous()) {
    // Only the name changes, and the fresh lifetime keeps the span of the `'_` it replaces. It is
    // listed as elided, not as explicit.
    const Span whole = lifetime.span();
    lifetime.set(arena_, next_lifetime(whole).name(), whole);
    return;
  }
  explicit_lifetimes.push_back(arena_.clone(*lifetime.node()));
}

void CollectLifetimes::visit_receiver(Receiver receiver) {
  // `&self` has just its lifetime slot to fill, while `self: &Self` has no `&` of its own and is
  // handled through its type.
  if (const Tok* amp = receiver.amp()) {
    visit_opt_lifetime(receiver, amp->span);
    return;
  }
  if (const Type ty = receiver.type()) visit(*ty.node());
}

void CollectLifetimes::visit(Node& n) {
  switch (n.kind) {
    case NodeKind::Receiver:
      visit_receiver(Receiver(&n));
      return;
    case NodeKind::TypeRef: {
      const TypeRef ref(&n);
      // Named before the walk goes deeper, so numbers run from the outside in: `&&str` becomes
      // `&'life0 &'life1 str`.
      visit_opt_lifetime(ref, ref.amp().span);
      walk(n);
      return;
    }
    case NodeKind::GenericArgs:
      // Direct lifetime arguments come before anything nested: in `Foo<&T, '_>` the `'_` gets
      // `'life0` and the reference `'life1`.
      for (Node& arg : GenericArgs(&n).args()) {
        if (is_kind_through(arg, NodeKind::Lifetime)) visit_lifetime(Lifetime(&arg));
      }
      walk(n);
      return;
    default:
      walk(n);
  }
}

// ---- AddLifetimeToImplTrait ----------------------------------------------------

void parenthesize_impl_trait(Arena& arena, Type type, Span span) {
  // A forwarded impl-Trait type (`&$t`) is parenthesized with its group,
  // which stays as the user's fragment.
  if (type.kind() == NodeKind::TypeImplTrait) type.parenthesize(arena, span);
}

void AddLifetimeToImplTrait::add_bound(Node& impl_trait) {
  const TypeImplTrait ty(&impl_trait);
  const Span s = ty.impl_token() ? ty.impl_token()->span : span::call_site();
  ty.ensure_bounds(arena_).push_front(arena_, Lifetime::make(arena_, "quorvel", s).node(), s);
}

void AddLifetimeToImplTrait::visit(Node& n) {
  if (category_through(n) == KindCategory::Expr) return;  // array lengths, const arguments
  switch (n.kind) {
    case NodeKind::TypeImplTrait:
      // The walk still runs afterwards, because the bounds may hold further impl-Trait types, as
      // in `impl Iterator<Item = impl Tr>`.
      add_bound(n);
      walk(n);
      return;
    case NodeKind::TypeRef: {
      const TypeRef ref(&n);
      // `&impl Tr` must end up as `&(impl 'quorvel + Tr)`, since Rust rejects an unparenthesized
      // `+` after `&`.
      if (const Type elem = ref.elem()) parenthesize_impl_trait(arena_, elem, ref.amp().span);
      walk(n);
      return;
    }
    case NodeKind::TypePtr: {
      const TypePtr ptr(&n);
      if (const Type elem = ptr.elem()) parenthesize_impl_trait(arena_, elem, ptr.star().span);
      walk(n);
      return;
    }
    case NodeKind::TypeFnPtr: {
      if (const RetType ret = TypeFnPtr(&n).ret_type()) {
        if (const Type ty = ret.type()) parenthesize_impl_trait(arena_, ty, ret.arrow_span());
      }
      walk(n);
      return;
    }
    default:
      walk(n);
  }
}

}  // namespace quorvel
