#include "expand/forward.h"

#include <string_view>

#include "analysis/receiver.h"
#include "expand/block.h"
#include "expand/lint.h"
#include "expand/sig.h"
#include "syntax/printer.h"
#include "syntax/template.h"
#include "syntax/views_expr.h"
#include "syntax/visitor.h"

namespace quorvel {

// A namespace of its own: the core is built in unity units, where the
// anonymous namespaces of several sources meet.
namespace forwarding {

// The nested function's name. Items take the call site's name resolution
// whatever their span, so a body that names it keeps the default form.
constexpr std::string_view kNestedName = "__quorvel";

// ---- Small tree helpers --------------------------------------------------------

// Makes `at` the node `with` (its kind and elements), in place.
void become(Arena& arena, Node& at, const Node& with) {
  at.kind = with.kind;
  arena.assign(at, with.elems().begin(), with.elems().end());
}

template <class Toks>
bool holds_ident(const Toks& toks, std::string_view word) {
  for (const Tok& t : toks) {
    if (t.is_ident(word)) return true;
  }
  return false;
}

bool holds_ident(const Node& n, std::string_view word) {
  TokenStream toks;
  flatten(n, toks);
  return holds_ident(toks, word);
}

// Every name goes in through here, so that one way of adding is compiled.
void add_name(List<std::string_view>& names, std::string_view name) {
  names.push_back(name);
}

// The identifiers of a node's tokens.
List<std::string_view> idents_of(const Node& n) {
  TokenStream toks;
  flatten(n, toks);
  List<std::string_view> out;
  for (const Tok& t : toks) {
    if (t.is_ident()) add_name(out, t.text());
  }
  return out;
}

bool contains(const List<std::string_view>& names, std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

void append_names(List<std::string_view>& out, const List<std::string_view>& more) {
  for (std::string_view name : more) add_name(out, name);
}

Path path_of(Node& n) {
  switch (n.kind) {
    case NodeKind::TypePath:
      return TypePath(&n).path();
    case NodeKind::ExprPath:
      return ExprPath(&n).path();
    case NodeKind::PatPath:
      return PatPath(&n).path();
    case NodeKind::ExprStruct:
    case NodeKind::PatTupleStruct:
    case NodeKind::PatStruct:
      return Path(child(n, NodeKind::Path));
    default:
      return Path();
  }
}

// Whether `n` or a node below it is one that `match` picks; the walk
// stops at the first. One visitor serves every such question.
class NodeFinder : public VisitorMut {
 public:
  explicit NodeFinder(bool (*match)(Node&)) : match_(match) {}
  bool found = false;
  void visit(Node& n) override {
    if (found) return;
    if (match_(n)) {
      found = true;
      return;
    }
    walk(n);
  }

 private:
  bool (*match_)(Node&);
};

bool any_node(Node& n, bool (*match)(Node&)) {
  NodeFinder v(match);
  v.visit(n);
  return v.found;
}

// Tokens that read the same in every expansion, written at the call site.
constexpr Tok kCommaTok = Tok::punct(',', false, kCall);
constexpr Tok kPlusTok = Tok::punct('+', false, kCall);
constexpr Tok kQuestionTok = Tok::punct('?', false, kCall);
constexpr Tok kSizedTok = Tok::ident("Sized", kCall);
constexpr Tok kSelfTok = Tok::ident("Self", kCall);
constexpr Tok kUnderscoreTok = Tok::ident("_", kCall);
constexpr Tok kOpenParenTok = Tok::open(Delim::Paren, kCall);
constexpr Tok kCloseParenTok = Tok::close(Delim::Paren, kCall);

// ---- The self type -----------------------------------------------------------------

// Whether a nested function can name the type as written with the same
// meaning: nothing elided or inferred, no `Self`, no trait object (whose
// default lifetime follows its place), no macro.
class NameableType : public VisitorMut {
 public:
  explicit NameableType(const List<std::string_view>& lifetimes) : lifetimes_(lifetimes) {}
  bool ok = true;
  void visit(Node& n) override {
    if (!ok) return;
    switch (n.kind) {
      case NodeKind::TypeRef:
      case NodeKind::TypeTraitObject:
      case NodeKind::TypeImplTrait:
      case NodeKind::TypeInfer:
      case NodeKind::TypeFnPtr:
      case NodeKind::TypeMacro:
      case NodeKind::ParenArgs:
      case NodeKind::QSelf:
      case NodeKind::MacroCall:
        ok = false;
        return;
      case NodeKind::Lifetime: {
        const std::string_view name = Lifetime(&n).name();
        ok = name == "static" || contains(lifetimes_, name);
        return;
      }
      case NodeKind::PathSegment: {
        const Tok* id = PathSegment(&n).ident();
        if (id && id->is_ident("Self")) ok = false;
        break;
      }
      default:
        break;
    }
    walk(n);
  }

 private:
  const List<std::string_view>& lifetimes_;  // the impl's own
};

bool nameable(Type ty, const List<std::string_view>& lifetimes) {
  if (!ty) return false;
  NameableType v(lifetimes);
  v.visit(*ty.node());
  return v.ok;
}

// A path without generic arguments in any segment.
bool is_plain_path(Type ty) {
  const TypePath tp = ty.as<TypePath>();
  const Path path = tp ? tp.path() : Path();
  if (!path || path.has_qself()) return false;
  for (const PathSegment seg : path.segments()) {
    if (seg.has_args() || !seg.ident()) return false;
  }
  return true;
}

// ---- Copying generics -------------------------------------------------------------

// Whether a bound or predicate can move into the nested function as
// written: it names neither `Self` nor the future's lifetime.
bool copyable(const Node& n) {
  TokenStream toks;
  flatten(n, toks);
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].is_ident("Self")) return false;
    if (i + 1 < toks.size() && toks[i].is_punct('\'') && toks[i + 1].is_ident("quorvel")) {
      return false;
    }
  }
  return true;
}

// `Self: Sized`, which the nested function says by leaving out `?Sized`
// (on a trait) or needs not say (the self type of an impl is sized).
bool is_self_sized(WherePredicate pred) {
  TokenStream toks;
  print(*pred.node(), toks);
  return toks.size() == 3 && toks[0].is_ident("Self") && toks[1].is_punct(':') &&
         toks[2].is_ident("Sized");
}

// A predicate `Self: A + B` (no `for<..>`), whose bounds can move onto the
// parameter standing for `Self`: they go to `out` after a `+`; `Sized`
// among them sets `self_sized`.
bool copy_self_predicate(WherePredicate pred, CopiedGenerics& out) {
  const Type bounded = pred.bounded_type();
  const TypePath tp = bounded ? bounded.as<TypePath>() : TypePath();
  const Path path = tp ? tp.path() : Path();
  const Bounds bounds = pred.bounds();
  if (!path || !path.is_ident("Self") || !bounds || child(*pred.node(), NodeKind::ForBinder) ||
      !copyable(*bounds.node())) {
    return false;
  }
  for (const TraitBound bound : bounds.trait_bounds()) {
    const Path bound_path = bound.path();
    if (bound_path && bound_path.is_ident("Sized")) out.self_sized = true;
  }
  out.self_bounds.push_back(&kPlusTok);
  print(*bounds.node(), out.self_bounds);
  return true;
}

// Reads the parameters and the where clause into `out`; false when one of
// them cannot be copied (attributes, a bound naming `Self`). `on_trait`: a
// default body's method, whose `Self: ..` predicates bound the nested
// function's parameter for `Self`.
bool copy_generics(Generics generics, WhereClause where, bool drop_self_sized,
                   CopiedGenerics& out, bool on_trait = false) {
  if (generics) {
    for (const GenericParam param : generics.params()) {
      if (param.has_attrs() || !copyable(*param.node())) return false;
      if (param.is_lifetime()) {
        if (!param.lifetime()) return false;
        out.lifetimes.push_back(&kCommaTok);
        print(*param.node(), out.lifetimes);
        add_name(out.lifetime_names, param.lifetime().name());
        continue;
      }
      const Tok* name = param.ident();
      if (!name) return false;
      out.others.push_back(&kCommaTok);
      print(*param.node(), out.others);
      if (param.is_type()) add_name(out.type_names, name->text());
      out.turbofish.push_back(name);
      out.turbofish.push_back(&kCommaTok);
    }
  }
  if (where) {
    for (const WherePredicate pred : where.predicates()) {
      if (drop_self_sized && is_self_sized(pred)) {
        out.self_sized = true;
        continue;
      }
      if (on_trait && copy_self_predicate(pred, out)) continue;
      if (!copyable(*pred.node())) return false;
      print(*pred.node(), out.where_preds);
      out.where_preds.push_back(&kCommaTok);
    }
  }
  return true;
}

// ---- Spelling out `Self` -----------------------------------------------------------

constexpr std::string_view kAssocTypeText = "< #self as #trait > :: #name"sv;
constexpr auto kAssocType = read_template<template_size(kAssocTypeText)>(kAssocTypeText);
constexpr std::string_view kPathAfterText = "#self :: #rest"sv;
constexpr auto kPathAfter = read_template<template_size(kPathAfterText)>(kPathAfterText);
constexpr std::string_view kQualifiedPathText = "< #self > :: #rest"sv;
constexpr auto kQualifiedPath = read_template<template_size(kQualifiedPathText)>(kQualifiedPathText);

// Replaces `Self` by the impl's self type where the meaning stays the same,
// or (only checking) tells whether it can:
// - the type `Self`: the self type;
// - the type `Self::Name` of an associated type the impl defines:
//   `<Type as Trait>::Name`;
// - a value or pattern path `Self::x`, a struct literal or pattern
//   `Self { .. }`: the self type's path in place of `Self`, when it is a
//   path without generic arguments; an expression path `<Type>::x`
//   otherwise.
// Refused: `Self` as a value or constructor (`Self`, `Self(..)`: the self
// type may be an alias), longer paths, `Self` inside macro tokens or
// attributes (their meaning is not known), nested items that name `Self`
// (it is theirs), and, when anything is replaced, nested items that may
// shadow a name the replacement uses.
class SpellOutSelf : public VisitorMut {
 public:
  SpellOutSelf(const ForwardImpl& impl, Fragments* apply) : impl_(impl), apply_(apply) {}
  bool refused = false;
  bool replaced = false;  // some `Self` stands (or stood) in a replaceable place
  // Identifiers that nested items may bind, which the replacements must not
  // meet; `*` counts as every name.
  List<std::string_view> nested_names;
  bool nested_glob = false;

  void visit(Node& n) override {
    if (refused) return;
    if (is_item_kind(n.kind)) {
      item(n);
      return;
    }
    switch (n.kind) {
      case NodeKind::MacroCall:
        // Left as they are: a `self` the receiver's renaming keeps (in a
        // macro that holds `fn`) has no receiver to name in the nested
        // function.
        if (holds_ident(n, "Self") || (holds_ident(n, "fn") && holds_ident(n, "self"))) {
          refused = true;
        }
        return;
      case NodeKind::Attr:
        if (holds_ident(n, "Self")) refused = true;
        return;
      case NodeKind::TypePath:
        type_path(n);
        return;
      case NodeKind::ExprPath:
      case NodeKind::ExprStruct:
      case NodeKind::PatPath:
      case NodeKind::PatTupleStruct:
      case NodeKind::PatStruct:
        value_path(n);
        return;
      default:
        walk(n);
    }
  }

 private:
  void item(Node& n) {
    if (holds_ident(n, "Self")) {
      refused = true;
      return;
    }
    TokenStream toks;
    flatten(n, toks);
    for (const Tok& t : toks) {
      if (t.is_ident()) add_name(nested_names, t.text());
      if (n.kind == NodeKind::ItemUse && t.is_punct('*')) nested_glob = true;
    }
  }

  // Whether the path starts with `Self`; its segments in `segs`.
  static bool starts_with_self(Path path, List<PathSegment>& segs) {
    if (!path || path.has_qself() || path.has_leading_colons()) return false;
    segs = path.segments();
    if (segs.empty()) return false;
    const Tok* first = segs[0].ident();
    return first && first->is_ident("Self");
  }

  void type_path(Node& n) {
    List<PathSegment> segs;
    if (!starts_with_self(path_of(n), segs)) {
      walk(n);
      return;
    }
    replaced = true;
    if (segs[0].has_args()) {
      refused = true;
    } else if (segs.size() == 1) {
      replace_type(n, *impl_.self_type.node());
    } else if (segs.size() == 2 && segs[1].ident() &&
               contains(impl_.assoc_types, segs[1].ident()->text())) {
      if (!apply_) {
        walk(*segs[1].node());
        return;
      }
      const TokenStream toks = kAssocType.tokens(kCall, {{"self", *impl_.self_type.node()},
                                                         {"trait", *impl_.trait_type.node()},
                                                         {"name", *segs[1].node()}});
      if (Node* ty = apply_->type(toks)) {
        become(apply_->arena(), n, *ty);
        walk(n);
      }
    } else {
      refused = true;
    }
  }

  // The path at `at` becomes the one `toks` read as.
  void replace_path(Node& at, const TokenStream& toks) {
    if (Node* p = apply_->path(toks)) become(apply_->arena(), at, *p);
  }

  void replace_type(Node& n, const Node& with) {
    if (apply_) become(apply_->arena(), n, *apply_->arena().clone(with));
  }

  void value_path(Node& n) {
    List<PathSegment> segs;
    const Path path = path_of(n);
    if (!starts_with_self(path, segs)) {
      walk(n);
      return;
    }
    replaced = true;
    const bool is_struct = n.kind == NodeKind::ExprStruct || n.kind == NodeKind::PatStruct;
    if (segs[0].has_args() || segs.size() > 2) {
      refused = true;
      return;
    }
    if (segs.size() == 1) {
      // `Self { .. }` names the type; `Self` and `Self(..)` its constructor.
      if (!is_struct || !impl_.plain_path) {
        refused = true;
        return;
      }
      if (apply_) {
        const TypePath tp = impl_.self_type.as<TypePath>();
        become(apply_->arena(), *path.node(), *apply_->arena().clone(*tp.path().node()));
      }
      walk(n);
      return;
    }
    const Tok* name = segs[1].ident();
    if (!name || contains(impl_.assoc_types, name->text())) {
      refused = true;
      return;
    }
    if (impl_.plain_path) {
      if (apply_) {
        const TypePath tp = impl_.self_type.as<TypePath>();
        replace_path(*path.node(), kPathAfter.tokens(kCall, {{"self", *tp.path().node()},
                                                             {"rest", *segs[1].node()}}));
      }
      walk(n);
      return;
    }
    if (n.kind != NodeKind::ExprPath) {
      refused = true;
      return;
    }
    if (apply_) {
      replace_path(*path.node(), kQualifiedPath.tokens(kCall, {{"self", *impl_.self_type.node()},
                                                               {"rest", *segs[1].node()}}));
    }
    walk(n);
  }

  const ForwardImpl& impl_;
  Fragments* apply_;
};

// Whether every `Self` under `n` can be spelled out (nothing is changed).
bool self_spellable(const ForwardImpl& impl, Node& n) {
  SpellOutSelf check(impl, nullptr);
  check.visit(n);
  return !check.refused;
}

// ---- What a method needs -------------------------------------------------------

// What makes a type unfit for the nested function as it is: an
// impl-Trait type (the default form bounds it), a `for<..>` binder (its
// lifetimes are not the method's), a macro (its expansion is not known).
bool is_unfit_node(Node& n) {
  return n.kind == NodeKind::TypeImplTrait || n.kind == NodeKind::ForBinder ||
         n.kind == NodeKind::TypeMacro || n.kind == NodeKind::MacroCall;
}

bool unfit(Node& n) { return any_node(n, is_unfit_node); }

// An elided lifetime: a reference without one, or `'_`.
bool is_elided_lifetime(Node& n) {
  return (n.kind == NodeKind::TypeRef && !TypeRef(&n).lifetime()) ||
         (n.kind == NodeKind::Lifetime && Lifetime(&n).is_anonymous());
}

bool has_elided_lifetime(Node& n) { return any_node(n, is_elided_lifetime); }

bool is_trait_object(Node& n) { return n.kind == NodeKind::TypeTraitObject; }

bool has_trait_object(Node& n) { return any_node(n, is_trait_object); }

// A reference or a lifetime, named or not.
bool is_ref_or_lifetime(Node& n) {
  return n.kind == NodeKind::TypeRef || n.kind == NodeKind::Lifetime;
}

// A reference whose lifetime the user left out (`&T`, `&'_ T`): the nested
// function gives it the future's lifetime, which implies everything the
// future needs of the referent. Not when the referent holds a trait object,
// whose default lifetime follows the reference's.
bool takes_future_lifetime(Type written) {
  const TypeRef ref = written ? written.as<TypeRef>() : TypeRef();
  if (!ref) return false;
  const Lifetime lt = ref.lifetime();
  if (lt && !lt.is_anonymous()) return false;
  const Type elem = ref.elem();
  return elem && !has_trait_object(*elem.node());
}

using ParamPlan = ForwardParam;
using MethodPlan = ForwardPlan;

// An `impl Trait` argument's bounds, when the nested function can copy them
// onto a type parameter with the same meaning: no lifetime in them (an
// elided one is named in the signature, but would be higher-ranked in a
// bound), no `Self`, no macro.
bool copyable_impl_trait(TypeImplTrait impl_trait) {
  const Bounds bounds = impl_trait.bounds();
  if (!bounds || !copyable(*bounds.node()) || unfit(*bounds.node())) return false;
  return !any_node(*bounds.node(), is_ref_or_lifetime);
}

bool has_cfg_attr(Param param) {
  for (const Attribute attr : param.attrs()) {
    const Path path = attr.path();
    if (!path || path.is_ident("cfg") || path.is_ident("cfg_attr")) return true;
  }
  return false;
}

// A parameter of reference type keeps its pattern in the signature, so the
// call can pass it on only when the pattern is a plain name.
bool plain_binding(Pat pat) {
  const PatIdent binding = pat.as<PatIdent>();
  return binding && !binding.ref_token() && !binding.mut_token() && binding.name() &&
         last_child_in(*ungroup(pat.node()), KindCategory::Pat) == nullptr;
}

bool plan_param(Arena& arena, const ForwardImpl& impl, Node& param, ParamPlan& out) {
  if (const Receiver recv = view_of<Receiver>(&param)) {
    if (child(param, NodeKind::Attr)) return false;
    if (recv.amp()) {
      const Lifetime lt = recv.lifetime();
      out.future_lifetime = !lt || lt.is_anonymous();
      return true;
    }
    const Type ty = recv.type();
    if (!ty) return true;  // `self`, `mut self`: the self type by value
    if (unfit(*ty.node())) return false;
    out.future_lifetime = takes_future_lifetime(ty);
    return self_spellable(impl, *ty.node());
  }
  const Param typed = view_of<Param>(&param);
  if (!typed || has_cfg_attr(typed)) return false;
  const Type ty = typed.type();
  const Pat pat = typed.pat();
  if (!ty || !pat) return false;
  if (const TypeImplTrait impl_trait = ty.as<TypeImplTrait>()) {
    if (!copyable_impl_trait(impl_trait)) return false;
    out.impl_trait = true;
    out.generic_bounds = arena.clone(*impl_trait.bounds().node());
  } else if (unfit(*ty.node())) {
    return false;
  }
  if (ty.kind() == NodeKind::TypeRef) {
    if (!plain_binding(pat)) return false;
  } else if (const PatIdent binding = pat.as<PatIdent>()) {
    // `x @ p` binds more than the name the call could pass on.
    if (last_child_in(*ungroup(pat.node()), KindCategory::Pat)) return false;
  }
  out.future_lifetime = takes_future_lifetime(ty);
  return self_spellable(impl, *ty.node());
}

bool plan_return(const Context& cx, const ForwardImpl& impl, Signature sig) {
  const RetType rt = sig.ret_type();
  const Type ty = rt ? rt.type() : Type();
  if (!ty) return true;
  if (unfit(*ty.node()) || has_elided_lifetime(*ty.node())) return false;
  if (contains_associated_type_impl_trait(cx, ty)) return false;
  return self_spellable(impl, *ty.node());
}

bool plan_body(const ForwardImpl& impl, Block body) {
  if (holds_ident(*body.node(), kNestedName)) return false;
  SpellOutSelf check(impl, nullptr);
  check.visit(*body.node());
  if (check.refused) return false;
  if (!check.replaced) return true;
  if (check.nested_glob) return false;
  // A nested item that may bind a name the replacement spells out.
  const List<std::string_view> self_names = idents_of(*impl.self_type.node());
  const List<std::string_view> trait_names = idents_of(*impl.trait_type.node());
  for (std::string_view name : check.nested_names) {
    if (contains(self_names, name) || contains(trait_names, name)) return false;
  }
  return true;
}

bool plan_method(Fragments& f, const Context& cx, const ForwardImpl& impl, Signature sig,
                 Block body, MethodPlan& plan) {
  if (!copy_generics(sig.generics(), sig.where_clause(), true, plan.generics,
                     impl.self_param != nullptr)) {
    return false;
  }
  size_t impl_traits = 0;
  for (Node& param : sig.params()) {
    ParamPlan p;
    if (param.kind == NodeKind::Variadic || !plan_param(f.arena(), impl, param, p)) return false;
    // A default body's `Self` by value needs `Self: Sized`, which the nested
    // function's `?Sized` parameter would not say.
    const Receiver recv = view_of<Receiver>(&param);
    if (impl.self_param && recv && !recv.amp() && !recv.type() && !plan.generics.self_sized) {
      return false;
    }
    if (p.impl_trait) {
      p.generic_name = f.arena().token(
          Tok::ident(f.arena().numbered("__QuorvelImpl", impl_traits++), kCall));
    }
    plan.params.push_back(p);
  }
  return plan_return(cx, impl, sig) && plan_body(impl, body);
}

// ---- The method's attributes ----------------------------------------------------

// Whether an attribute is one the compiler or a tool reads without
// rewriting the item: lint levels, documentation, `inline` and the like,
// and the tool attributes of rustfmt and clippy. Any other may be a macro
// that looks at the body.
bool is_plain_attribute(Attribute attr) {
  static constexpr std::string_view kPlain[] = {
      "allow",  "warn",     "deny",       "forbid",      "expect", "doc", "inline",
      "cold",   "must_use", "deprecated", "track_caller", "cfg",
  };
  const Path path = attr.path();
  if (!path) return false;
  for (std::string_view name : kPlain) {
    if (path.is_ident(name)) return true;
  }
  const List<PathSegment> segs = path.segments();
  const Tok* first = segs.empty() ? nullptr : segs[0].ident();
  return segs.size() >= 2 && !path.has_leading_colons() && first &&
         (first->is_ident("rustfmt") || first->is_ident("clippy"));
}

bool plain_attributes(ItemFn method) {
  for (const Attribute attr : method.attrs()) {
    if (!is_plain_attribute(attr)) return false;
  }
  return true;
}

// ---- The nested function ---------------------------------------------------------

constexpr std::string_view kNestedLintsText =
    "#[allow(clippy::too_many_arguments, clippy::needless_lifetimes,"
    " clippy::extra_unused_lifetimes, clippy::elidable_lifetime_names,"
    " clippy::trivially_copy_pass_by_ref, clippy::large_types_passed_by_value,"
    " clippy::needless_pass_by_value, clippy::needless_pass_by_ref_mut, clippy::ptr_arg,"
    " clippy::borrowed_box, clippy::box_collection, clippy::vec_box, clippy::option_option,"
    " clippy::linkedlist, clippy::rc_buffer, clippy::rc_mutex, clippy::redundant_allocation,"
    " clippy::ref_option, clippy::fn_params_excessive_bools, clippy::too_many_lines,"
    " clippy::type_complexity, clippy::used_underscore_binding, clippy::single_call_fn,"
    " clippy::missing_docs_in_private_items, clippy::multiple_bound_locations)]"sv;
constexpr auto kNestedLints = read_template<template_size(kNestedLintsText)>(kNestedLintsText);

constexpr std::string_view kNestedText =
    "#lints fn #name < 'quorvel #lifetimes #types > ( #params ) #ret #where { #future }"
    " #uses #name #turbofish ( #args )"sv;
constexpr auto kNested = read_template<template_size(kNestedText)>(kNestedText);

constexpr std::string_view kParamText = "#attrs #pat : #ty ,"sv;
constexpr auto kParam = read_template<template_size(kParamText)>(kParamText);
constexpr std::string_view kRefText = "& 'quorvel #mut #ty"sv;
constexpr auto kRef = read_template<template_size(kRefText)>(kRefText);
constexpr std::string_view kNamedRefText = "& #lt #mut #ty"sv;
constexpr auto kNamedRef = read_template<template_size(kNamedRefText)>(kNamedRefText);
constexpr std::string_view kOutlivesText = "&'quorvel &#lt (),"sv;
constexpr auto kOutlives = read_template<template_size(kOutlivesText)>(kOutlivesText);
constexpr std::string_view kTypeOutlivesText = "&'quorvel #ty,"sv;
constexpr auto kTypeOutlives = read_template<template_size(kTypeOutlivesText)>(kTypeOutlivesText);
constexpr std::string_view kPhantomText = "_ : ::core::marker::PhantomData<( #parts )>,"sv;
constexpr auto kPhantom = read_template<template_size(kPhantomText)>(kPhantomText);
constexpr std::string_view kPhantomValueText = "::core::marker::PhantomData"sv;
constexpr auto kPhantomValue =
    read_template<template_size(kPhantomValueText)>(kPhantomValueText);
constexpr std::string_view kLifetimeParamText = ", #lt"sv;
constexpr auto kLifetimeParam =
    read_template<template_size(kLifetimeParamText)>(kLifetimeParamText);
constexpr std::string_view kBoundedParamText = ", #name : #bounds"sv;
constexpr auto kBoundedParam =
    read_template<template_size(kBoundedParamText)>(kBoundedParamText);
constexpr std::string_view kWhereText = "where #preds"sv;
constexpr auto kWhere = read_template<template_size(kWhereText)>(kWhereText);
constexpr std::string_view kTurbofishText = ":: < #args >"sv;
constexpr auto kTurbofish = read_template<template_size(kTurbofishText)>(kTurbofishText);
constexpr std::string_view kUsesText =
    "let _: ::core::marker::PhantomData<( #parts )> = ::core::marker::PhantomData;"sv;
constexpr auto kUses = read_template<template_size(kUsesText)>(kUsesText);
constexpr std::string_view kUsePartText = "&#lt (),"sv;
constexpr auto kUsePart = read_template<template_size(kUsePartText)>(kUsePartText);

// `let _: PhantomData<(&'a (), ..)> = PhantomData;` naming the impl's
// lifetimes that the body names; nothing when it names none.
TokRefs lifetime_uses(Arena& arena, const MethodPlan& plan) {
  if (plan.named_impl_lifetimes.empty()) return {};
  TokRefs parts;
  for (std::string_view name : plan.named_impl_lifetimes) {
    const Lifetime lt = Lifetime::make(arena, name, kCall);
    kUsePart.write(parts, arena, kCall, {{"lt", *lt.node()}});
  }
  return kUses.refs(arena, kCall, {{"parts", parts}});
}

// The impl lifetimes whose names stand in the body's tokens (lifetimes,
// labels, macro tokens).
List<std::string_view> impl_lifetimes_in(const ForwardImpl& impl, Block body) {
  List<std::string_view> out;
  if (impl.self_param || impl.generics.lifetime_names.empty()) return out;
  TokenStream toks;
  flatten(*body.node(), toks);
  for (size_t i = 0; i + 1 < toks.size(); ++i) {
    if (!toks[i].is_punct('\'') || !toks[i + 1].is_ident()) continue;
    const std::string_view name = toks[i + 1].text();
    if (contains(impl.generics.lifetime_names, name) && !contains(out, name)) out.push_back(name);
  }
  return out;
}

// The lifetimes named in a type, in order, each once; not `'static`, not
// the future's own and not those in `declared`.
void collect_lifetimes(Node& n, const List<std::string_view>& declared,
                       List<Node*>& out) {
  class Collect : public VisitorMut {
   public:
    Collect(const List<std::string_view>& skip, List<Node*>& found)
        : skip_(skip), found_(found) {}
    void visit(Node& m) override {
      if (m.kind == NodeKind::Lifetime) {
        const std::string_view name = Lifetime(&m).name();
        if (name.empty() || name == "static" || name == "quorvel" || contains(skip_, name)) {
          return;
        }
        for (Node* known : found_) {
          if (Lifetime(known).name() == name) return;
        }
        found_.push_back(&m);
        return;
      }
      walk(m);
    }

   private:
    const List<std::string_view>& skip_;
    List<Node*>& found_;
  } v(declared, out);
  v.visit(n);
}

// The type parameters (of `names`) that a type names, each once.
void collect_type_params(Node& n, const List<std::string_view>& names,
                         List<std::string_view>& out) {
  class Collect : public VisitorMut {
   public:
    Collect(const List<std::string_view>& params, List<std::string_view>& found)
        : params_(params), found_(found) {}
    void visit(Node& m) override {
      if (m.kind == NodeKind::TypePath) {
        const Path path = TypePath(&m).path();
        for (std::string_view name : params_) {
          if (path && path.is_ident(name) && !contains(found_, name)) found_.push_back(name);
        }
      }
      walk(m);
    }

   private:
    const List<std::string_view>& params_;
    List<std::string_view>& found_;
  } v(names, out);
  v.visit(n);
}

// A copy of `ty` with `Self` spelled out.
Node* spelled_out(Fragments& f, const ForwardImpl& impl, const Node& ty) {
  Node* copy = f.arena().clone(ty);
  SpellOutSelf apply(impl, &f);
  apply.visit(*copy);
  return copy;
}

struct Nested {
  TokRefs params;
  TokRefs args;
  List<std::string_view> declared;  // the copied lifetime parameters
  List<std::string_view> type_params;
  List<Node*> lifetimes;  // the arguments' other lifetimes, to declare
  // What must outlive `'quorvel` through the phantom argument.
  List<Node*> outlived;
  List<std::string_view> outlived_types;
};

void add_param(Fragments& f, Nested& nested, const TokRefs& attrs, const TokRefs& pat, Node* ty,
               const ParamPlan& plan) {
  kParam.write(nested.params, f.arena(), kCall, {{"attrs", attrs}, {"pat", pat}, {"ty", *ty}});
  collect_lifetimes(*ty, nested.declared, nested.lifetimes);
  if (plan.future_lifetime) return;
  collect_lifetimes(*ty, {}, nested.outlived);
  collect_type_params(*ty, nested.type_params, nested.outlived_types);
}

void add_arg(Nested& nested, const Tok* name) {
  nested.args.push_back(name);
  nested.args.push_back(&kCommaTok);
}

Node* parsed_type(Fragments& f, const TokRefs& toks) {
  TokenStream copies;
  for (const Tok* t : toks) copies.push_back(*t);
  return f.type(copies);
}

// A reference type `ty` (as the nested function declares it) gets the
// future's lifetime.
void give_future_lifetime(Arena& arena, Node* ty) {
  if (const TypeRef ref = Type(ty).as<TypeRef>()) {
    ref.set_lifetime(arena, Lifetime::make(arena, "quorvel", kCall));
  }
}

// The type that the one token `name` reads as.
Node* named_type(Fragments& f, const Tok* name) {
  TokenStream toks;
  toks.push_back(*name);
  return f.type(toks);
}

// The receiver `__self` (mixed-site, so that nothing the user wrote names
// it) of the receiver's type with `Self` spelled out.
void add_receiver(Fragments& f, const ForwardImpl& impl, Nested& nested, Receiver recv,
                  const ParamPlan& plan, const Tok* param_name) {
  Arena& arena = f.arena();
  Node* ty = nullptr;
  if (recv.amp()) {
    TokRefs toks;
    const Splice self_ty("ty", *impl.self_type.node());
    if (plan.future_lifetime) {
      kRef.write(toks, arena, kCall, {{"mut", recv.mut_token()}, self_ty});
    } else {
      kNamedRef.write(toks, arena, kCall,
                      {{"lt", *recv.lifetime().node()}, {"mut", recv.mut_token()}, self_ty});
    }
    ty = parsed_type(f, toks);
  } else if (const Type written = recv.type()) {
    ty = spelled_out(f, impl, *written.node());
    if (plan.future_lifetime) give_future_lifetime(arena, ty);
  } else {
    ty = arena.clone(*impl.self_type.node());
  }
  if (!ty) return;
  TokRefs pat;
  pat.push_back(param_name);
  add_param(f, nested, {}, pat, ty, plan);
  add_arg(nested, recv.self_token());
}

void add_typed(Fragments& f, const ForwardImpl& impl, Nested& nested, Param param,
               const ParamPlan& plan) {
  const Type written = param.type();
  const Pat pat = param.pat();
  const PatIdent binding = pat ? pat.as<PatIdent>() : PatIdent();
  if (!written || !binding || !binding.name()) return;
  Node* ty = plan.generic_name ? named_type(f, plan.generic_name)
                               : spelled_out(f, impl, *written.node());
  if (!ty) return;
  if (plan.future_lifetime) give_future_lifetime(f.arena(), ty);
  TokRefs attrs;
  for (const Attribute attr : param.attrs()) print(*attr.node(), attrs);
  TokRefs pat_toks;
  print(*pat.node(), pat_toks);
  add_param(f, nested, attrs, pat_toks, ty, plan);
  add_arg(nested, binding.name());
}

// `, 'a, ..` of the copied and the collected lifetimes; `, T: A, ..` of the
// copied type and const parameters and of those standing for `impl Trait`
// arguments.
TokRefs lifetime_params(Arena& arena, const ForwardImpl& impl, const MethodPlan& plan,
                        const Nested& nested) {
  TokRefs out;
  append(out, impl.generics.lifetimes);
  append(out, plan.generics.lifetimes);
  for (Node* lt : nested.lifetimes) kLifetimeParam.write(out, arena, kCall, {{"lt", *lt}});
  return out;
}

constexpr std::string_view kSelfParamText = ", #name : #trait #unsized #auto #bounds"sv;
constexpr auto kSelfParam = read_template<template_size(kSelfParamText)>(kSelfParamText);

// On a trait, `, __QuorvelSelf: Trait<..> + ?Sized + Sync`: what the
// default body knows of `Self`, and the auto traits the rewritten
// signature requires of it.
void write_self_param(Arena& arena, const ForwardImpl& impl, const MethodPlan& plan,
                      TokRefs& out) {
  if (!impl.self_param) return;
  TokenStream autos;
  for (InferredBound bound : plan.auto_bounds) {
    autos.push_back(Tok::punct('+', false, kCall));
    print_bound(bound, autos);
  }
  TokRefs unsized;
  if (!plan.generics.self_sized) {
    unsized.push_back(&kPlusTok);
    unsized.push_back(&kQuestionTok);
    unsized.push_back(&kSizedTok);
  }
  kSelfParam.write(out, arena, kCall,
                   {{"name", impl.self_param},
                    {"trait", *impl.trait_type.node()},
                    {"unsized", unsized},
                    {"auto", autos},
                    {"bounds", plan.generics.self_bounds}});
}

TokRefs other_params(Arena& arena, const ForwardImpl& impl, const MethodPlan& plan) {
  TokRefs out;
  write_self_param(arena, impl, plan, out);
  append(out, impl.generics.others);
  append(out, plan.generics.others);
  for (const ParamPlan& p : plan.params) {
    if (!p.generic_name) continue;
    TokRefs bounds;
    print(*p.generic_bounds, bounds);
    kBoundedParam.write(out, arena, kCall, {{"name", p.generic_name}, {"bounds", bounds}});
  }
  return out;
}

TokRefs where_clause(Arena& arena, const ForwardImpl& impl, const MethodPlan& plan) {
  TokRefs preds;
  append(preds, impl.generics.where_preds);
  append(preds, plan.generics.where_preds);
  if (preds.empty()) return preds;
  return kWhere.refs(arena, kCall, {{"preds", preds}});
}

// `::<T, N, _>` naming the copied type and const parameters (which the
// arguments need not mention), `_` for the `impl Trait` ones; nothing when
// there are none.
TokRefs turbofish(Arena& arena, const ForwardImpl& impl, const MethodPlan& plan) {
  TokRefs args;
  if (impl.self_param) {
    args.push_back(&kSelfTok);
    args.push_back(&kCommaTok);
  }
  append(args, impl.generics.turbofish);
  append(args, plan.generics.turbofish);
  for (const ParamPlan& p : plan.params) {
    if (!p.generic_name) continue;
    args.push_back(&kUnderscoreTok);
    args.push_back(&kCommaTok);
  }
  if (args.empty()) return args;
  return kTurbofish.refs(arena, kCall, {{"args", args}});
}

void add_phantom(Arena& arena, Nested& nested) {
  if (nested.outlived.empty() && nested.outlived_types.empty()) return;
  TokRefs parts;
  for (Node* lt : nested.outlived) kOutlives.write(parts, arena, kCall, {{"lt", *lt}});
  for (std::string_view name : nested.outlived_types) {
    const Tok ty = Tok::ident(name, kCall);
    kTypeOutlives.write(parts, arena, kCall, {{"ty", ty}});
  }
  kPhantom.write(nested.params, arena, kCall, {{"parts", parts}});
  kPhantomValue.write(nested.args, arena, kCall);
}

// `#[allow(..)] fn __quorvel<'quorvel, ..>(..) -> .. { #future } __quorvel(..)`
Node* nested_function(Fragments& f, const ForwardImpl& impl, const MethodPlan& plan,
                      Signature sig, Node* ret, Block body, const Tok* receiver_name,
                      bool not_send) {
  Arena& arena = f.arena();
  Nested nested;
  append_names(nested.declared, impl.generics.lifetime_names);
  append_names(nested.declared, plan.generics.lifetime_names);
  append_names(nested.type_params, impl.generics.type_names);
  if (impl.self_param) add_name(nested.type_params, impl.self_param->text());
  append_names(nested.type_params, plan.generics.type_names);
  for (const ParamPlan& p : plan.params) {
    if (p.generic_name) add_name(nested.type_params, p.generic_name->text());
  }
  size_t i = 0;
  for (Node& param : sig.params()) {
    if (i >= plan.params.size()) return nullptr;
    if (const Receiver recv = view_of<Receiver>(&param)) {
      add_receiver(f, impl, nested, recv, plan.params[i], receiver_name);
    } else if (const Param typed = view_of<Param>(&param)) {
      add_typed(f, impl, nested, typed, plan.params[i]);
    }
    ++i;
  }
  if (f.failed()) return nullptr;
  add_phantom(arena, nested);
  if (ret) collect_lifetimes(*ret, nested.declared, nested.lifetimes);

  TokRefs ret_toks;
  if (ret) {
    print(*ret, ret_toks);
  } else {
    ret_toks.push_back(&kOpenParenTok);
    ret_toks.push_back(&kCloseParenTok);
  }
  const TokRefs ret_type = boxed_future_return(arena, unit_arrow(arena), ret_toks, not_send);
  TokRefs future;
  body.print_statements(future);
  TokRefs lints;
  kNestedLints.write(lints, arena, kCall);
  const Tok name = Tok::ident(kNestedName, kCall);
  return f.stmts(kNested.refs(arena, kCall,
                              {{"lints", lints},
                               {"name", name},
                               {"lifetimes", lifetime_params(arena, impl, plan, nested)},
                               {"types", other_params(arena, impl, plan)},
                               {"params", nested.params},
                               {"ret", ret_type},
                               {"where", where_clause(arena, impl, plan)},
                               {"future", future},
                               {"uses", lifetime_uses(arena, plan)},
                               {"turbofish", turbofish(arena, impl, plan)},
                               {"args", nested.args}}));
}

// The receiver's name in the nested function: `__self` at the span of its
// `self`, with mixed-site name resolution.
const Tok* receiver_name(Arena& arena, Signature sig) {
  for (Node& param : sig.params()) {
    const Receiver recv = view_of<Receiver>(&param);
    const Tok* self_tok = recv ? recv.self_token() : nullptr;
    if (self_tok) {
      return arena.token(Tok::ident("__self", span::resolved_at_mixed(self_tok->span)));
    }
    break;
  }
  return nullptr;
}

}  // namespace forwarding

ForwardImpl forward_impl(ItemImpl impl) {
  ForwardImpl out;
  CopiedGenerics generics;
  if (!forwarding::copy_generics(impl.generics(), impl.where_clause(), false, generics)) {
    return out;
  }
  const Type self_type = impl.self_type();
  const Type trait_type = impl.trait_type();
  if (!trait_type || !self_type.as<TypePath>() ||
      !forwarding::nameable(self_type, generics.lifetime_names) ||
      forwarding::holds_ident(*trait_type.node(), "Self")) {
    return out;
  }
  out.self_type = self_type;
  out.trait_type = trait_type;
  out.plain_path = forwarding::is_plain_path(self_type);
  out.generics = std::move(generics);
  // Not those defined as an impl-Trait type: a nested function is outside
  // the scope that may define them.
  for (const AnyItem item : impl.items()) {
    const ItemType alias = view_of<ItemType>(item.node());
    const Tok* name = alias ? alias.name() : nullptr;
    const Type value = alias ? alias.value() : Type();
    if (name && !(value && value.kind() == NodeKind::TypeImplTrait)) {
      forwarding::add_name(out.assoc_types, name->text());
    }
  }
  return out;
}

ForwardImpl forward_trait(Fragments& f, ItemTrait trait) {
  ForwardImpl out;
  Arena& arena = f.arena();
  CopiedGenerics generics;
  const WhereClause where = trait.where_clause();
  const Tok* name = trait.name();
  if (!name || (where && where.predicates().begin() != where.predicates().end()) ||
      !forwarding::copy_generics(trait.generics(), WhereClause(), false, generics)) {
    return out;
  }
  // `Trait<'a, T, N>`: the trait with its own parameters.
  TokenStream path;
  path.push_back(*name);
  if (const Generics params = trait.generics()) {
    path.push_back(Tok::punct('<', false, kCall));
    for (const GenericParam param : params.params()) {
      if (param.is_lifetime()) {
        print(*param.lifetime().node(), path);
      } else if (const Tok* id = param.ident()) {
        path.push_back(*id);
      }
      path.push_back(Tok::punct(',', false, kCall));
    }
    path.push_back(Tok::punct('>', false, kCall));
  }
  const Tok* self_param = arena.token(Tok::ident("__QuorvelSelf", kCall));
  Node* self_type = forwarding::named_type(f, self_param);
  Node* trait_type = f.type(path);
  if (!self_type || !trait_type) return out;
  out.self_type = Type(self_type);
  out.trait_type = Type(trait_type);
  out.plain_path = true;
  out.self_param = self_param;
  out.generics = std::move(generics);
  for (const AnyItem item : trait.items()) {
    const ItemType alias = view_of<ItemType>(item.node());
    const Tok* alias_name = alias ? alias.name() : nullptr;
    if (alias_name) forwarding::add_name(out.assoc_types, alias_name->text());
  }
  return out;
}

bool forward_block(Fragments& f, const Context& cx, const ForwardImpl& impl, ItemFn method,
                   bool has_default_body, bool not_send, ForwardPlan& plan) {
  const Signature sig = method.sig();
  const Block body = method.body();
  if (!impl.self_type || !sig || !body || !body.open_brace() || !sig.async_token() ||
      !forwarding::plain_attributes(method) ||
      !forwarding::plan_method(f, cx, impl, sig, body, plan)) {
    return false;
  }
  Arena& arena = f.arena();
  // The bounds the rewritten signature puts on `Self` (a default body's).
  const bool uses_self =
      has_self_in_sig(*sig.node()) || (has_default_body && has_self_in_block(*body.node()));
  if (uses_self) plan.auto_bounds = self_auto_bounds(cx, sig, has_default_body, not_send);
  plan.named_impl_lifetimes = forwarding::impl_lifetimes_in(impl, body);
  // The body and the result type with `Self` spelled out; the signature
  // itself stays as written.
  forwarding::SpellOutSelf in_body(impl, &f);
  in_body.visit(*body.node());
  Signature body_sig = sig;
  if (const RetType rt = sig.ret_type()) {
    if (const Type ty = rt.type()) {
      plan.ret = forwarding::spelled_out(f, impl, *ty.node());
      body_sig = Signature(arena.clone(*sig.node()));
      if (const RetType copy = body_sig.ret_type()) {
        if (const Type old = copy.type()) forwarding::become(arena, *old.node(), *plan.ret);
      }
    }
  }
  plan.receiver = forwarding::receiver_name(arena, sig);
  transform_block_receiving(f, cx, body_sig, body, plan.receiver);
  return true;
}

void forward_finish(Fragments& f, const ForwardImpl& impl, const ForwardPlan& plan,
                    Signature sig, Block body, bool not_send) {
  if (f.failed()) return;
  Node* stmts =
      forwarding::nested_function(f, impl, plan, sig, plan.ret, body, plan.receiver, not_send);
  if (stmts) {
    body.replace_statements(f.arena(), stmts);
  } else {
    f.fail("the forwarding function of a method could not be built");
  }
}

}  // namespace quorvel
