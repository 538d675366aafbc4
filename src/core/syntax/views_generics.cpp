#include "syntax/views_generics.h"

namespace quorvel {

namespace {

// Makes `n` hold `'name` at `span`, in an exact array.
void set_lifetime_tokens(Arena& arena, Node& n, std::string_view name, Span span) {
  const Tok toks[2] = {Tok::punct('\'', true, span), Tok::ident(name, span)};
  const Tok* stored = arena.tokens(toks, 2);
  // The two stored tokens lie side by side, so `stored + 1` is the name.
  const Elem elems[2] = {Elem::of(stored), Elem::of(stored + 1)};
  arena.assign(n, elems, elems + 2);
}

// Index of the element holding a lifetime or type parameter's name.
size_t name_index(const Node& param) {
  for (size_t i = attrs_end(param); i < param.size(); ++i) {
    const Elem& e = param.elems()[i];
    if (param.kind == NodeKind::TypeParam && e.is_tok() && e.tok().is_ident()) return i;
    if (param.kind == NodeKind::LifetimeParam && e.is_node() &&
        is_kind_through(*e.node(), NodeKind::Lifetime)) {
      return i;
    }
  }
  return kNone;
}

}  // namespace

// ---- Lifetime ------------------------------------------------------------------------

Lifetime Lifetime::make(Arena& arena, std::string_view name, Span span) {
  Node* n = arena.make(NodeKind::Lifetime);
  set_lifetime_tokens(arena, *n, name, span);
  return Lifetime(n);
}

void Lifetime::set(Arena& arena, std::string_view name, Span span) const {
  n_->kind = NodeKind::Lifetime;
  set_lifetime_tokens(arena, *n_, name, span);
}

// ---- Bounds --------------------------------------------------------------------------

Bounds Bounds::make(Arena& arena) { return Bounds(arena.make(NodeKind::Bounds)); }

void Bounds::push_front(Arena& arena, Node* bound, Span plus) const {
  // Read before the insert, after which the list is no longer empty. With `B` in the list, adding
  // `A` gives `A B` and then `A + B`.
  const bool had_bounds = !empty();
  insert_elem(arena, *n_, 0, Elem::of(bound));
  if (had_bounds) insert_elem(arena, *n_, 1, Elem::of(arena.token(Tok::punct('+', false, plus))));
}

void Bounds::push_back(Arena& arena, Node* bound, Span plus) const {
  push_separated(arena, *n_, n_->size(), Elem::of(bound), '+', plus, !empty());
}

Path TraitBound::path() const {
  const Node* bound = n_;
  // Each pair of parentheses is a TraitBound inside another, so `((A))` takes three passes to
  // reach the path. A null view, or a bound with neither child, ends in a null path.
  while (bound && bound->kind == NodeKind::TraitBound) {
    if (Node* path = quorvel::child(*bound, NodeKind::Path)) return Path(path);
    bound = quorvel::child(*bound, NodeKind::TraitBound);
  }
  return Path();
}

// ---- Generic parameters ----------------------------------------------------------------

GenericParam GenericParam::make_lifetime(Arena& arena, Lifetime lifetime) {
  Node* p = arena.make(NodeKind::LifetimeParam);
  arena.push(*p, lifetime.node());
  return GenericParam(p);
}

const Tok* GenericParam::ident() const {
  if (is_lifetime()) return nullptr;
  // `const` is an identifier token as well, so the search for a const parameter's name begins one
  // past it: in `const N: usize` at index 1, where `N` stands.
  const size_t from = n_->kind == NodeKind::ConstParam ? find_keyword(*n_, "const") + 1 : attrs_end(*n_);
  const size_t i = find_tok(*n_, TokKind::Ident, from);
  return i == kNone ? nullptr : &n_->elems()[i].tok();
}

const Tok* GenericParam::colon() const { return own_punct(*n_, ':'); }

void GenericParam::remove_bounds() const {
  const size_t b = find_node(*n_, NodeKind::Bounds);
  if (b != kNone) erase_elem(*n_, b);
  // Looked up after the bounds are gone and independently of them, so a bare `T:` loses its colon
  // too. A default after the bounds stays.
  const size_t colon = find_punct(*n_, ':');
  if (colon != kNone) erase_elem(*n_, colon);
}

Bounds GenericParam::ensure_bounds(Arena& arena, Span colon_span) const {
  if (Bounds b = bounds()) return b;
  Bounds made = Bounds::make(arena);
  // A colon without bounds (`T:`) is reused. Otherwise one goes right after the name, ahead of any
  // default: `T = u8` becomes `T : = u8`, then the bounds fill index 2, before the `=`.
  size_t colon = find_punct(*n_, ':');
  if (colon == kNone) {
    colon = name_index(*n_) + 1;
    insert_elem(arena, *n_, colon, Elem::of(arena.token(Tok::punct(':', false, colon_span))));
  }
  insert_elem(arena, *n_, colon + 1, Elem::of(made.node()));
  return made;
}

// ---- Generics ------------------------------------------------------------------------

Generics Generics::make(Arena& arena) { return Generics(arena.make(NodeKind::Generics)); }

const Tok* Generics::open() const {
  const ConstElemSpan e = n_->elems();
  return !e.empty() && e.front().is_tok() && e.front().tok().is_punct('<') ? &e.front().tok() : nullptr;
}

const Tok* Generics::close() const {
  const ConstElemSpan e = n_->elems();
  return !e.empty() && e.back().is_tok() && e.back().tok().is_punct('>') ? &e.back().tok() : nullptr;
}

// Inserts without looking for an existing `<`, so call it when open() gives nullptr.
void Generics::set_open(Arena& arena, const Tok& lt) const {
  insert_elem(arena, *n_, 0, Elem::of(arena.token(lt)));
}

// Appends at the very end, so a parameter pushed earlier, without a `>`, still ends up inside the
// brackets.
void Generics::set_close(Arena& arena, const Tok& gt) const { arena.push_copy(*n_, gt); }

void Generics::push_param(Arena& arena, GenericParam param, Span comma) const {
  const size_t end = close() ? n_->size() - 1 : n_->size();
  bool has_params = false;
  // Counts parameters by kind, because the brackets make even `<>` non-empty. There `end` is 1 and
  // no parameter is found, so `T` goes in without a comma, giving `<T>`.
  for (const Elem& e : n_->elems()) has_params |= is_generic_param(e);
  push_separated(arena, *n_, end, Elem::of(param.node()), ',', comma, has_params);
}

}  // namespace quorvel
