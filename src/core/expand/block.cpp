#include "expand/block.h"

#include "expand/sig.h"
#include "receiver.h"
#include "syntax/access.h"
#include "syntax/groups.h"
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
    if (n.kind == NodeKind::TypePath) check(n);
    walk(n);
  }

 private:
  void check(const Node& type_path) {
    const Node* path = child(type_path, NodeKind::Path);
    if (!path || child(path_start(*path), NodeKind::QSelf)) return;
    std::vector<Node*> segs = path_segments(*path);
    if (segs.size() != 2) return;
    const Tok* first = segment_ident(*segs[0]);
    const Tok* second = segment_ident(*segs[1]);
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
      Span s = n.elems.empty() ? kCall : n.elems[0].tok.span;
      n.kind = NodeKind::TypeInfer;
      n.elems.clear();
      n.push(Tok::ident("_", s));
      return;
    }
    walk(n);
  }
};

// The parameter's attributes whose path is exactly `cfg`, printed.
TokenStream cfg_attrs(const Node& param) {
  TokenStream out;
  for (size_t i = 0; i < attrs_end(param); ++i) {
    const Node& attr = *param.elems[i].node;
    Node* path = attr_path(attr);
    if (path && path_is_ident(*path, "cfg")) print(attr, out);
  }
  return out;
}

// `let #mut __self = self;`
void receiver_decl(TokenBuilder& b, const Node& recv) {
  size_t self_kw = find_keyword(recv, "self");
  if (self_kw == kNone) return;
  const Tok& self_tok = recv.elems[self_kw].tok;
  b.at(kCall).ident("let");
  if (self_kw > 0 && recv.elems[self_kw - 1].is_tok() && recv.elems[self_kw - 1].tok.is_ident("mut")) {
    b.tok(recv.elems[self_kw - 1].tok);
  }
  b.tok(Tok::ident("__self", self_tok.span)).punct('=').tok(self_tok).punct(';');
}

// Finds a `ref mut` binding: a pattern binding one borrows the value it
// binds from mutably.
class HasRefMutBinding : public VisitorMut {
 public:
  bool found = false;
  void visit(Node& n) override {
    if (n.kind == NodeKind::PatIdent && find_keyword(n, "ref") == 0 &&
        find_keyword(n, "mut") == 1) {
      found = true;
      return;
    }
    walk(n);
  }
};

// `let #mut #ident = #ident;` for an identifier pattern (`x`, `mut x`,
// `ref x`, `x @ p`): the binding's name, and its `mut` if it has one.
void binding_decl(TokenBuilder& b, const Node& pat) {
  size_t name = kNone;
  for (size_t i = 0; i < pat.elems.size(); ++i) {
    const Elem& e = pat.elems[i];
    if (e.is_tok() && e.tok.is_ident() && !e.tok.is_ident("ref") && !e.tok.is_ident("mut")) {
      name = i;
      break;
    }
  }
  if (name == kNone) return;
  b.at(kCall).ident("let");
  size_t m = find_keyword(pat, "mut");
  if (m != kNone && m < name) b.tok(pat.elems[m].tok);
  b.tok(pat.elems[name].tok).punct('=').tok(pat.elems[name].tok).punct(';');
}

// The statements that move one typed parameter into the future. A
// parameter of reference type needs none; the others are moved whole into
// a binding of their own, which the written pattern then binds from. The
// parts a pattern leaves unbound (`_`, `..`) stay in that binding and are
// dropped when the future completes, as a native `async fn` drops them.
void param_decl(Fragments& f, TokenBuilder& b, const Node& param, size_t position) {
  Node* ty = param_type(param);
  Node* written = param_pat(param);
  if (!ty || !written || kind_through(*ty) == NodeKind::TypeRef) return;
  Node& pat = *ungroup(written);
  TokenStream cfg = cfg_attrs(param);
  b.tokens(cfg);
  if (pat.kind == NodeKind::PatIdent) {
    binding_decl(b, pat);
    return;
  }
  Tok arg = positional_arg(f.arena(), position, *written);
  b.at(kCall).ident("let");
  // A `ref mut` binding below borrows from the moved argument mutably.
  HasRefMutBinding ref_mut;
  ref_mut.visit(pat);
  if (ref_mut.found) b.ident("mut");
  b.tok(arg).punct('=').tok(arg).punct(';');
  if (pat.kind == NodeKind::PatWild) return;
  b.tokens(cfg);
  b.at(kCall).ident("let").node(*written).punct('=').tok(arg).punct(';');
}

// Where a body's braces are. A body forwarded as `$b:block` has invisible
// markers around them: the markers stay with the user's block inside the
// wrapper (a complete block still), and the method's own body, which holds
// generated code, keeps only the braces.
struct BodyBraces {
  size_t open = 0;
  size_t close = 0;
  bool found = false;
};

BodyBraces body_braces(const Node& block) {
  BodyBraces b;
  b.found = block_braces(block, b.open, b.close);
  return b;
}

// The block's statements (inner attributes excluded) and the block with its
// braces and markers.
void block_pieces(const Node& block, TokenStream& stmts, TokenStream& whole) {
  size_t first_stmt = whole.size();
  for (const Elem& e : block.elems) {
    if (e.is_tok()) {
      whole.push_back(e.tok);
      if (e.tok.is_open(Delim::Brace)) first_stmt = whole.size();
      continue;
    }
    if (e.node->kind == NodeKind::Attr) continue;
    print(*e.node, stmts);
  }
  whole.insert(whole.begin() + static_cast<std::ptrdiff_t>(first_stmt), stmts.begin(), stmts.end());
}

// The body's braces with nothing between them. The wrapper is parsed with
// this in the body's place and the parsed body goes in afterwards, so the
// body is neither printed nor parsed a second time.
void body_placeholder(const Node& block, const BodyBraces& braces, TokenStream& whole) {
  whole.push_back(block.elems[braces.open].tok);
  whole.push_back(block.elems[braces.close].tok);
}

// Puts the body back in place of its placeholder: the two tokens of its own
// braces (input spans that nothing else in the wrapper carries) become a
// block of the body's statements, inner attributes excluded, which prints
// the tokens `block_pieces` would have given.
bool fill_placeholder(Arena& arena, Node& list, const Node& block, const BodyBraces& braces) {
  const Tok& open = block.elems[braces.open].tok;
  for (size_t i = 0; i + 1 < list.elems.size(); ++i) {
    const Elem& e = list.elems[i];
    if (!e.is_tok() || !same_token(e.tok, open, true) || !list.elems[i + 1].is_tok()) continue;
    Node* body = arena.make(NodeKind::Block);
    body->elems.reserve(block.elems.size());
    for (const Elem& b : block.elems) {
      if (b.is_tok() || b.node->kind != NodeKind::Attr) body->elems.push_back(b);
    }
    list.elems[i] = Elem::of(body);
    list.elems.erase(list.elems.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return true;
  }
  return false;
}

}  // namespace

bool contains_associated_type_impl_trait(const Context& cx, Node& ret) {
  if (cx.kind == Context::Kind::Trait || !cx.associated_type_impl_traits) return false;
  AssociatedTypeImplTraits v(*cx.associated_type_impl_traits);
  v.visit(ret);
  return v.found;
}

void replace_impl_trait_with_infer(Node& ty) {
  ReplaceImplTraitWithInfer v;
  v.visit(ty);
}

void transform_block(Fragments& f, const Context& cx, Node& sig, Node& block) {
  Arena& arena = f.arena();
  size_t async_kw = async_keyword(f, sig);
  if (async_kw == kNone) return;
  Span async_span = sig.elems[async_kw].tok.span;

  TokenBuilder decls(arena);
  bool has_receiver = false;
  std::vector<Node*> params = params_of(sig);
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i]->kind == NodeKind::Receiver) {
      receiver_decl(decls, *params[i]);
      has_receiver = true;
    } else if (params[i]->kind == NodeKind::Param) {
      param_decl(f, decls, *params[i], i);
    }
  }
  TokenStream decl_toks = decls.take();

  if (has_receiver) {
    ReplaceSelf replace;
    replace.visit(block);
  }
  Node* rt = child(sig, NodeKind::RetType);
  size_t ret_index = rt ? last_node(*rt) : kNone;
  Node* ret = ret_index == kNone ? nullptr : rt->elems[ret_index].node;
  bool keeps_impl_trait = ret && contains_associated_type_impl_trait(cx, *ret);
  // Only the statements, without their braces, cannot stand in as one group.
  const BodyBraces braces = body_braces(block);
  bool splice = braces.found && !(keeps_impl_trait && params.empty());

  TokenStream stmts;
  TokenStream whole;
  if (splice) {
    body_placeholder(block, braces, whole);
  } else {
    block_pieces(block, stmts, whole);
  }

  TokenBuilder inner(arena);
  if (!ret) {
    inner.tokens(decl_toks).ident("let").ident("_").punct(':');
    inner.open(Delim::Paren).close().punct('=').tokens(whole).punct(';');
  } else if (keeps_impl_trait) {
    if (params.empty()) {
      inner.tokens(stmts);
    } else {
      inner.tokens(decl_toks).tokens(whole);
    }
  } else {
    Node* named = arena.clone(*ret);
    replace_impl_trait_with_infer(*named);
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
    inner.tokens(decl_toks);
    inner.ident("let").ident("__ret").punct(':').tokens(ret_toks).punct('=').tokens(whole).punct(';');
    inner.punct('#').open(Delim::Bracket).ident("allow").open(Delim::Paren).ident("unreachable_code");
    inner.close().close();
    inner.ident("__ret");
  }

  TokenBuilder wrapper(arena, async_span);
  wrapper.ident("Box").op("::").ident("pin").open(Delim::Paren).ident("async").ident("move");
  wrapper.open(Delim::Brace).tokens(inner.take()).close().close();

  Node* list = f.stmts(wrapper.take());
  if (!list) return;
  if (splice && !fill_placeholder(arena, *list, block, braces)) {
    f.fail("the generated wrapper lost the place of the method body");
    return;
  }
  if (!braces.found) {
    f.fail("a method body has no braces");
    return;
  }

  // The body keeps its braces and inner attributes; the wrapper, one
  // generated node, stands in for its statements.
  ElemList elems(block.elems.pool());
  elems.reserve(block.elems.size() + 3);
  elems.push_back(block.elems[braces.open]);
  for (const Elem& e : block.elems) {
    if (e.is_node() && e.node->kind == NodeKind::Attr) elems.push_back(e);
  }
  elems.push_back(Elem::of(list));
  elems.push_back(block.elems[braces.close]);
  block.elems = std::move(elems);
}

}  // namespace quorvel
