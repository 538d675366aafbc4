#include "expand/sig.h"

#include <string>

#include "bound.h"
#include "lifetime.h"
#include "receiver.h"
#include "syntax/access.h"
#include "syntax/groups.h"
#include "syntax/printer.h"

namespace quorvel {

namespace {

bool is_attr(const Elem& e) { return e.is_node() && e.node->kind == NodeKind::Attr; }

bool ends_with_punct(const Node& n, char c) {
  return !n.elems.empty() && n.elems.back().is_tok() && n.elems.back().tok.is_punct(c);
}

// Appends `item` to a separated list, adding `sep` (call site) first when
// the list has an element and does not already end in a separator. `limit`
// is where the list's elements end (before a closing `>`).
void push_separated(Node& list, size_t limit, Elem item, char sep, bool has_items) {
  bool ends_in_sep = limit > 0 && list.elems[limit - 1].is_tok() &&
                     list.elems[limit - 1].tok.is_punct(sep);
  if (has_items && !ends_in_sep) {
    insert_elem(list, limit, Elem::of(Tok::punct(sep, false, kCall)));
    ++limit;
  }
  insert_elem(list, limit, item);
}

void push_generic_param(Node& generics, Node* param) {
  size_t limit = generics.elems.size();
  if (limit > 0 && generics.elems[limit - 1].is_tok() && generics.elems[limit - 1].tok.is_punct('>')) {
    --limit;
  }
  bool has_items = false;
  for (const Elem& e : generics.elems) has_items |= is_generic_param(e);
  push_separated(generics, limit, Elem::of(param), ',', has_items);
}

Node* make_lifetime_param(Arena& arena, Node* lifetime) {
  Node* p = arena.make(NodeKind::LifetimeParam);
  p->push(lifetime);
  return p;
}

// From the apostrophe to the name (of a forwarded lifetime too).
Span lifetime_span(const Node& lt) {
  const Tok* quote = lifetime_quote(lt);
  const Tok* name = lifetime_ident(lt);
  return quote && name ? span::join(quote->span, name->span) : kCall;
}

// `#name: 'quorvel`, the `:` and lifetime at `s`.
void outlives_pred(Fragments& f, Node& sig, const Node& name, Span s) {
  TokenBuilder b(f.arena(), s);
  b.node(name).op(":").lifetime("quorvel");
  if (Node* pred = f.where_pred(b.take())) push_where_pred(where_clause_or_default(f.arena(), sig), pred);
}

// ---- Step: the method's own generic parameters ----------------------------------

// The name of a type or lifetime parameter: its identifier token, or its
// Lifetime node.
struct ParamName {
  size_t index = kNone;
  Span span = kCall;
};

ParamName param_name(const Node& param) {
  ParamName out;
  for (size_t i = attrs_end(param); i < param.elems.size(); ++i) {
    const Elem& e = param.elems[i];
    if (param.kind == NodeKind::TypeParam && e.is_tok() && e.tok.is_ident()) {
      out.index = i;
      out.span = e.tok.span;
      return out;
    }
    if (param.kind == NodeKind::LifetimeParam && e.is_node() && e.node->kind == NodeKind::Lifetime) {
      out.index = i;
      out.span = lifetime_span(*e.node);
      return out;
    }
  }
  return out;
}

// Without attributes: `T: A + B` becomes `T` plus the predicate
// `T: 'quorvel + A + B`.
void move_bounds_to_where(Fragments& f, Node& sig, Node& param, const ParamName& name) {
  size_t colon = find_punct(param, ':');
  Span s = colon == kNone ? name.span : param.elems[colon].tok.span;
  TokenStream bounds;
  size_t b = find_node(param, NodeKind::Bounds);
  if (b != kNone) {
    print(*param.elems[b].node, bounds);
    erase_elem(param, b);
  }
  if (colon != kNone) erase_elem(param, colon);

  TokenBuilder tb(f.arena(), s);
  const Elem& n = param.elems[name.index];
  if (n.is_node()) {
    tb.node(*n.node);
  } else {
    tb.tok(n.tok);
  }
  tb.op(":").lifetime("quorvel").punct('+').tokens(bounds);
  if (Node* pred = f.where_pred(tb.take())) push_where_pred(where_clause_or_default(f.arena(), sig), pred);
}

// With attributes: the bounds stay and gain `'quorvel` at their end.
void append_quorvel_bound(Fragments& f, Node& param, const ParamName& name) {
  size_t b = find_node(param, NodeKind::Bounds);
  Node* bounds;
  if (b == kNone) {
    bounds = f.arena().make(NodeKind::Bounds);
    size_t colon = find_punct(param, ':');
    insert_elem(param, colon == kNone ? name.index + 1 : colon + 1, Elem::of(bounds));
  } else {
    bounds = param.elems[b].node;
  }
  if (!bounds->elems.empty() && !ends_with_punct(*bounds, '+')) {
    bounds->push(Tok::punct('+', false, kCall));
  }
  bounds->push(make_lifetime(f.arena(), "quorvel", kCall));
}

void bound_own_generics(Fragments& f, Node& sig) {
  Node* generics = child(sig, NodeKind::Generics);
  if (!generics) return;
  std::vector<Node*> params;
  for (const Elem& e : generics->elems) {
    if (e.is_node() && (e.node->kind == NodeKind::TypeParam || e.node->kind == NodeKind::LifetimeParam)) {
      params.push_back(e.node);
    }
  }
  for (Node* param : params) {
    ParamName name = param_name(*param);
    if (name.index == kNone) continue;
    if (attrs_end(*param) > 0) {
      append_quorvel_bound(f, *param, name);
    } else {
      move_bounds_to_where(f, sig, *param, name);
    }
  }
}

// ---- Step: angle brackets ------------------------------------------------------

Node& ensure_generics(Arena& arena, Node& sig) {
  size_t g = find_node(sig, NodeKind::Generics);
  Node* generics;
  size_t fn = find_keyword(sig, "fn");
  size_t name = fn == kNone ? kNone : fn + 1;
  if (g == kNone) {
    generics = arena.make(NodeKind::Generics);
    insert_elem(sig, name == kNone ? 0 : name + 1, Elem::of(generics));
  } else {
    generics = sig.elems[g].node;
  }
  bool has_open = !generics->elems.empty() && generics->elems.front().is_tok() &&
                  generics->elems.front().tok.is_punct('<');
  if (!has_open) {
    Span s = name != kNone && name < sig.elems.size() && sig.elems[name].is_tok()
                 ? sig.elems[name].tok.span
                 : kCall;
    insert_elem(*generics, 0, Elem::of(Tok::punct('<', false, s)));
  }
  if (!ends_with_punct(*generics, '>')) {
    Node* params = child(sig, NodeKind::ParamList);
    Span s = params && !params->elems.empty() ? params->elems[0].tok.span : kCall;
    generics->push(Tok::punct('>', false, s));
  }
  return *generics;
}

// ---- Step: `Self` bounds ---------------------------------------------------------

bool is_plain_self_type(const Node& written) {
  const Node& ty = *ungroup(&written);
  if (ty.kind != NodeKind::TypePath) return false;
  Node* path = child(ty, NodeKind::Path);
  return path && path_is_ident(*path, "Self");
}

// `Arc<Self>` (any path ending in `Arc` with exactly that one argument).
bool is_arc_self(const Node& written) {
  const Node& ty = *ungroup(&written);
  if (ty.kind != NodeKind::TypePath) return false;
  Node* path = child(ty, NodeKind::Path);
  if (!path) return false;
  std::vector<Node*> segs = path_segments(*path);
  if (segs.empty()) return false;
  const Tok* id = segment_ident(*segs.back());
  if (!id || !id->is_ident("Arc")) return false;
  Node* args = child(*segs.back(), NodeKind::GenericArgs);
  if (!args) return false;
  std::vector<Node*> items;
  for (const Elem& e : args->elems) {
    if (e.is_node()) items.push_back(e.node);
  }
  return items.size() == 1 && is_plain_self_type(*items[0]);
}

std::vector<InferredBound> self_bound_candidates(const Node& sig, bool not_send) {
  if (not_send) return {};
  std::vector<Node*> params = params_of(sig);
  if (params.empty() || params[0]->kind != NodeKind::Receiver) return {InferredBound::Send};
  const Node& recv = *params[0];
  if (find_punct(recv, '&') != kNone) {
    if (find_keyword(recv, "mut") == kNone) return {InferredBound::Sync};
    return {InferredBound::Send};
  }
  size_t ty = last_node(recv);
  if (ty != kNone && is_type_kind(recv.elems[ty].node->kind)) {
    const Node& t = *ungroup(recv.elems[ty].node);  // `self: $t` with `$t:ty`
    if (t.kind == NodeKind::TypeRef && find_keyword(t, "mut") == kNone) return {InferredBound::Sync};
    if (is_arc_self(t)) return {InferredBound::Sync, InferredBound::Send};
  }
  return {InferredBound::Send};
}

void bound_self(Fragments& f, const Context& cx, Node& sig, bool has_default_body, bool not_send) {
  TokenBuilder b(f.arena());
  b.ident("Self").op(":");
  TokenStream bounds;
  for (InferredBound bound : self_bound_candidates(sig, not_send)) {
    bool keep = cx.kind == Context::Kind::Trait && has_default_body &&
                !has_bound(cx.supertraits, bound);
    if (!keep) continue;
    print_bound(bound, bounds);
    bounds.push_back(Tok::punct('+', false, kCall));
  }
  b.tokens(bounds).lifetime("quorvel");
  if (Node* pred = f.where_pred(b.take())) push_where_pred(where_clause_or_default(f.arena(), sig), pred);
}

// ---- Step: parameters ------------------------------------------------------------

void strip_receiver_mut(Node& recv) {
  if (find_punct(recv, '&') != kNone) return;
  size_t m = find_keyword(recv, "mut");
  if (m != kNone) erase_elem(recv, m);
}

// `ref` and `mut` before the binding's name go; an `@` subpattern stays.
void strip_binding_modes(Node& pat_ident) {
  while (!pat_ident.elems.empty() && pat_ident.elems[0].is_tok() &&
         (pat_ident.elems[0].tok.is_ident("ref") || pat_ident.elems[0].tok.is_ident("mut"))) {
    erase_elem(pat_ident, 0);
  }
}

void rename_param(Fragments& f, Node& param, size_t position) {
  Node* ty = param_type(param);
  Node* pat = param_pat(param);
  if (!ty || !pat) return;
  if (kind_through(*ty) != NodeKind::TypeRef) {
    if (Node* binding = ungroup(pat); binding->kind == NodeKind::PatIdent) {
      strip_binding_modes(*binding);
    } else {
      const Tok* m = mut_pat(*pat);
      Node* ident = f.arena().make(NodeKind::PatIdent);
      if (m) ident->push(*m);
      ident->push(positional_arg(f.arena(), position, *pat));
      for (Elem& e : param.elems) {
        if (e.is_node() && e.node == pat) e.node = ident;
      }
    }
  }
  AddLifetimeToImplTrait add(f.arena());
  add.visit(*ty);
}

// ---- Step: return type -----------------------------------------------------------

void replace_return_type(Fragments& f, Node& sig, const TokenStream& arrow, const TokenStream& ret,
                         bool not_send) {
  TokenBuilder b(f.arena());
  b.tokens(arrow);
  b.op("::").ident("core").op("::").ident("pin").op("::").ident("Pin").punct('<');
  b.ident("Box").punct('<').ident("dyn");
  b.op("::").ident("core").op("::").ident("future").op("::").ident("Future").punct('<');
  b.ident("Output").punct('=').tokens(ret).punct('>');
  if (!not_send) {
    b.punct('+');
    TokenStream send;
    print_bound(InferredBound::Send, send);
    b.tokens(send);
  }
  b.punct('+').lifetime("quorvel").op(">>");
  Node* rt = f.ret_type(b.take());
  if (!rt) return;
  size_t old = find_node(sig, NodeKind::RetType);
  if (old != kNone) {
    sig.elems[old] = Elem::of(rt);
    return;
  }
  size_t params = find_node(sig, NodeKind::ParamList);
  insert_elem(sig, params == kNone ? sig.elems.size() : params + 1, Elem::of(rt));
}

}  // namespace

// ---- Public helpers --------------------------------------------------------------

std::vector<Node*> params_of(const Node& sig) {
  std::vector<Node*> out;
  Node* list = child(sig, NodeKind::ParamList);
  if (!list) return out;
  for (const Elem& e : list->elems) {
    if (e.is_node()) out.push_back(e.node);
  }
  return out;
}

Node* param_pat(const Node& param) {
  if (param.kind != NodeKind::Param) return nullptr;
  size_t colon = find_punct(param, ':');
  if (colon == kNone) return nullptr;  // an anonymous parameter has no pattern
  for (size_t i = attrs_end(param); i < colon; ++i) {
    if (param.elems[i].is_node()) return param.elems[i].node;
  }
  return nullptr;
}

Node* param_type(const Node& param) {
  if (param.kind != NodeKind::Param) return nullptr;
  size_t ty = last_node(param);
  if (ty == kNone || is_attr(param.elems[ty])) return nullptr;
  return param.elems[ty].node;
}

size_t find_async_qualifier(const Node& sig) {
  const size_t at = find_keyword(sig, "async");
  return at != kNone && at < find_keyword(sig, "fn") ? at : kNone;
}

size_t async_keyword(Fragments& f, const Node& sig) {
  size_t at = find_async_qualifier(sig);
  if (at == kNone) f.fail("a rewritten method lost its `async` keyword");
  return at;
}

Tok positional_arg(Arena& arena, size_t i, const Node& pat) {
  const Tok* first = first_token(*ungroup(&pat));
  Span s = first ? first->span : kCall;
  std::string name = "__arg" + std::to_string(i);
  return Tok::ident(arena.intern(name), span::resolved_at_mixed(s));
}

Node& where_clause_or_default(Arena& arena, Node& sig) {
  if (Node* w = child(sig, NodeKind::WhereClause)) return *w;
  Node* w = arena.make(NodeKind::WhereClause);
  w->push(Tok::ident("where", kCall));
  size_t after = find_node(sig, NodeKind::RetType);
  if (after == kNone) after = find_node(sig, NodeKind::ParamList);
  insert_elem(sig, after == kNone ? sig.elems.size() : after + 1, Elem::of(w));
  return *w;
}

void push_where_pred(Node& where, Node* pred) {
  bool has_items = find_node(where, NodeKind::WherePred) != kNone;
  push_separated(where, where.elems.size(), Elem::of(pred), ',', has_items);
}

void transform_sig(Fragments& f, const Context& cx, Node& sig, bool uses_self,
                   bool has_default_body, bool not_send) {
  Arena& arena = f.arena();
  // Drop `async`; `fn` takes its span.
  size_t async_kw = async_keyword(f, sig);
  if (async_kw == kNone) return;
  Span async_span = sig.elems[async_kw].tok.span;
  erase_elem(sig, async_kw);
  size_t fn = find_keyword(sig, "fn");
  if (fn != kNone) sig.elems[fn].tok.span = async_span;

  // The return type as written, before anything changes.
  TokenStream arrow;
  TokenStream ret;
  if (Node* rt = child(sig, NodeKind::RetType)) {
    arrow.push_back(rt->elems[0].tok);
    arrow.push_back(rt->elems[1].tok);
    size_t ty = last_node(*rt);
    if (ty != kNone) print(*rt->elems[ty].node, ret);
  } else {
    arrow.push_back(Tok::punct('-', true, kCall));
    arrow.push_back(Tok::punct('>', false, kCall));
    ret.push_back(Tok::open(Delim::Paren, kCall));
    ret.push_back(Tok::close(Delim::Paren, kCall));
  }

  // Name the elided lifetimes of the parameter types.
  CollectLifetimes lifetimes(arena);
  for (Node* param : params_of(sig)) {
    if (param->kind == NodeKind::Receiver) {
      lifetimes.visit_receiver(*param);
    } else if (Node* ty = param_type(*param)) {
      lifetimes.visit(*ty);
    }
  }

  bound_own_generics(f, sig);

  for (const Node* lp : cx.lifetimes(lifetimes.explicit_lifetimes)) {
    const Node* lt = child(*lp, NodeKind::Lifetime);
    if (lt) outlives_pred(f, sig, *lt, lifetime_span(*lt));
  }

  Node& generics = ensure_generics(arena, sig);

  for (Node* lt : lifetimes.elided_names) {
    push_generic_param(generics, make_lifetime_param(arena, arena.clone(*lt)));
    outlives_pred(f, sig, *lt, lifetime_span(*lt));
  }

  push_generic_param(generics, make_lifetime_param(arena, make_lifetime(arena, "quorvel", kCall)));

  if (uses_self) bound_self(f, cx, sig, has_default_body, not_send);

  std::vector<Node*> params = params_of(sig);
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i]->kind == NodeKind::Receiver) {
      strip_receiver_mut(*params[i]);
    } else if (params[i]->kind == NodeKind::Param) {
      rename_param(f, *params[i], i);
    }
  }

  replace_return_type(f, sig, arrow, ret, not_send);
}

}  // namespace quorvel
