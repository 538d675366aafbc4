/*
 * Writes the `Send` or `Sync` marker path into a token stream and tests whether a supertrait list
 * already names that trait. Both sides take the name from `as_str`, so what is printed and what is
 * recognized stay in step.
 */
#include "analysis/bound.h"

#include "syntax/template.h"

namespace quorvel {

std::string_view as_str(InferredBound bound) {
  return bound == InferredBound::Send ? "Send" : "Sync";
}

namespace {

constexpr std::string_view kMarkerText = "::core::marker::#name"sv;
// Read at compile time, so `print_bound` only has to fill the `#name` hole.
constexpr auto kMarker = read_template<template_size(kMarkerText)>(kMarkerText);

}  // namespace

void print_bound(InferredBound bound, TokenStream& out) {
  const Span s = span::call_site();
  kMarker.write(out, s, {{"name", Tok::ident(as_str(bound), s)}});
}

bool ident_is(const Tok& ident, InferredBound bound) { return ident.is_ident(as_str(bound)); }

namespace {

bool names_bound(Path path, InferredBound bound) {
  const List<PathSegment> segs = path.segments();
  // A lone segment must be bare: `Send` matches, `::Send` and `Send<T>` do not.
  if (segs.size() == 1) {
    const Tok* id = segs[0].ident();
    return !path.has_leading_colons() && !segs[0].has_args() && id && ident_is(*id, bound);
  }
  // Leading colons are not tested here, so `::core::marker::Send` matches just as
  // `core::marker::Send` does.
  if (segs.size() == 3) {
    const Tok* a = segs[0].ident();
    const Tok* b = segs[1].ident();
    const Tok* c = segs[2].ident();
    return a && b && c && (a->is_ident("std") || a->is_ident("core")) && b->is_ident("marker") &&
           ident_is(*c, bound);
  }
  return false;
}

}  // namespace

bool has_bound(Bounds supertraits, InferredBound bound) {
  if (!supertraits) return false;
  for (const TraitBound b : supertraits.trait_bounds()) {
    const Path path = b.path();
    if (path && names_bound(path, bound)) return true;
  }
  return false;
}

}  // namespace quorvel
