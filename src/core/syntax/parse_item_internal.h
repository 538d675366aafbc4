// Pieces shared by the grammar of files, items, attributes and signatures
// (parse_attr.cpp, parse_item*.cpp). Not part of the parser's interface:
// free functions over the parser's public cursor.
#pragma once

#include "syntax/parser.h"

namespace quorvel {
namespace items {

// ---- Look-ahead ------------------------------------------------------------------

// What the tokens after the attributes, visibility and `default` announce.
enum class Head {
  None,
  Fn,
  Struct,
  Enum,
  Union,
  Trait,  // a trait or a trait alias
  Impl,
  Mod,
  Use,
  Const,
  Static,
  Type,
  ExternCrate,
  ForeignMod,
  Macro2,
  MacroRules,  // `macro_rules! name`
};

// Classifies the item that starts at tree `n` (after the visibility).
Head classify_head(const Parser& p, int n);

// The number of token trees a visibility takes at the cursor (0 when there
// is none). An invisible group counts as one tree.
int vis_width(const Parser& p);

// `default` at tree `n` used as the item qualifier (`default fn`,
// `default impl`), not as a name.
bool peek_default_qualifier(const Parser& p, int n);

// An identifier usable as an item name: a non-reserved word or a raw
// identifier.
bool is_name(const Tok& t);

// Consumes an item, field or variant name into `into`, or fails with
// "expected identifier". Besides `is_name`, the words that edition 2015 code
// still uses as names (`async`, `await`, `dyn`, `try`) qualify.
bool expect_item_name(Parser& p, Node* into);

// ---- Grammar ---------------------------------------------------------------------

// Items of a braced body up to the end of the current group.
bool parse_items_into(Parser& p, Node* into, ItemContext ctx);

// A braced item body: `{ #![inner] items }`.
bool parse_item_body(Parser& p, Node* into, ItemContext ctx);

// Signature, with or without anonymous parameters.
Node* parse_signature_with(Parser& p, bool anonymous_params);

// Each function below continues an item node that already holds the
// attributes, the visibility and a `default` qualifier, at the item's first
// own keyword, and returns that node with its kind set.
// A function; `anonymous_params` allows parameters written as a type only
// (`fn f(u8);`, trait methods of edition 2015).
Node* finish_fn(Parser& p, Node* item, bool anonymous_params);
Node* finish_struct(Parser& p, Node* item);
Node* finish_enum(Parser& p, Node* item);
Node* finish_union(Parser& p, Node* item);
Node* finish_trait(Parser& p, Node* item);
Node* finish_impl(Parser& p, Node* item);
Node* finish_mod(Parser& p, Node* item);
Node* finish_use(Parser& p, Node* item);
Node* finish_const(Parser& p, Node* item);
Node* finish_static(Parser& p, Node* item);
Node* finish_type(Parser& p, Node* item);
Node* finish_extern_crate(Parser& p, Node* item);
Node* finish_foreign_mod(Parser& p, Node* item);
Node* finish_macro2(Parser& p, Node* item);
Node* finish_item_macro(Parser& p, Node* item);

}  // namespace items
}  // namespace quorvel
