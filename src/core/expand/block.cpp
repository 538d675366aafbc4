#include "expand/block.h"

#include "expand/sig.h"
#include "receiver.h"
#include "syntax/access.h"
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
    if (!path || child(*path, NodeKind::QSelf)) return;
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

// The statements that move one typed parameter into the future.
void param_decl(Fragments& f, TokenBuilder& b, const Node& param, size_t position) {
  Node* ty = param_type(param);
  Node* pat = param_pat(param);
  if (!ty || !pat || ty->kind == NodeKind::TypeRef) return;
  b.tokens(cfg_attrs(param));
  b.at(kCall);
  if (pat->kind == NodeKind::PatIdent) {
    size_t name = kNone;
    for (size_t i = 0; i < pat->elems.size(); ++i) {
      const Elem& e = pat->elems[i];
      if (e.is_tok() && e.tok.is_ident() && !e.tok.is_ident("ref") && !e.tok.is_ident("mut")) {
        name = i;
        break;
      }
    }
    if (name == kNone) return;
    b.ident("let");
    size_t m = find_keyword(*pat, "mut");
    if (m != kNone && m < name) b.tok(pat->elems[m].tok);
    b.tok(pat->elems[name].tok).punct('=').tok(pat->elems[name].tok).punct(';');
    return;
  }
  Tok arg = positional_arg(f.arena(), position, *pat);
  if (pat->kind == NodeKind::PatWild) {
    b.ident("let").tok(arg).punct('=').tok(arg).punct(';');
    return;
  }
  b.ident("let").node(*pat).punct('=');
  b.open(Delim::Brace).ident("let").tok(arg).punct('=').tok(arg).punct(';').tok(arg).close();
  b.punct(';');
}

// The block's statements (inner attributes excluded) and the block with its
// braces.
void block_pieces(const Node& block, TokenStream& stmts, TokenStream& whole) {
  for (size_t i = 0; i < block.elems.size(); ++i) {
    const Elem& e = block.elems[i];
    if (e.is_tok()) continue;
    if (e.node->kind == NodeKind::Attr) continue;
    print(*e.node, stmts);
  }
  if (!block.elems.empty()) whole.push_back(block.elems.front().tok);
  whole.insert(whole.end(), stmts.begin(), stmts.end());
  if (block.elems.size() > 1) whole.push_back(block.elems.back().tok);
}

// Whether the body can be left out of the wrapper while it is parsed: it has
// its braces, and the wrapper holds it as one brace group.
bool can_splice_body(const Node& block) {
  return block.elems.size() >= 2 && block.elems.front().is_tok() &&
         block.elems.front().tok.is_open(Delim::Brace) && block.elems.back().is_tok() &&
         block.elems.back().tok.is_close();
}

// The body's braces with nothing between them. The wrapper is parsed with
// this in the body's place and the parsed body goes in afterwards, so the
// body is neither printed nor parsed a second time.
void body_placeholder(const Node& block, TokenStream& whole) {
  whole.push_back(block.elems.front().tok);
  whole.push_back(block.elems.back().tok);
}

// Puts the body back in place of its placeholder: the two tokens of its own
// braces (input spans that nothing else in the wrapper carries) become a
// block of the body's statements, inner attributes excluded, which prints
// the tokens `block_pieces` would have given.
bool fill_placeholder(Arena& arena, Node& list, const Node& block) {
  const Tok& open = block.elems.front().tok;
  for (size_t i = 0; i + 1 < list.elems.size(); ++i) {
    const Elem& e = list.elems[i];
    if (!e.is_tok() || !same_token(e.tok, open, true) || !list.elems[i + 1].is_tok()) continue;
    Node* body = arena.make(NodeKind::Block);
    body->elems.reserve(block.elems.size());
    body->push(open);
    for (const Elem& b : block.elems) {
      if (b.is_node() && b.node->kind != NodeKind::Attr) body->push(b.node);
    }
    body->push(block.elems.back().tok);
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
  bool splice = can_splice_body(block) && !(keeps_impl_trait && params.empty());

  TokenStream stmts;
  TokenStream whole;
  if (splice) {
    body_placeholder(block, whole);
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
  if (splice && !fill_placeholder(arena, *list, block)) {
    f.fail("the generated wrapper lost the place of the method body");
    return;
  }

  // The body keeps its braces and inner attributes; the wrapper, one
  // generated node, stands in for its statements.
  ElemList elems(block.elems.pool());
  elems.reserve(block.elems.size() + 3);
  if (!block.elems.empty()) elems.push_back(block.elems.front());
  for (const Elem& e : block.elems) {
    if (e.is_node() && e.node->kind == NodeKind::Attr) elems.push_back(e);
  }
  elems.push_back(Elem::of(list));
  if (block.elems.size() > 1) elems.push_back(block.elems.back());
  block.elems = std::move(elems);
}

}  // namespace quorvel
