/*
 * Edits the outer attributes at the front of an item and finds a type alias's name and value by
 * their position after `type` and `=`.
 */
#include "syntax/views_item.h"

namespace quorvel {

void push_outer_attr(Arena& arena, Node& item, Node* attr) {
  insert_elem(arena, item, attrs_end(item), Elem::of(attr));
}

void replace_outer_attrs(Arena& arena, Node& item, const Node& holder) {
  // Walks backwards so that an erase shifts just the elements already checked.
  for (size_t i = item.size(); i-- > 0;) {
    const Elem& e = item.elems()[i];
    if (e.is_node() && e.node()->kind == NodeKind::Attr && !is_inner_attr(*e.node())) item.erase(i);
  }
  arena.insert(item, 0, holder.elems().begin(), holder.elems().end());
}

const Tok* ItemType::name() const {
  const size_t kw = find_keyword(*n_, "type");
  if (kw == kNone || kw + 1 >= n_->size() || !n_->elems()[kw + 1].is_tok()) return nullptr;
  return &n_->elems()[kw + 1].tok();
}

Type ItemType::value() const {
  const size_t eq = find_punct(*n_, '=');
  // `type A;` has no `=` and gives a null view.
  if (eq == kNone || eq + 1 >= n_->size() || !n_->elems()[eq + 1].is_node()) return Type();
  return Type(n_->elems()[eq + 1].node());
}

}  // namespace quorvel
