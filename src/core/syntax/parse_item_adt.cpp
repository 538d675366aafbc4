// Structs, enums and unions: fields and variants.
#include "syntax/parse_item_internal.h"
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace {

using items::expect_item_name;

bool push_generics_opt(Parser& p, Node* into) {
  if (Node* generics = p.parse_generics_opt()) p.push(into, generics);
  return p.ok();
}

bool push_where_opt(Parser& p, Node* into) {
  if (Node* where = p.parse_where_clause_opt()) p.push(into, where);
  return p.ok();
}

// `= Expr` of a field default or a discriminant, when present.
bool push_default_opt(Parser& p, Node* into) {
  if (!p.peek_punct('=') || p.peek_op("==") || p.peek_op("=>")) return true;
  p.bump(into);
  Node* value = p.parse_expr();
  if (!value) return false;
  p.push(into, value);
  return true;
}

// The start of every field: `Attr* Vis?`
bool parse_field_head(Parser& p, Node* field) {
  if (!p.parse_outer_attrs(field)) return false;
  Node* vis = p.parse_vis_opt();
  if (!p.ok()) return false;
  if (vis) p.push(field, vis);
  return true;
}

// `Attr* Vis? unsafe? Ident : Type (= Expr)?`
Node* parse_named_field(Parser& p) {
  Node* field = p.make(NodeKind::Field);
  if (!parse_field_head(p, field)) return nullptr;
  if (p.peek_keyword("unsafe")) p.bump(field);
  if (!expect_item_name(p, field)) return nullptr;
  if (!types::peek_single_colon(p)) return p.fail_expected("`:`");
  p.bump(field);
  Node* ty = p.parse_type();
  if (!ty) return nullptr;
  p.push(field, ty);
  if (!push_default_opt(p, field)) return nullptr;
  return field;
}

// `Attr* Vis? Type (= Expr)?`
Node* parse_tuple_field(Parser& p) {
  Node* field = p.make(NodeKind::Field);
  if (!parse_field_head(p, field)) return nullptr;
  Node* ty = p.parse_type();
  if (!ty) return nullptr;
  p.push(field, ty);
  if (!push_default_opt(p, field)) return nullptr;
  return field;
}

// A delimited, comma-separated list of fields into a new node of `kind`.
Node* parse_field_list(Parser& p, NodeKind kind, Delim delim, Node* (*parse_one)(Parser&)) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* list = p.make(kind);
  uint32_t saved = 0;
  if (!p.enter(list, delim, saved)) return nullptr;
  while (!p.at_end()) {
    Node* field = parse_one(p);
    if (!field) return nullptr;
    p.push(list, field);
    if (p.at_end()) break;
    if (!p.expect_punct(list, ',')) return nullptr;
  }
  if (!p.leave(list, saved)) return nullptr;
  return list;
}

// `{ Sep<Field, ,> }`
Node* parse_named_fields(Parser& p) {
  return parse_field_list(p, NodeKind::NamedFields, Delim::Brace, parse_named_field);
}

// `( Sep<Field, ,> )`
Node* parse_tuple_fields(Parser& p) {
  return parse_field_list(p, NodeKind::TupleFields, Delim::Paren, parse_tuple_field);
}

// `Attr* Vis? Ident (NamedFields | TupleFields)? (= Expr)?`
Node* parse_variant(Parser& p) {
  Node* variant = p.make(NodeKind::Variant);
  if (!parse_field_head(p, variant)) return nullptr;
  if (!expect_item_name(p, variant)) return nullptr;
  Node* fields = nullptr;
  if (p.peek_open(Delim::Brace)) {
    fields = parse_named_fields(p);
    if (!fields) return nullptr;
  } else if (p.peek_open(Delim::Paren)) {
    fields = parse_tuple_fields(p);
    if (!fields) return nullptr;
  }
  if (fields) p.push(variant, fields);
  if (!push_default_opt(p, variant)) return nullptr;
  return variant;
}

// `keyword Ident Generics?`, the head shared by struct, enum and union.
bool parse_adt_head(Parser& p, Node* item, std::string_view keyword) {
  if (!p.expect_keyword(item, keyword)) return false;
  if (!expect_item_name(p, item)) return false;
  return push_generics_opt(p, item);
}

bool push_fields(Parser& p, Node* item, Node* fields) {
  if (!fields) return false;
  p.push(item, fields);
  return true;
}

}  // namespace

// `struct Ident Generics? (WhereClause? NamedFields | TupleFields WhereClause? ;
//  | WhereClause? ;)`, and `WhereClause TupleFields ;`
Node* items::finish_struct(Parser& p, Node* item) {
  item->kind = NodeKind::ItemStruct;
  if (!parse_adt_head(p, item, "struct")) return nullptr;
  if (p.peek_open(Delim::Paren)) {
    if (!push_fields(p, item, parse_tuple_fields(p))) return nullptr;
    if (!push_where_opt(p, item)) return nullptr;
    if (!p.expect_punct(item, ';')) return nullptr;
    return item;
  }
  if (!push_where_opt(p, item)) return nullptr;
  if (p.peek_punct(';')) {
    p.bump(item);
    return item;
  }
  if (p.peek_open(Delim::Paren)) {
    // The old placement `struct S<T> where T: A (T);`, still accepted by the
    // grammar.
    if (!push_fields(p, item, parse_tuple_fields(p))) return nullptr;
    if (!p.expect_punct(item, ';')) return nullptr;
    return item;
  }
  if (!p.peek_open(Delim::Brace)) return p.fail_expected("`{`, `(` or `;`");
  if (!push_fields(p, item, parse_named_fields(p))) return nullptr;
  return item;
}

// `enum Ident Generics? WhereClause? { Sep<Variant, ,> }`
Node* items::finish_enum(Parser& p, Node* item) {
  item->kind = NodeKind::ItemEnum;
  if (!parse_adt_head(p, item, "enum")) return nullptr;
  if (!push_where_opt(p, item)) return nullptr;
  uint32_t saved = 0;
  if (!p.enter(item, Delim::Brace, saved)) return nullptr;
  while (!p.at_end()) {
    Node* variant = parse_variant(p);
    if (!variant) return nullptr;
    p.push(item, variant);
    if (p.at_end()) break;
    if (!p.expect_punct(item, ',')) return nullptr;
  }
  if (!p.leave(item, saved)) return nullptr;
  return item;
}

// `union Ident Generics? WhereClause? NamedFields`
Node* items::finish_union(Parser& p, Node* item) {
  item->kind = NodeKind::ItemUnion;
  if (!parse_adt_head(p, item, "union")) return nullptr;
  if (!push_where_opt(p, item)) return nullptr;
  if (!push_fields(p, item, parse_named_fields(p))) return nullptr;
  return item;
}

}  // namespace quorvel
