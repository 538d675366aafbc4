#include "syntax/views_item.h"

namespace quorvel {

void push_outer_attr(Node& item, Node* attr) { insert_elem(item, attrs_end(item), Elem::of(attr)); }

void replace_outer_attrs(Node& item, const Node& holder) {
  ElemList kept(item.elems.pool());
  kept.reserve(item.elems.size() + holder.elems.size());
  for (const Elem& e : holder.elems) kept.push_back(e);
  for (const Elem& e : item.elems) {
    if (e.is_node() && e.node->kind == NodeKind::Attr && !is_inner_attr(*e.node)) continue;
    kept.push_back(e);
  }
  item.elems = std::move(kept);
}

const Tok* ItemType::name() const {
  const size_t kw = find_keyword(*n_, "type");
  if (kw == kNone || kw + 1 >= n_->elems.size() || !n_->elems[kw + 1].is_tok()) return nullptr;
  return &n_->elems[kw + 1].tok;
}

Type ItemType::value() const {
  const size_t eq = find_punct(*n_, '=');
  if (eq == kNone || eq + 1 >= n_->elems.size() || !n_->elems[eq + 1].is_node()) return Type();
  return Type(n_->elems[eq + 1].node);
}

}  // namespace quorvel
