#include "receiver.h"

#include "syntax/access.h"

namespace quorvel {

namespace {

bool contains_ident(const TokenStream& toks, std::string_view word) {
  // The stream is flat, so a plain scan sees every depth of nesting.
  for (const Tok& t : toks) {
    if (t.is_ident(word)) return true;
  }
  return false;
}

// Whether the first segment of a Path (a forwarded start's included) is
// the identifier `Self`.
bool path_starts_with_self(const Node& path) {
  std::vector<Node*> segs = path_segments(path);
  if (segs.empty()) return false;
  const Tok* id = segment_ident(*segs[0]);
  return id && id->is_ident("Self");
}

bool is_self_path_kind(NodeKind k) {
  return k == NodeKind::ExprPath || k == NodeKind::TypePath || k == NodeKind::PatPath;
}

// The MacroCall inside an item macro, when its path is `macro_rules` or ends
// in `select`: those are the item-position macros whose tokens are the
// body's own code.
Node* body_item_macro(const Node& item) {
  if (item.kind != NodeKind::ItemMacro) return nullptr;
  Node* mac = child(item, NodeKind::MacroCall);
  if (!mac) return nullptr;
  Node* path = child(*mac, NodeKind::Path);
  if (!path) return nullptr;
  if (path_is_ident(*path, "macro_rules")) return mac;
  std::vector<Node*> segs = path_segments(*path);
  if (segs.empty()) return nullptr;
  const Tok* last = segment_ident(*segs.back());
  return last && last->is_ident("select") ? mac : nullptr;
}

}  // namespace

bool contains_fn(const TokenStream& toks) { return contains_ident(toks, "fn"); }

bool has_self_in_token_stream(const TokenStream& toks) { return contains_ident(toks, "Self"); }

TokenStream macro_tokens(const Node& mac) {
  TokenStream out;
  size_t begin = 0;
  size_t end = 0;
  if (!macro_body_range(mac, begin, end)) return out;
  for (size_t i = begin; i < end; ++i) {
    if (mac.elems[i].is_tok()) out.push_back(mac.elems[i].tok);
  }
  return out;
}

// ---- HasSelf -------------------------------------------------------------------

void HasSelf::visit(Node& n) {
  if (found) return;
  if (n.kind == NodeKind::Receiver) {
    found = true;
    return;
  }
  if (is_item_kind(n.kind)) return;
  if (n.kind == NodeKind::MacroCall) {
    TokenStream toks = macro_tokens(n);
    if (!contains_fn(toks) && has_self_in_token_stream(toks)) found = true;
    return;
  }
  if (is_self_path_kind(n.kind)) {
    Node* path = child(n, NodeKind::Path);
    if (path && path_starts_with_self(*path)) {
      found = true;
      return;
    }
  }
  walk(n);
}

bool has_self_in_sig(Node& sig) {
  HasSelf v;
  v.visit(sig);
  return v.found;
}

bool has_self_in_block(Node& block) {
  HasSelf v;
  v.visit(block);
  return v.found;
}

// ---- HasMutPat -----------------------------------------------------------------

void HasMutPat::visit(Node& n) {
  if (n.kind == NodeKind::PatIdent) {
    size_t m = find_keyword(n, "mut");
    if (m != kNone) {
      // Bindings under the `@` of a `mut` binding do not count.
      mut_token = &n.elems[m].tok;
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

bool prepend_underscore_to_self(Tok& ident) {
  if (!ident.is_ident("self")) return false;
  ident = Tok::ident("__self", ident.span);
  return true;
}

void ReplaceSelf::visit_path(Node& path) {
  // The segments as one path, a forwarded start's included: `⟦self⟧` is a
  // one-segment path, `⟦self⟧::x` is not.
  std::vector<Node*> segs = path_segments(path);
  if (segs.size() == 1 && !segs[0]->elems.empty() && segs[0]->elems[0].is_tok()) {
    prepend_underscore_to_self(segs[0]->elems[0].tok);
  }
  walk_path_parts(path);
}

void ReplaceSelf::walk_path_parts(Node& path) {
  for (Elem& e : path.elems) {
    if (!e.is_node()) continue;
    if (e.node->kind == NodeKind::Path) {
      walk_path_parts(*e.node);  // a forwarded start: part of this path
    } else {
      visit(*e.node);
    }
  }
}

bool ReplaceSelf::visit_token_stream(Node& mac) {
  size_t begin = 0;
  size_t end = 0;
  if (!macro_body_range(mac, begin, end)) return false;
  bool changed = false;
  for (size_t i = begin; i < end; ++i) {
    if (mac.elems[i].is_tok()) changed |= prepend_underscore_to_self(mac.elems[i].tok);
  }
  return changed;
}

void ReplaceSelf::visit_macro(Node& mac) {
  if (contains_fn(macro_tokens(mac))) return;
  visit_token_stream(mac);
}

void ReplaceSelf::visit_item_macro(Node& item) {
  Node* mac = body_item_macro(item);
  if (mac) visit_macro(*mac);
}

void ReplaceSelf::visit(Node& n) {
  if (is_item_kind(n.kind)) {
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
  for (Elem& e : n.elems) {
    if (e.is_tok()) prepend_underscore_to_self(e.tok);
  }
  walk(n);
}

}  // namespace quorvel
