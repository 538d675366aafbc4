#include "analysis/receiver.h"

#include "syntax/views_expr.h"
#include "syntax/views_item.h"

namespace quorvel {

namespace {

template <class Toks>
bool contains_ident(const Toks& toks, std::string_view word) {
  // The stream is flat, so a plain scan sees every depth of nesting.
  for (const Tok& t : toks) {
    if (t.is_ident(word)) return true;
  }
  return false;
}

// Whether the first segment of a path (a forwarded start's included) is
// the identifier `Self`.
bool path_starts_with_self(Path path) {
  const List<PathSegment> segs = path.segments();
  if (segs.empty()) return false;
  const Tok* id = segs[0].ident();
  return id && id->is_ident("Self");
}

// The path of an expression, type or pattern that is a path.
Path path_of_path_node(Node& n) {
  switch (n.kind) {
    case NodeKind::ExprPath:
      return ExprPath(&n).path();
    case NodeKind::TypePath:
      return TypePath(&n).path();
    case NodeKind::PatPath:
      return PatPath(&n).path();
    default:
      return Path();
  }
}

// The macro call of an item macro whose path is `macro_rules` or ends in
// `select`: the item-position macros whose tokens are the body's own code.
MacroCall body_item_macro(Node& item) {
  const ItemMacro im = view_through<ItemMacro>(&item);
  const MacroCall mac = im ? im.call() : MacroCall();
  if (!mac) return MacroCall();
  const Path path = mac.path();
  if (!path) return MacroCall();
  if (path.is_ident("macro_rules")) return mac;
  const List<PathSegment> segs = path.segments();
  if (segs.empty()) return MacroCall();
  const Tok* last = segs.back().ident();
  return last && last->is_ident("select") ? mac : MacroCall();
}

// Whether a receiver or a use of `Self` stands in `n`.
bool has_self(Node& n) {
  HasSelf v;
  v.visit(n);
  return v.found;
}

}  // namespace

bool contains_fn(const TokenStream& toks) { return contains_ident(toks, "fn"); }
bool contains_fn(OwnTokens toks) { return contains_ident(toks, "fn"); }

bool has_self_in_token_stream(const TokenStream& toks) { return contains_ident(toks, "Self"); }
bool has_self_in_token_stream(OwnTokens toks) { return contains_ident(toks, "Self"); }

// ---- HasSelf -------------------------------------------------------------------

void HasSelf::visit(Node& n) {
  if (found) return;
  if (n.kind == NodeKind::Receiver) {
    found = true;
    return;
  }
  if (is_item_kind(kind_through(n))) return;  // a forwarded one with its attributes too
  if (n.kind == NodeKind::MacroCall) {
    const OwnTokens toks = MacroCall(&n).body();
    if (!contains_fn(toks) && has_self_in_token_stream(toks)) found = true;
    return;
  }
  if (const Path path = path_of_path_node(n); path && path_starts_with_self(path)) {
    found = true;
    return;
  }
  walk(n);
}

bool has_self_in_sig(Node& sig) { return has_self(sig); }

bool has_self_in_block(Node& block) { return has_self(block); }

// ---- HasMutPat -----------------------------------------------------------------

void HasMutPat::visit(Node& n) {
  if (const PatIdent binding = view_of<PatIdent>(&n)) {
    if (const Tok* m = binding.mut_token()) {
      // Bindings under the `@` of a `mut` binding do not count.
      mut_token = m;
      return;
    }
  }
  walk(n);
}

const Tok* mut_pat(Node& pat) {
  HasMutPat v;
  v.visit(pat);
  return v.mut_token;
}

// ---- ReplaceSelf ---------------------------------------------------------------

const Tok* prepend_underscore_to_self(Arena& arena, const Tok& ident) {
  if (!ident.is_ident("self")) return nullptr;
  return arena.token(Tok::ident("__self", ident.span));
}

bool ReplaceSelf::rename_self(TokenSlot slot) {
  const Tok* renamed = prepend_underscore_to_self(arena_, slot.tok());
  if (renamed) slot.set(renamed);
  return renamed != nullptr;
}

void ReplaceSelf::visit_path(Node& path) {
  // The segments as one path, a forwarded start's included: `⟦self⟧` is a
  // one-segment path, `⟦self⟧::x` is not.
  const List<PathSegment> segs = Path(&path).segments();
  if (segs.size() == 1) {
    if (const Tok* name = segs[0].ident()) {
      if (const Tok* renamed = prepend_underscore_to_self(arena_, *name)) {
        segs[0].set_ident(renamed);
      }
    }
  }
  walk_path_parts(path);
}

void ReplaceSelf::walk_path_parts(Node& path) {
  for (Node& part : children(path)) {
    if (is_kind_through(part, NodeKind::Path)) {
      walk_path_parts(*ungroup(&part));  // a forwarded start: part of this path
    } else {
      visit(part);
    }
  }
}

bool ReplaceSelf::visit_token_stream(Node& mac) {
  bool changed = false;
  for (const TokenSlot slot : MacroCall(&mac).body_slots()) changed |= rename_self(slot);
  return changed;
}

void ReplaceSelf::visit_macro(Node& mac) {
  if (contains_fn(MacroCall(&mac).body())) return;
  visit_token_stream(mac);
}

void ReplaceSelf::visit_item_macro(Node& item) {
  if (const MacroCall mac = body_item_macro(item)) visit_macro(*mac.node());
}

void ReplaceSelf::visit(Node& n) {
  if (is_item_kind(kind_through(n))) {  // a forwarded one with its attributes too
    visit_item_macro(n);
    return;
  }
  switch (n.kind) {
    case NodeKind::Path:
      visit_path(n);
      return;
    case NodeKind::MacroCall:
      visit_macro(n);
      return;
    case NodeKind::PathSegment:
      // A segment's name belongs to its path; only a one-segment path's
      // name is replaced.
      walk(n);
      return;
    default:
      break;
  }
  // Any other identifier the walk reaches (bindings, fields, methods).
  for (const TokenSlot slot : own_token_slots(n)) rename_self(slot);
  walk(n);
}

}  // namespace quorvel
