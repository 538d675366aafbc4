/*
 * Rewrites the signature of an `async fn` into one that returns a boxed future bounded by
 * `'quorvel`. transform_sig drives the steps in a fixed order: it removes `async`, saves the
 * written return type, names elided lifetimes, adds outlives predicates and lifetime parameters,
 * bounds `Self`, simplifies the parameters and finally replaces the return type. Predicates are
 * written from templates and parsed through the shared Fragments; a failed parse is recorded there
 * while the remaining steps still run, so the result is usable only if no failure was recorded.
 */
#include "expand/sig.h"

#include <string_view>

#include "analysis/bound.h"
#include "analysis/lifetime.h"
#include "analysis/receiver.h"
#include "syntax/groups.h"
#include "syntax/printer.h"

namespace quorvel {

namespace {

constexpr std::string_view kOutlivesText = "#name: 'quorvel"sv;
constexpr auto kOutlives = read_template<template_size(kOutlivesText)>(kOutlivesText);

// With no written bounds this leaves `T: 'quorvel +`, whose trailing `+` Rust accepts, so an
// unbounded parameter needs no template of its own.
constexpr std::string_view kBoundedOutlivesText = "#name: 'quorvel + #bounds"sv;
constexpr auto kBoundedOutlives =
    read_template<template_size(kBoundedOutlivesText)>(kBoundedOutlivesText);

// No `+` stands before `'quorvel` here because bound_self ends each bound with its own; with no
// bounds the result is `Self: 'quorvel`.
constexpr std::string_view kSelfOutlivesText = "Self: #bounds 'quorvel"sv;
constexpr auto kSelfOutlives = read_template<template_size(kSelfOutlivesText)>(kSelfOutlivesText);

constexpr std::string_view kSendFutureText =
    "#arrow ::core::pin::Pin<Box<dyn ::core::future::Future<Output = #ret>"
    " + ::core::marker::Send + 'quorvel>>"sv;
constexpr auto kSendFuture = read_template<template_size(kSendFutureText)>(kSendFutureText);

constexpr std::string_view kLocalFutureText =
    "#arrow ::core::pin::Pin<Box<dyn ::core::future::Future<Output = #ret> + 'quorvel>>"sv;
constexpr auto kLocalFuture = read_template<template_size(kLocalFutureText)>(kLocalFutureText);

// The arrow and the type of a method written without a return type.
constexpr std::string_view kUnitArrowText = "->"sv;
constexpr auto kUnitArrow = read_template<template_size(kUnitArrowText)>(kUnitArrowText);
constexpr std::string_view kUnitText = "()"sv;
constexpr auto kUnit = read_template<template_size(kUnitText)>(kUnitText);

// Adds the where-predicate `toks` to the signature.
void push_where_pred(Fragments& f, Signature sig, const TokenStream& toks) {
  // The where clause is created only once the predicate has parsed, so a failure does not leave an
  // empty `where` behind.
  if (Node* pred = f.where_pred(toks)) {
    where_clause_or_default(f.arena(), sig).push(f.arena(), WherePredicate(pred), kCall);
  }
}

// `#name: 'quorvel`, the `:` and lifetime at `s`.
void outlives_pred(Fragments& f, Signature sig, Lifetime name, Span s) {
  push_where_pred(f, sig, kOutlives.tokens(s, {{"name", *name.node()}}));
}

// ---- Step: the method's own generic parameters ----------------------------------

// The span of a type or lifetime parameter's name.
Span param_name_span(GenericParam param) {
  if (param.is_lifetime()) return param.lifetime().span();
  return param.ident()->span;
}

// Without attributes: `T: A + B` becomes `T` plus the predicate
// `T: 'quorvel + A + B`.
void move_bounds_to_where(Fragments& f, Signature sig, GenericParam param) {
  // The predicate takes the span of the written colon, or of the parameter's name when it has no
  // bounds.
  const Tok* colon = param.colon();
  const Span s = colon ? colon->span : param_name_span(param);
  TokenStream bounds;
  // The bounds must be printed before remove_bounds takes them off the parameter, or they would be
  // lost from the signature.
  if (const Bounds written = param.bounds()) print(*written.node(), bounds);
  param.remove_bounds();

  const Splice name = param.is_lifetime() ? Splice("name", *param.lifetime().node())
                                           : Splice("name", *param.ident());
  push_where_pred(f, sig, kBoundedOutlives.tokens(s, {name, {"bounds", bounds}}));
}

// With attributes: the bounds stay and gain `'quorvel` at their end.
void append_quorvel_bound(Fragments& f, GenericParam param) {
  param.ensure_bounds(f.arena(), kCall)
      .push_back(f.arena(), Lifetime::make(f.arena(), "quorvel", kCall).node(), kCall);
}

// False for const parameters, which hold no borrowed type to bound: `const N: usize` gets no
// outlives predicate.
bool has_name(GenericParam param) {
  if (param.is_lifetime()) return static_cast<bool>(param.lifetime());
  return param.is_type() && param.ident() != nullptr;
}

// An attribute such as `#[cfg(..)]` can remove its parameter, and a separate predicate would still
// name it. Parameters with attributes therefore keep their bounds in place, and the others have
// them moved to the where clause.
void bound_own_generics(Fragments& f, Signature sig) {
  const Generics generics = sig.generics();
  if (!generics) return;
  for (const GenericParam param : generics.params()) {
    if (!has_name(param)) continue;
    if (param.has_attrs()) {
      append_quorvel_bound(f, param);
    } else {
      move_bounds_to_where(f, sig, param);
    }
  }
}

// ---- Step: angle brackets ------------------------------------------------------

Generics ensure_generics(Arena& arena, Signature sig) {
  // Fills in only what is absent: the list itself, then each bracket. A method written `fn f()`
  // gets all three, with `<` at the span of its name and `>` at that of the opening parenthesis,
  // while written brackets keep their tokens.
  Generics generics = sig.generics();
  if (!generics) {
    generics = Generics::make(arena);
    sig.set_generics(arena, generics);
  }
  if (!generics.open()) {
    const Tok* name = sig.name();
    generics.set_open(arena, Tok::punct('<', false, name ? name->span : kCall));
  }
  if (!generics.close()) {
    const ParamList params = sig.param_list();
    generics.set_close(arena, Tok::punct('>', false, params ? params.open().span : kCall));
  }
  return generics;
}

// ---- Step: `Self` bounds ---------------------------------------------------------

bool is_plain_self_type(Type ty) {
  const TypePath tp = ty.as<TypePath>();
  const Path path = tp ? tp.path() : Path();
  return path && path.is_ident("Self");
}

// `Arc<Self>` (any path ending in `Arc` with exactly that one argument).
bool is_arc_self(Type ty) {
  // Goes by spelling alone: `Arc<Self>` and `std::sync::Arc<Self>` match, whereas `Arc<T>` and an
  // `Arc` with a second argument do not.
  const TypePath tp = ty.as<TypePath>();
  const Path path = tp ? tp.path() : Path();
  if (!path) return false;
  const List<PathSegment> segs = path.segments();
  if (segs.empty()) return false;
  const Tok* id = segs.back().ident();
  if (!id || !id->is_ident("Arc")) return false;
  const GenericArgs args = segs.back().generic_args();
  if (!args) return false;
  Node* only = nullptr;
  size_t count = 0;
  for (Node& arg : args.args()) {
    only = &arg;
    ++count;
  }
  return count == 1 && category_through(*only) == KindCategory::Type && is_plain_self_type(Type(only));
}

// The receiver, when the first parameter is one.
Receiver receiver_of(Signature sig) {
  // The loop returns in its first round, so only the first parameter is looked at; a method
  // without parameters falls through to the null receiver.
  for (Node& param : sig.params()) return view_of<Receiver>(&param);
  return Receiver();
}

AutoBounds single_bound(InferredBound bound) {
  AutoBounds out;
  out.add(bound);
  return out;
}

// Which auto traits `Self` needs for the future to be `Send` follows from what the future holds. A
// shared reference is `Send` only if its target is `Sync`, an exclusive reference or an owned
// value needs `Send`, and `Arc<Self>` needs both. `self: &Self` is treated like `&self`. A future
// that need not be `Send` asks for nothing.
AutoBounds self_bound_candidates(Signature sig, bool not_send) {
  if (not_send) return AutoBounds();
  const Receiver recv = receiver_of(sig);
  if (!recv) return single_bound(InferredBound::Send);
  if (recv.amp()) {
    if (!recv.mut_token()) return single_bound(InferredBound::Sync);
    return single_bound(InferredBound::Send);
  }
  if (const Type ty = recv.type()) {
    // `self: $t` with `$t:ty` is seen through its group.
    const TypeRef ref = ty.as<TypeRef>();
    if (ref && !ref.mut_token()) return single_bound(InferredBound::Sync);
    if (is_arc_self(ty)) {
      AutoBounds both = single_bound(InferredBound::Sync);
      both.add(InferredBound::Send);
      return both;
    }
  }
  return single_bound(InferredBound::Send);
}

void bound_self(Fragments& f, const Context& cx, Signature sig, bool has_default_body,
                bool not_send) {
  TokenStream bounds;
  for (InferredBound bound : self_auto_bounds(cx, sig, has_default_body, not_send)) {
    print_bound(bound, bounds);
    bounds.push_back(Tok::punct('+', false, kCall));
  }
  push_where_pred(f, sig, kSelfOutlives.tokens(kCall, {{"bounds", bounds}}));
}

// ---- Step: parameters ------------------------------------------------------------

void rename_param(Fragments& f, Param param, size_t position) {
  // A pattern such as `(a, b): (A, B)` becomes a plain `__arg` name numbered by its position, and
  // `mut x: T` becomes `x: T`. Parameters whose type is a reference keep their pattern as written.
  const Type ty = param.type();
  const Pat pat = param.pat();
  if (!ty || !pat) return;
  if (ty.kind() != NodeKind::TypeRef) {
    if (const PatIdent binding = pat.as<PatIdent>()) {
      binding.remove_binding_modes();
    } else {
      const Tok* m = mut_pat(*pat.node());
      const Tok* name = positional_arg(f.arena(), position, pat);
      param.set_pat(Pat(PatIdent::make(f.arena(), m, name).node()));
    }
  }
  // Runs for reference types as well, since an `impl Trait` can stand behind the `&`.
  AddLifetimeToImplTrait add(f.arena());
  add.visit(*ty.node());
}

// ---- Step: return type -----------------------------------------------------------

void replace_return_type(Fragments& f, Signature sig, const TokRefs& arrow, const TokRefs& ret,
                         bool not_send) {
  const TokRefs toks = boxed_future_return(f.arena(), arrow, ret, not_send);
  if (Node* rt = f.ret_type(toks)) sig.set_ret_type(f.arena(), rt);
}

}  // namespace

// ---- Public helpers --------------------------------------------------------------

AutoBounds self_auto_bounds(const Context& cx, Signature sig, bool has_default_body,
                            bool not_send) {
  // Bounds survive only for a trait's default body, where `Self` is still unknown, and only if no
  // supertrait supplies them. With `&self` the candidate is `Sync`, so a trait declared `Trait:
  // Sync` adds nothing; an impl method never gets one.
  AutoBounds kept;
  for (InferredBound bound : self_bound_candidates(sig, not_send)) {
    if (cx.kind == Context::Kind::Trait && has_default_body &&
        !has_bound(cx.supertraits, bound)) {
      kept.add(bound);
    }
  }
  return kept;
}

TokRefs boxed_future_return(Arena& arena, const TokRefs& arrow, const TokRefs& ret,
                            bool not_send) {
  // For a written `-> T` the sendable form reads `-> ::core::pin::Pin<Box<dyn
  // ::core::future::Future<Output = T> + ::core::marker::Send + 'quorvel>>`.
  const std::initializer_list<Splice> splices = {{"arrow", arrow}, {"ret", ret}};
  return not_send ? kLocalFuture.refs(arena, kCall, splices)
                  : kSendFuture.refs(arena, kCall, splices);
}

TokRefs unit_arrow(Arena& arena) {
  TokRefs out;
  kUnitArrow.write(out, arena, kCall);
  return out;
}

const Tok* async_keyword(Fragments& f, Signature sig) {
  const Tok* at = sig.async_token();
  if (!at) f.fail("a rewritten method lost its `async` keyword");
  return at;
}

const Tok* positional_arg(Arena& arena, size_t i, Pat pat) {
  // The name is placed at the pattern's first token, or at the call site if the pattern has none.
  const Tok* first = pat.first_token();
  const Span s = first ? first->span : kCall;
  return arena.token(Tok::ident(arena.numbered("__arg", i), span::resolved_at_mixed(s)));
}

WhereClause where_clause_or_default(Arena& arena, Signature sig) {
  if (const WhereClause w = sig.where_clause()) return w;
  const WhereClause w = WhereClause::make(arena, Tok::ident("where", kCall));
  // Attached to the signature before it is returned, so that later predicates find this clause
  // instead of making another.
  sig.set_where_clause(arena, w);
  return w;
}

void transform_sig(Fragments& f, const Context& cx, Signature sig, bool uses_self,
                   bool has_default_body, bool not_send) {
  Arena& arena = f.arena();
  // Drop `async`; `fn` takes its span.
  const Tok* async_kw = async_keyword(f, sig);
  // The failure is already recorded, and the signature has not been touched yet.
  if (!async_kw) return;
  const Span async_span = async_kw->span;
  sig.remove_async();
  sig.set_fn_span(arena, async_span);

  // The return type as written, before anything changes.
  TokRefs arrow;
  // Both lists hold pointers to tokens, not copies. A method without a return type gets `->` and
  // `()`, so the future's `Output` is written out in either case.
  TokRefs ret;
  if (const RetType rt = sig.ret_type()) {
    arrow.push_back(&rt.arrow_minus());
    arrow.push_back(&rt.arrow_greater());
    if (const Type ty = rt.type()) print(*ty.node(), ret);
  } else {
    kUnitArrow.write(arrow, arena, kCall);
    kUnit.write(ret, arena, kCall);
  }

  // Name the elided lifetimes of the parameter types.
  CollectLifetimes lifetimes(arena);
  // Must come before the predicates below, which use the lifetimes gathered here. Only the types
  // are visited, not the patterns.
  for (Node& param : sig.params()) {
    if (const Receiver recv = view_of<Receiver>(&param)) {
      lifetimes.visit_receiver(recv);
    } else if (const Param typed = view_of<Param>(&param)) {
      if (const Type ty = typed.type()) lifetimes.visit(*ty.node());
    }
  }

  // Runs before any generated lifetime joins the parameter list; later, it would bound the elided
  // ones a second time and give `'quorvel` a predicate on itself.
  bound_own_generics(f, sig);

  for (Node* named : cx.lifetimes(lifetimes.explicit_lifetimes)) {
    const Lifetime lt(named);
    outlives_pred(f, sig, lt, lt.span());
  }

  const Generics generics = ensure_generics(arena, sig);

  // Each elided lifetime needs both a declaration and a predicate: `'life0` becomes a parameter
  // and gains `'life0: 'quorvel`. The list receives a clone, so it does not share the collected
  // node.
  for (Node* lt : lifetimes.elided_names) {
    generics.push_param(arena, GenericParam::make_lifetime(arena, Lifetime(arena.clone(*lt))),
                        kCall);
    outlives_pred(f, sig, Lifetime(lt), Lifetime(lt).span());
  }

  generics.push_param(
      arena, GenericParam::make_lifetime(arena, Lifetime::make(arena, "quorvel", kCall)), kCall);

  // A method that does not use `Self` is spared the extra requirement on it.
  if (uses_self) bound_self(f, cx, sig, has_default_body, not_send);

  size_t position = 0;
  for (Node& param : sig.params()) {
    if (const Receiver recv = view_of<Receiver>(&param)) {
      // In `mut self` the `mut` belongs to the binding and goes; in `&mut self` it is part of the
      // receiver's type and must stay.
      if (!recv.amp()) recv.remove_mut();
    } else if (const Param typed = view_of<Param>(&param)) {
      rename_param(f, typed, position);
    }
    // Counts the receiver and skipped parameters too, so in `fn f(&self, (a, b): P)` the pattern
    // is at position 1.
    ++position;
  }

  replace_return_type(f, sig, arrow, ret, not_send);
}

}  // namespace quorvel
