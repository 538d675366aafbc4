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
// A nested function can name neither `Self` nor the impl's generics, so
// `Self` is spelled out as the impl's self type wherever its meaning stays
// the same; the lifetimes the arguments need to outlive the future's come
// from the argument types themselves (`&'quorvel T` implies `T: 'quorvel`)
// and, for the others, from one extra argument of type
// `PhantomData<(&'quorvel &'a (), ..)>`. A method for which any of this is
// not certain keeps the default form.
#pragma once

#include <string_view>
#include <vector>

#include "expand/context.h"
#include "expand/fragments.h"
#include "syntax/views_item.h"

namespace quorvel {

// Generic parameters that a nested function copies from the impl or from
// the method, as tokens: its bounds say what the body may rely on, and the
// call names the type and const parameters.
struct CopiedGenerics {
  TokRefs lifetimes;    // `, 'a: 'b` for each lifetime parameter
  TokRefs others;       // `, T: Clone`, `, const N: usize`
  TokRefs where_preds;  // `T: Clone,` for each predicate
  std::vector<std::string_view> lifetime_names;
  std::vector<std::string_view> type_names;  // the type parameters
  TokRefs turbofish;                         // `T, N,`: the type and const parameters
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
  std::vector<std::string_view> assoc_types;
  // The impl's generic parameters and where clause.
  CopiedGenerics generics;
};

ForwardImpl forward_impl(Arena& arena, ItemImpl impl);

// Rewrites an `async` impl method with a body into the forwarding form:
// body, signature and attributes. Returns false, having changed nothing,
// when the method keeps the default form.
bool expand_forwarded_method(Fragments& f, const Context& cx, const ForwardImpl& impl,
                             ItemFn method, bool not_send);

}  // namespace quorvel
