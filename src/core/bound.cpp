/*
 * Prints an auto trait's marker path token by token and searches a supertrait node for the same
 * trait. The search goes from each bound to its path, through any parentheses, and then compares
 * the path's segments with the accepted spellings. Both halves get the trait's name from `as_str`.
 */
#include "bound.h"

#include "syntax/access.h"
#include "syntax/groups.h"

namespace quorvel {

std::string_view as_str(InferredBound bound) {
  return bound == InferredBound::Send ? "Send" : "Sync";
}

void print_bound(InferredBound bound, TokenStream& out) {
  Span s = span::call_site();
  // In each pair the first colon is marked as joined to the next, which makes the two read as one
  // `::`.
  out.push_back(Tok::punct(':', true, s));
  out.push_back(Tok::punct(':', false, s));
  out.push_back(Tok::ident("core", s));
  out.push_back(Tok::punct(':', true, s));
  out.push_back(Tok::punct(':', false, s));
  out.push_back(Tok::ident("marker", s));
  out.push_back(Tok::punct(':', true, s));
  out.push_back(Tok::punct(':', false, s));
  out.push_back(Tok::ident(as_str(bound), s));
}

bool ident_is(const Tok& ident, InferredBound bound) { return ident.is_ident(as_str(bound)); }

namespace {

// The path of a trait bound, looking through parentheses.
const Node* trait_bound_path(const Node* bound) {
  // Each pair of parentheses is one more nested `TraitBound`, so `((Send))` reaches its path on
  // the third round. A bound with neither child ends the loop with nullptr.
  while (bound && bound->kind == NodeKind::TraitBound) {
    if (Node* path = child(*bound, NodeKind::Path)) return path;
    bound = child(*bound, NodeKind::TraitBound);
  }
  return nullptr;
}

// `::` before the first segment, a forwarded start's (`⟦::Send⟧`) included.
bool has_leading_colons(const Node& path) {
  const Node& start = path_start(path);
  return !start.elems.empty() && start.elems[0].is_tok() && start.elems[0].tok.is_punct(':');
}

bool names_bound(const Node& path, InferredBound bound) {
  std::vector<Node*> segs = path_segments(path);
  if (segs.size() == 1) {
    // The single element is the identifier itself, so a segment with generic arguments, such as
    // `Send<T>`, does not match. Nor does `::Send`, which need not be the marker trait.
    const Tok* id = segment_ident(*segs[0]);
    return !has_leading_colons(path) && segs[0]->elems.size() == 1 && id && ident_is(*id, bound);
  }
  // The long form is accepted with or without a leading `::`, under `std` or `core` alike.
  if (segs.size() == 3) {
    const Tok* a = segment_ident(*segs[0]);
    const Tok* b = segment_ident(*segs[1]);
    const Tok* c = segment_ident(*segs[2]);
    return a && b && c && (a->is_ident("std") || a->is_ident("core")) && b->is_ident("marker") &&
           ident_is(*c, bound);
  }
  return false;
}

}  // namespace

bool has_bound(const Node* supertraits, InferredBound bound) {
  if (!supertraits) return false;
  for (const Elem& e : supertraits->elems) {
    // Separators and bounds of other kinds, such as lifetimes, are passed over.
    if (!e.is_node() || e.node->kind != NodeKind::TraitBound) continue;
    const Node* path = trait_bound_path(e.node);
    if (path && names_bound(*path, bound)) return true;
  }
  return false;
}

}  // namespace quorvel
