#include "expand/block.h"

#include "expand/sig.h"
#include "receiver.h"
#include "syntax/printer.h"
#include "syntax/visitor.h"

namespace quorvel {

namespace {

// Sets `found` at a path `Self::X` whose X is in the set.
class AssociatedTypeImplTraits : public VisitorMut {
 public:
  explicit AssociatedTypeImplTraits(const std::vector<std::string_view>& names)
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
    const std::vector<PathSegment> segs = path.segments();
    if (segs.size() != 2) return;
    const Tok* first = segs[0].ident();
    const Tok* second = segs[1].ident();
    if (first && second && first->is_ident("Self") && is_named(second->text)) found = true;
  }
  bool is_named(std::string_view name) const {
    for (std::string_view n : names_) {
      if (n == name) return true;
    }
    return false;
  }
  const std::vector<std::string_view>& names_;
};

class ReplaceImplTraitWithInfer : public VisitorMut {
 public:
  void visit(Node& n) override {
    if (n.kind == NodeKind::TypeImplTrait) {
      TypeImplTrait(&n).become_infer();
      return;
    }
    walk(n);
  }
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

// ---- Step: the statements that move the parameters into the future --------------

// The parameter's attributes whose path is exactly `cfg`, printed.
TokenStream cfg_attrs(Param param) {
  TokenStream out;
  for (const Attribute attr : param.attrs()) {
    const Path path = attr.path();
    if (path && path.is_ident("cfg")) print(*attr.node(), out);
  }
  return out;
}

// `let #mut __self = self;`
void receiver_decl(TokenBuilder& b, Receiver recv) {
  const Tok* self_tok = recv.self_token();
  if (!self_tok) return;
  b.at(kCall).ident("let");
  if (const Tok* m = recv.mut_token()) b.tok(*m);
  b.tok(Tok::ident("__self", self_tok->span)).punct('=').tok(*self_tok).punct(';');
}

// `let #mut #ident = #ident;` for an identifier pattern (`x`, `mut x`,
// `ref x`, `x @ p`): the binding's name, and its `mut` if it has one.
void binding_decl(TokenBuilder& b, PatIdent pat) {
  const Tok* name = pat.name();
  if (!name) return;
  b.at(kCall).ident("let");
  if (const Tok* m = pat.mut_token()) b.tok(*m);
  b.tok(*name).punct('=').tok(*name).punct(';');
}

// The statements that move one typed parameter into the future. A
// parameter of reference type needs none; the others are moved whole into
// a binding of their own, which the written pattern then binds from. The
// parts a pattern leaves unbound (`_`, `..`) stay in that binding and are
// dropped when the future completes, as a native `async fn` drops them.
void param_decl(Fragments& f, TokenBuilder& b, Param param, size_t position) {
  const Type ty = param.type();
  const Pat written = param.pat();
  if (!ty || !written || ty.kind() == NodeKind::TypeRef) return;
  const TokenStream cfg = cfg_attrs(param);
  b.tokens(cfg);
  if (const PatIdent binding = written.as<PatIdent>()) {
    binding_decl(b, binding);
    return;
  }
  const Tok arg = positional_arg(f.arena(), position, written);
  b.at(kCall).ident("let");
  // A `ref mut` binding below borrows from the moved argument mutably.
  HasRefMutBinding ref_mut;
  ref_mut.visit(*ungroup(written.node()));
  if (ref_mut.found) b.ident("mut");
  b.tok(arg).punct('=').tok(arg).punct(';');
  if (written.kind() == NodeKind::PatWild) return;
  b.tokens(cfg);
  b.at(kCall).ident("let").node(*written.node()).punct('=').tok(arg).punct(';');
}

// The moving statements of every parameter, in order.
struct ParamMoves {
  TokenStream decls;
  bool has_receiver = false;
  bool has_params = false;
};

ParamMoves parameter_moves(Fragments& f, Signature sig) {
  ParamMoves moves;
  TokenBuilder decls(f.arena());
  size_t position = 0;
  for (Node& param : sig.params()) {
    moves.has_params = true;
    if (const Receiver recv = view_of<Receiver>(&param)) {
      receiver_decl(decls, recv);
      moves.has_receiver = true;
    } else if (const Param typed = view_of<Param>(&param)) {
      param_decl(f, decls, typed, position);
    }
    ++position;
  }
  moves.decls = decls.take();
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

// The statements inside `async move { .. }`. The body stands in as its own
// braces with nothing between them: the wrapper is parsed with that in the
// body's place and the parsed body goes in afterwards (fill_body), so the
// body is neither printed nor parsed a second time.
TokenStream future_statements(Arena& arena, const BodyPlan& plan, const ParamMoves& moves,
                              Block block) {
  TokenStream body;
  if (plan.whole_block) {
    body.push_back(*block.open_brace());
    body.push_back(*block.close_brace());
  } else {
    block.print_statements(body);
  }

  TokenBuilder inner(arena);
  if (!plan.ret) {
    inner.tokens(moves.decls).ident("let").ident("_").punct(':');
    inner.open(Delim::Paren).close().punct('=').tokens(body).punct(';');
  } else if (plan.keeps_impl_trait) {
    if (plan.whole_block) inner.tokens(moves.decls);
    inner.tokens(body);
  } else {
    Node* named = arena.clone(*plan.ret.node());
    replace_impl_trait_with_infer(Type(named));
    TokenStream ret_toks = print(*named);
    inner.ident("if").ident("let");
    inner.op("::").ident("core").op("::").ident("option").op("::").ident("Option").op("::").ident("Some");
    inner.open(Delim::Paren).ident("__ret").close().punct('=');
    inner.op("::").ident("core").op("::").ident("option").op("::").ident("Option").op("::").ident("None");
    inner.op("::").punct('<').tokens(ret_toks).punct('>');
    inner.open(Delim::Brace);
    inner.punct('#').open(Delim::Bracket).ident("allow").open(Delim::Paren).ident("unreachable_code");
    inner.close().close();
    inner.ident("return").ident("__ret").punct(';').close();
    inner.tokens(moves.decls);
    inner.ident("let").ident("__ret").punct(':').tokens(ret_toks).punct('=').tokens(body).punct(';');
    inner.punct('#').open(Delim::Bracket).ident("allow").open(Delim::Paren).ident("unreachable_code");
    inner.close().close();
    inner.ident("__ret");
  }
  return inner.take();
}

// ---- Step: the wrapper ---------------------------------------------------------------------

// `Box::pin(async move { #inner })`, at the span of `async`, stored as one
// generated node with the body put back in place of its braces: the two
// tokens of its own braces (input spans that nothing else in the wrapper
// carries) become a block of the body's statements, inner attributes
// excluded.
Node* wrap_in_future(Fragments& f, const TokenStream& inner, Span async_span,
                     const BodyPlan& plan, Block block) {
  TokenBuilder wrapper(f.arena(), async_span);
  wrapper.ident("Box").op("::").ident("pin").open(Delim::Paren).ident("async").ident("move");
  wrapper.open(Delim::Brace).tokens(inner).close().close();
  Node* list = f.stmts(wrapper.take());
  if (!list || !plan.whole_block) return list;
  if (!Generated(list).splice_over(*block.open_brace(), block.copy_without_inner_attrs(f.arena()).node())) {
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

void replace_impl_trait_with_infer(Type ty) {
  ReplaceImplTraitWithInfer v;
  v.visit(*ty.node());
}

void transform_block(Fragments& f, const Context& cx, Signature sig, Block block) {
  const Tok* async_kw = async_keyword(f, sig);
  if (!async_kw) return;
  if (!block.open_brace()) {
    f.fail("a method body has no braces");
    return;
  }
  const Span async_span = async_kw->span;
  const ParamMoves moves = parameter_moves(f, sig);
  if (moves.has_receiver) {
    ReplaceSelf replace;
    replace.visit(*block.node());
  }
  const BodyPlan plan = plan_body(cx, sig, moves);
  const TokenStream inner = future_statements(f.arena(), plan, moves, block);
  // The body keeps its braces and inner attributes; the wrapper, one
  // generated node, stands in for its statements.
  if (Node* wrapper = wrap_in_future(f, inner, async_span, plan, block)) {
    block.replace_statements(wrapper);
  }
}

}  // namespace quorvel
