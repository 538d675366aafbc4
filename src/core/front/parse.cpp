#include "front/parse.h"

#include "syntax/list.h"
#include "syntax/views_item.h"

namespace quorvel {

namespace {

// Checks the head of a trait definition before the real parse, so that an
// item beginning with `pub` that is not a trait fails with the trait
// parser's own complaint at the token where the trait keyword should stand.
bool check_trait_head(Parser& p) {
  Parser::Mark start = p.mark();
  p.parse_vis_opt();
  if (!p.ok()) return false;
  if (p.peek_keyword("unsafe")) p.skip();
  if (p.peek_keyword("auto")) p.skip();
  if (!p.peek_keyword("trait")) {
    p.fail_expected("`trait`");
    return false;
  }
  p.reset(start);
  return true;
}

Node* parse_trait(Parser& p) {
  if (!check_trait_head(p)) return nullptr;
  Node* n = p.parse_item(ItemContext::Module);
  if (!n) return nullptr;
  if (n->kind != NodeKind::ItemTrait) {
    // `trait A = B;`, an alias: the `=` stands where the body should.
    const ItemTraitAlias alias = view_of<ItemTraitAlias>(n);
    const Tok* eq = alias ? alias.eq_token() : nullptr;
    return p.fail(eq ? eq->span : span::call_site(), "expected `{`");
  }
  return n;
}

// The trait or impl after its outer attributes (`outer`).
bool parse_item_kind(Parser& p, const Node& outer, Item& out) {
  // Decided on tokens as if invisible groups were not there: a forwarded
  // visibility (`$vis trait`, `pub` or nothing) is what it holds.
  Lookahead look = Lookahead::through_groups(p, 0);
  if (look.keyword("unsafe")) {
    // Decide on the token after `unsafe`; the item parser still sees it.
    look = Lookahead::through_groups(p, 1);
  }
  if (look.keyword("pub") || look.keyword("trait")) {
    // The item's outer attributes become `outer`, in order. The inner
    // attributes at the start of its body (`trait T { #![allow(x)] .. }`)
    // are the user's too: they stay where they were written.
    Node* n = parse_trait(p);
    if (!n) return false;
    ItemTrait(n).replace_outer_attrs(p.arena(), outer);
    out = Item{Item::Kind::Trait, n};
    return true;
  }
  if (look.keyword("impl")) {
    Node* n = p.parse_item(ItemContext::Module);
    if (!n) return false;
    const ItemImpl impl = view_of<ItemImpl>(n);
    if (!impl || !impl.has_trait()) {
      p.fail(span::call_site(), "expected a trait impl");
      return false;
    }
    impl.replace_outer_attrs(p.arena(), outer);
    out = Item{Item::Kind::Impl, n};
    return true;
  }
  ParseError e = look.error();
  p.fail(e.span, e.message.view());
  return false;
}

// The rest of the input is one invisible group: the whole item forwarded
// by another macro (`#[quorvel] ⟦ #[doc] trait T { .. } ⟧`).
bool peek_forwarded_item(const Parser& p) { return p.peek_open(Delim::None) && !p.peek(1); }

}  // namespace

bool parse_annotated_item(Parser& p, Item& out) {
  Node* outer = p.make(NodeKind::Pending);
  if (!p.parse_outer_attrs(outer)) return false;
  // A forwarded item is read inside its groups, its own outer attributes
  // after those in front of it. Its markers are not kept: the rewritten
  // item, generated code and all, would be inside them.
  Node markers(NodeKind::Pending);
  List<uint32_t> groups;
  while (peek_forwarded_item(p)) {
    uint32_t saved = 0;
    p.enter(&markers, Delim::None, saved);
    groups.push_back(saved);
    if (!p.parse_outer_attrs(outer)) return false;
  }
  if (!parse_item_kind(p, *outer, out)) return false;
  for (size_t i = groups.size(); i-- > 0;) {
    if (!p.leave(&markers, groups[i])) return false;
  }
  return true;
}

}  // namespace quorvel
