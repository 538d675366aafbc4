// The forwarding form of an impl method's body (`#[quorvel(forward)]`).
//
// The method keeps the signature, attributes and lint list of the default
// form; only its body changes, to a call of a function declared inside it
// that takes the receiver and every argument as ordinary parameters, has no
// where clause, and returns the boxed future built from the rewritten body:
//
//   fn get<'life0, 'life1, 'quorvel>(&'life0 self, key: &'life1 str) -> Pin<..>
//   where 'life0: 'quorvel, 'life1: 'quorvel, Self: 'quorvel {
//       #[allow(..)]
//       fn __quorvel<'quorvel>(__self: &'quorvel Mem, key: &'quorvel str) -> Pin<..> {
//           Box::pin(async move { let __self = __self; .. })
//       }
//       __quorvel(self, key)
//   }
//
// The compiler proves a future's auto traits once per parameter
// environment: the method's own where clause gives each method one of its
// own, while the nested functions, which have none, share their proofs.
//
// A nested function can name neither `Self` nor the impl's generics, so it
// declares the impl's and the method's generic parameters and where clauses
// again (the call names the type and const ones), and `Self` is spelled out
// as the impl's self type wherever its meaning stays the same. What the
// arguments must outlive the future's lifetime comes from the argument
// types themselves (`&'quorvel T` implies `T: 'quorvel`) and, for the
// others, from one extra argument of type
// `PhantomData<(&'quorvel &'a (), &'quorvel T, ..)>`, never from a bound:
// a bound naming `'quorvel` would give each method an environment of its
// own again. On a trait, a default body forwards the same way to a function
// generic over `__QuorvelSelf: Trait + ?Sized`. A method for which any of
// this is not certain keeps the default form.
#pragma once

#include <string_view>

#include "analysis/bound.h"
#include "expand/context.h"
#include "expand/fragments.h"
#include "expand/sig.h"
#include "syntax/views_item.h"

namespace quorvel {

// Generic parameters that a nested function copies from the impl or from
// the method, as tokens: its bounds say what the body may rely on, and the
// call names the type and const parameters.
struct CopiedGenerics {
  TokRefs lifetimes;    // `, 'a: 'b` for each lifetime parameter
  TokRefs others;       // `, T: Clone`, `, const N: usize`
  TokRefs where_preds;  // `T: Clone,` for each predicate
  List<std::string_view> lifetime_names;
  List<std::string_view> type_names;  // the type parameters
  TokRefs turbofish;                         // `T, N,`: the type and const parameters
  bool self_sized = false;  // a `Self: Sized` predicate was left out
  // On a trait method: the bounds of its `Self: ..` predicates, each after
  // a `+`, which the nested function puts on its parameter for `Self`.
  TokRefs self_bounds;
};

// What an impl tells each of its methods about the forwarding form.
struct ForwardImpl {
  // The self type and the trait as written; a null self type when the
  // impl's methods keep the default form (a self type that a nested
  // function cannot name, generics it cannot copy).
  Type self_type;
  Type trait_type;
  // The self type is a path without generic arguments (`Mem`, `db::Mem`):
  // `Self::x` and `Self { .. }` can be written with it.
  bool plain_path = false;
  // The associated types the impl defines.
  List<std::string_view> assoc_types;
  // The impl's (or the trait's) generic parameters and where clause.
  CopiedGenerics generics;
  // On a trait: the nested function's type parameter that stands for
  // `Self` (the self type above names it), bounded by the trait (the trait
  // type above); the call names it `Self`.
  const Tok* self_param = nullptr;
};

ForwardImpl forward_impl(ItemImpl impl);
// On a trait, the default bodies' nested functions are generic over `Self`.
ForwardImpl forward_trait(Fragments& f, ItemTrait trait);

// One parameter of the method, as written.
struct ForwardParam {
  bool future_lifetime = false;  // its reference gets `'quorvel`
  // An `impl Trait` argument: the nested function's type parameter that
  // stands for it, and a copy of its bounds as written (the signature's
  // rewriting adds to those in the signature).
  const Tok* generic_name = nullptr;
  const Node* generic_bounds = nullptr;
  bool impl_trait = false;
};

// What the second step needs of the first.
struct ForwardPlan {
  List<ForwardParam> params;
  // The method's own generic parameters and where clause, as written (the
  // signature's rewriting moves the bounds away).
  CopiedGenerics generics;
  Node* ret = nullptr;               // the result type, `Self` spelled out
  const Tok* receiver = nullptr;     // the receiver's name in the nested function
  AutoBounds auto_bounds;  // that `Self` must have (a default body's)
  // The impl's lifetimes that the body names: the method keeps naming them
  // (the nested function's are its own), so that lints about lifetimes the
  // impl could elide see them used as before.
  List<std::string_view> named_impl_lifetimes;
};

// Step one, in place of transform_block and before the signature is
// rewritten: plans the method and rewrites its body as transform_block
// does, with `Self` spelled out and the receiver arriving as a parameter.
// Returns false, having changed nothing, when the method keeps the default
// form: also when it carries an attribute that may be a macro reading its
// body (`#[instrument]` treats a body that builds a boxed future apart),
// as only attributes known to leave the body alone are let through.
bool forward_block(Fragments& f, const Context& cx, const ForwardImpl& impl, ItemFn method,
                   bool has_default_body, bool not_send, ForwardPlan& plan);

// Step two, after the signature's rewriting: the body becomes the nested
// function and its call.
void forward_finish(Fragments& f, const ForwardImpl& impl, const ForwardPlan& plan,
                    Signature sig, Block body, bool not_send);

}  // namespace quorvel
