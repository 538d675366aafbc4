// Files and items: the item dispatch, item bodies, item macros, items
// forwarded in invisible groups, and bodiless methods of impls kept as
// Verbatim.
#include "syntax/parse_item_internal.h"
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace {

using items::Head;

bool ends_with_semi(const Node& n) {
  return !n.empty() && n.elems().back().is_tok() && n.elems().back().tok().is_punct(';');
}

// An invisible group at the cursor that is a forwarded visibility: the item
// keyword follows the group. Otherwise the group holds the whole item
// (`$i:item`).
bool peek_vis_group(const Parser& p) {
  return items::classify_head(p, 1) != Head::None || items::peek_default_qualifier(p, 1);
}

// `$i:item`: `item`, which holds the outer attributes written in front of
// the group, becomes the Forwarded node around the item inside.
Node* parse_grouped_item(Parser& p, Node* item, ItemContext ctx) {
  item->kind = NodeKind::Forwarded;
  uint32_t saved = 0;
  if (!p.enter(item, Delim::None, saved)) return nullptr;
  Node* inner = p.parse_item(ctx);
  if (!inner) return nullptr;
  p.push(item, inner);
  if (!p.leave(item, saved)) return nullptr;
  return item;
}

// A method without a body in an impl (`fn f(&self);`): parsed to check it,
// then kept as its raw token trees from the first attribute to the `;`.
Node* keep_verbatim(Parser& p, Parser::Mark start) {
  uint32_t end = p.mark().pos;
  p.reset(start);
  Node* v = p.make(NodeKind::Verbatim);
  while (p.mark().pos < end) p.bump_tree(v);
  return v;
}

// The item's own grammar, from its first keyword on.
Node* finish_by_head(Parser& p, Node* item, Head head, ItemContext ctx) {
  switch (head) {
    case Head::Fn:
      return items::finish_fn(p, item, ctx == ItemContext::Trait);
    case Head::Struct:
      return items::finish_struct(p, item);
    case Head::Enum:
      return items::finish_enum(p, item);
    case Head::Union:
      return items::finish_union(p, item);
    case Head::Trait:
      return items::finish_trait(p, item);
    case Head::Impl:
      return items::finish_impl(p, item);
    case Head::Mod:
      return items::finish_mod(p, item);
    case Head::Use:
      return items::finish_use(p, item);
    case Head::Const:
      return items::finish_const(p, item);
    case Head::Static:
      return items::finish_static(p, item);
    case Head::Type:
      return items::finish_type(p, item);
    case Head::ExternCrate:
      return items::finish_extern_crate(p, item);
    case Head::ForeignMod:
      return items::finish_foreign_mod(p, item);
    case Head::Macro2:
      return items::finish_macro2(p, item);
    case Head::MacroRules:
      return items::finish_item_macro(p, item);
    case Head::None:
      break;
  }
  return p.fail_expected("item");
}

}  // namespace

// `#![inner]* item*` to the end of the input.
Node* Parser::parse_file() {
  DepthGuard g(*this);
  if (!g) return nullptr;
  Node* file = make(NodeKind::File);
  if (!parse_inner_attrs(file)) return nullptr;
  if (!items::parse_items_into(*this, file, ItemContext::Module)) return nullptr;
  return file;
}

// `Attr* Vis? default? <item>`, or `Attr* path! ...` (an item macro).
Node* Parser::parse_item(ItemContext ctx) {
  DepthGuard g(*this);
  if (!g) return nullptr;
  Mark start = mark();
  Node* item = make(NodeKind::Pending);
  if (!parse_outer_attrs(item)) return nullptr;
  if (peek_open(Delim::None) && !peek_vis_group(*this)) return parse_grouped_item(*this, item, ctx);

  Node* vis = parse_vis_opt();
  if (!ok()) return nullptr;
  if (vis) push(item, vis);
  bool qualified = vis != nullptr;
  if (items::peek_default_qualifier(*this, 0)) {
    bump(item);
    qualified = true;
  }
  Head head = items::classify_head(*this, 0);
  Node* done = nullptr;
  if (head != Head::None) {
    done = finish_by_head(*this, item, head, ctx);
  } else if (!qualified && types::peek_path_start(*this)) {
    done = items::finish_item_macro(*this, item);
  } else {
    return fail_expected("item");
  }
  if (!done) return nullptr;
  if (ctx == ItemContext::Impl && done->kind == NodeKind::ItemFn && ends_with_semi(*done)) {
    return keep_verbatim(*this, start);
  }
  return done;
}

// ---- Shared pieces -------------------------------------------------------------------

bool items::parse_items_into(Parser& p, Node* into, ItemContext ctx) {
  while (!p.at_end()) {
    Node* item = p.parse_item(ctx);
    if (!item) return false;
    p.push(into, item);
  }
  return true;
}

// `{ #![inner]* item* }`
bool items::parse_item_body(Parser& p, Node* into, ItemContext ctx) {
  uint32_t saved = 0;
  if (!p.enter(into, Delim::Brace, saved)) return false;
  if (!p.parse_inner_attrs(into)) return false;
  if (!parse_items_into(p, into, ctx)) return false;
  return p.leave(into, saved);
}

// `path ! name? group ;?`   (`macro_rules! m { .. }`, `m! { .. }`, `m!(..);`)
Node* items::finish_item_macro(Parser& p, Node* item) {
  item->kind = NodeKind::ItemMacro;
  Span start = p.span_here();
  Node* path = p.parse_path(PathStyle::Mod);
  if (!path) return nullptr;
  // A path that is not a macro's: no item starts here.
  if (!p.peek_punct('!')) return p.fail(start, "expected item");
  Node* mac = p.parse_macro_call(path);
  if (!mac) return nullptr;
  p.push(item, mac);
  if (p.peek_punct(';')) p.bump(item);
  return item;
}

}  // namespace quorvel
