#include "expand/block.h"

#include "analysis/receiver.h"
#include "expand/sig.h"
#include "syntax/groups.h"
#include "syntax/printer.h"
#include "syntax/template.h"
#include "syntax/visitor.h"

namespace quorvel {

namespace {

// Sets `found` at a path `Self::X` whose X is in the set.
class AssociatedTypeImplTraits : public VisitorMut {
 public:
  explicit AssociatedTypeImplTraits(const List<std::string_view>& names)
      : names_(names) {}
  bool found = false;

  void visit(Node& n) override {
    if (n.kind == NodeKind::TypePath) check(TypePath(&n));
    walk(n);
  }

 private:
  void check(TypePath type_path) {
    const Path path = type_path.path();
    if (!path || path.has_qself()) return;
    const List<PathSegment> segs = path.segments();
    if (segs.size() != 2) return;
    const Tok* first = segs[0].ident();
    const Tok* second = segs[1].ident();
    if (first && second && first->is_ident("Self") && is_named(second->text())) found = true;
  }
  bool is_named(std::string_view name) const {
    for (std::string_view n : names_) {
      if (n == name) return true;
    }
    return false;
  }
  const List<std::string_view>& names_;
};

class ReplaceImplTraitWithInfer : public VisitorMut {
 public:
  explicit ReplaceImplTraitWithInfer(Arena& arena) : arena_(arena) {}

  void visit(Node& n) override {
    if (n.kind == NodeKind::TypeImplTrait) {
      TypeImplTrait(&n).become_infer(arena_);
      return;
    }
    walk(n);
  }

 private:
  Arena& arena_;
};

// Finds a `ref mut` binding: a pattern binding one borrows the value it
// binds from mutably.
class HasRefMutBinding : public VisitorMut {
 public:
  bool found = false;
  void visit(Node& n) override {
    const PatIdent binding = view_of<PatIdent>(&n);
    if (binding && binding.ref_token() && binding.mut_token()) {
      found = true;
      return;
    }
    walk(n);
  }
};

// Finds a part of the argument that a parameter's pattern matches without
// binding it: a `_`, a `..` (also a struct pattern's), a path or a literal,
// an empty `()`, `[]`, `S()` or `S {}`. A binding binds its part whole, an
// `@` subpattern included; a macro's pattern is not known and counts as
// leaving a part. Nodes that are not patterns (paths, attributes) are not
// looked at.
class LeavesPartUnbound : public VisitorMut {
 public:
  bool found = false;
  void visit(Node& n) override {
    if (found) return;
    if (n.kind == NodeKind::PatField) {
      walk(n);
      return;
    }
    if (category_through(n) != KindCategory::Pat) return;
    switch (n.kind) {
      case NodeKind::PatIdent:
        return;
      case NodeKind::PatTuple:
      case NodeKind::PatSlice:
      case NodeKind::PatTupleStruct:
        if (!has_subpattern(n)) found = true;
        walk(n);
        return;
      case NodeKind::PatStruct: {
        const PatStruct pat(&n);
        if (!pat.has_fields() || pat.has_rest()) found = true;
        walk(n);
        return;
      }
      case NodeKind::PatParen:
      case NodeKind::PatRef:
      case NodeKind::PatOr:
      case NodeKind::PatBox:
      case NodeKind::Forwarded:
      case NodeKind::PatAttr:
        walk(n);
        return;
      default:
        found = true;
    }
  }

 private:
  static bool has_subpattern(Node& n) {
    const ChildViews<Pat> subpatterns(&n);
    return subpatterns.begin() != subpatterns.end();
  }
};

// Whether every part of the argument ends in a binding of the pattern.
bool binds_whole_argument(Pat pat) {
  LeavesPartUnbound unbound;
  unbound.visit(*pat.node());
  return !unbound.found;
}

// ---- Step: the statements that move the parameters into the future --------------

constexpr std::string_view kMoveReceiverText = "let #mut #renamed = #self;"sv;
constexpr auto kMoveReceiver = read_template<template_size(kMoveReceiverText)>(kMoveReceiverText);

// A binding's own name, or the positional name of a parameter bound by a
// pattern; `mut` when the pattern has a `ref mut` binding borrowing from it.
constexpr std::string_view kMoveBindingText = "#cfg let #mut #name = #name;"sv;
constexpr auto kMoveBinding = read_template<template_size(kMoveBindingText)>(kMoveBindingText);
constexpr std::string_view kMoveArgMutText = "#cfg let mut #name = #name;"sv;
constexpr auto kMoveArgMut = read_template<template_size(kMoveArgMutText)>(kMoveArgMutText);

// The written pattern, binding from the moved argument.
constexpr std::string_view kBindPatternText = "#cfg let #pat = #arg;"sv;
constexpr auto kBindPattern = read_template<template_size(kBindPatternText)>(kBindPatternText);

// The written pattern, binding the whole argument moved into the block.
constexpr std::string_view kBindWholeText = "#cfg let #pat = { let #arg = #arg; #arg };"sv;
constexpr auto kBindWhole = read_template<template_size(kBindWholeText)>(kBindWholeText);

// The parameter's attributes whose path is exactly `cfg`, printed.
TokRefs cfg_attrs(Param param) {
  TokRefs out;
  for (const Attribute attr : param.attrs()) {
    const Path path = attr.path();
    if (path && path.is_ident("cfg")) print(*attr.node(), out);
  }
  return out;
}

// `let #mut __self = self;`, `__self` at the span of `self`; `value` in
// place of the final `self` when the receiver arrives under another name.
void receiver_decl(Arena& arena, TokRefs& out, Receiver recv, const Tok* value) {
  const Tok* self_tok = recv.self_token();
  if (!self_tok) return;
  const Tok renamed = Tok::ident("__self", self_tok->span);
  kMoveReceiver.write(out, arena, kCall,
                      {{"mut", recv.mut_token()},
                       {"renamed", renamed},
                       {"self", value ? value : self_tok}});
}

// The statements that move one typed parameter into the future. A
// parameter of reference type needs none; an identifier pattern (`x`,
// `mut x`, `ref x`, `x @ p`) is moved into a binding of its name, with its
// `mut`; a pattern whose bindings take the whole argument binds it from a
// block that moves it in. A pattern that leaves parts unbound (`_`, `..`)
// binds from a binding of the argument's own instead, which keeps those
// parts until the future completes, when a native `async fn` drops them
// too (from the block's value they would be dropped at once).
void param_decl(Fragments& f, TokRefs& out, Param param, size_t position) {
  const Type ty = param.type();
  const Pat written = param.pat();
  if (!ty || !written || ty.kind() == NodeKind::TypeRef) return;
  Arena& arena = f.arena();
  const TokRefs cfg = cfg_attrs(param);
  if (const PatIdent binding = written.as<PatIdent>()) {
    const Tok* name = binding.name();
    if (!name) return;
    kMoveBinding.write(out, arena, kCall,
                       {{"cfg", cfg}, {"mut", binding.mut_token()}, {"name", name}});
    return;
  }
  const Tok* arg = positional_arg(arena, position, written);
  if (binds_whole_argument(written)) {
    kBindWhole.write(out, arena, kCall, {{"cfg", cfg}, {"pat", *written.node()}, {"arg", arg}});
    return;
  }
  // A `ref mut` binding below borrows from the moved argument mutably.
  HasRefMutBinding ref_mut;
  ref_mut.visit(*ungroup(written.node()));
  if (ref_mut.found) {
    kMoveArgMut.write(out, arena, kCall, {{"cfg", cfg}, {"name", arg}});
  } else {
    kMoveBinding.write(out, arena, kCall, {{"cfg", cfg}, {"name", arg}});
  }
  if (written.kind() == NodeKind::PatWild) return;
  kBindPattern.write(out, arena, kCall, {{"cfg", cfg}, {"pat", *written.node()}, {"arg", arg}});
}

// The moving statements of every parameter, in order.
struct ParamMoves {
  TokRefs decls;
  bool has_receiver = false;
  bool has_params = false;
};

ParamMoves parameter_moves(Fragments& f, Signature sig, const Tok* receiver_value) {
  ParamMoves moves;
  size_t position = 0;
  for (Node& param : sig.params()) {
    moves.has_params = true;
    if (const Receiver recv = view_of<Receiver>(&param)) {
      receiver_decl(f.arena(), moves.decls, recv, receiver_value);
      moves.has_receiver = true;
    } else if (const Param typed = view_of<Param>(&param)) {
      param_decl(f, moves.decls, typed, position);
    }
    ++position;
  }
  return moves;
}

// ---- Step: the statements of the future ------------------------------------------------

// How the body goes into the future.
struct BodyPlan {
  Type ret;                       // the written return type; a null view for `()`
  bool keeps_impl_trait = false;  // it names an associated impl-Trait type
  // The body goes in as its own block, else (an impl-Trait result without
  // parameters) as its bare statements.
  bool whole_block = true;
};

BodyPlan plan_body(const Context& cx, Signature sig, const ParamMoves& moves) {
  BodyPlan plan;
  if (const RetType rt = sig.ret_type()) plan.ret = rt.type();
  plan.keeps_impl_trait = plan.ret && contains_associated_type_impl_trait(cx, plan.ret);
  plan.whole_block = !(plan.keeps_impl_trait && !moves.has_params);
  return plan;
}

// The statements inside `async move { .. }` for each kind of result.
constexpr std::string_view kUnitResultText = "#decls let _: () = #body;"sv;
constexpr auto kUnitResult = read_template<template_size(kUnitResultText)>(kUnitResultText);

// The unreachable `return` fixes the async block's output type ahead of the
// body, whose own `return`s are then checked against it. The second `:` of
// `None::` stays alone, as it always has.
constexpr std::string_view kResultText = R"(
    if let ::core::option::Option::Some(__ret) = ::core::option::Option::None:: <#ret> {
        #[allow(unreachable_code)] return __ret;
    }
    #decls
    let __ret: #ret = #body;
    #[allow(unreachable_code)] __ret
)"sv;
constexpr auto kResult = read_template<template_size(kResultText)>(kResultText);

constexpr std::string_view kWrapperText = "Box::pin(async move { #inner })"sv;
constexpr auto kWrapper = read_template<template_size(kWrapperText)>(kWrapperText);

// The statements inside `async move { .. }`. The body stands in as its own
// braces with nothing between them: the wrapper is parsed with that in the
// body's place and the parsed body goes in afterwards (wrap_in_future), so
// the body is neither printed nor parsed a second time. An impl-Trait result
// keeps its statements as they are (the body's statements alone when there
// are no parameters).
TokRefs future_statements(Arena& arena, const BodyPlan& plan, const ParamMoves& moves,
                          Block block) {
  TokRefs body;
  if (plan.whole_block) {
    body.push_back(block.open_brace());
    body.push_back(block.close_brace());
  } else {
    block.print_statements(body);
  }
  if (!plan.ret) {
    return kUnitResult.refs(arena, kCall, {{"decls", moves.decls}, {"body", body}});
  }
  if (plan.keeps_impl_trait) {
    TokRefs out;
    if (plan.whole_block) append(out, moves.decls);
    append(out, body);
    return out;
  }
  Node* named = arena.clone(*plan.ret.node());
  replace_impl_trait_with_infer(arena, Type(named));
  TokRefs ret;
  print(*named, ret);
  return kResult.refs(arena, kCall, {{"ret", ret}, {"decls", moves.decls}, {"body", body}});
}

// ---- Step: the wrapper ---------------------------------------------------------------------

// `Box::pin(async move { #inner })`, at the span of `async`, stored as one
// generated node with the body put back in place of its braces: the two
// tokens of its own braces (input spans that nothing else in the wrapper
// carries) become a block of the body's statements, inner attributes
// excluded.
Node* wrap_in_future(Fragments& f, const TokRefs& inner, Span async_span, const BodyPlan& plan,
                     Block block) {
  Node* list = f.stmts(kWrapper.refs(f.arena(), async_span, {{"inner", inner}}));
  if (!list || !plan.whole_block) return list;
  const Block body = block.copy_without_inner_attrs(f.arena());
  if (!Generated(list).splice_over(*block.open_brace(), body.node())) {
    f.fail("the generated wrapper lost the place of the method body");
    return nullptr;
  }
  return list;
}

}  // namespace

bool contains_associated_type_impl_trait(const Context& cx, Type ret) {
  if (cx.kind == Context::Kind::Trait || !cx.associated_type_impl_traits) return false;
  AssociatedTypeImplTraits v(*cx.associated_type_impl_traits);
  v.visit(*ret.node());
  return v.found;
}

void replace_impl_trait_with_infer(Arena& arena, Type ty) {
  ReplaceImplTraitWithInfer v(arena);
  v.visit(*ty.node());
}

void transform_block(Fragments& f, const Context& cx, Signature sig, Block block) {
  transform_block_receiving(f, cx, sig, block, nullptr);
}

void transform_block_receiving(Fragments& f, const Context& cx, Signature sig, Block block,
                               const Tok* receiver_value) {
  const Tok* async_kw = async_keyword(f, sig);
  if (!async_kw) return;
  if (!block.open_brace()) {
    f.fail("a method body has no braces");
    return;
  }
  const Span async_span = async_kw->span;
  const ParamMoves moves = parameter_moves(f, sig, receiver_value);
  if (moves.has_receiver) {
    ReplaceSelf replace(f.arena());
    replace.visit(*block.node());
  }
  const BodyPlan plan = plan_body(cx, sig, moves);
  const TokRefs inner = future_statements(f.arena(), plan, moves, block);
  // The body keeps its braces and inner attributes; the wrapper, one
  // generated node, stands in for its statements.
  if (Node* wrapper = wrap_in_future(f, inner, async_span, plan, block)) {
    block.replace_statements(f.arena(), wrapper);
  }
}

}  // namespace quorvel
