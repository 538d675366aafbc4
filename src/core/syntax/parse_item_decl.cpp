// Traits, impls, modules, use declarations, consts, statics, type aliases,
// extern crates, extern blocks and macros 2.0.
#include "syntax/parse_item_internal.h"
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace {

using items::expect_item_name;

// Appends a part the grammar may omit. A null node has two meanings, part absent or parse failed,
// and only the parser's error state tells them apart, so the result is p.ok() rather than a null
// test. Callers can then chain it after any `_opt` parser.
bool push_opt(Parser& p, Node* into, Node* n) {
  if (n) p.push(into, n);
  return p.ok();
}

// Appends a part that must be there. Null here can only mean failure, and nothing is reported at
// this point: the parse function that returned null is relied on to have recorded the error.
bool push_required(Parser& p, Node* into, Node* n) {
  if (!n) return false;
  p.push(into, n);
  return true;
}

bool push_type(Parser& p, Node* into) { return push_required(p, into, p.parse_type()); }

// `=` that is not `==` or `=>`.
bool peek_eq(const Parser& p) { return p.peek_punct('=') && !p.peek_op("==") && !p.peek_op("=>"); }

// An item name, or `_` where the grammar allows it (`const _`, `as _`).
bool expect_name_or_underscore(Parser& p, Node* into) {
  if (p.peek_keyword("_")) {
    p.bump(into);
    return true;
  }
  return expect_item_name(p, into);
}

// After `impl`, whether `<` opens the impl's generic parameters rather than
// a qualified self type (`impl <T as Tr>::A { }`): `<>`, `<#`, `<'a`,
// `<const`, or `<Ident` followed by `>`, `,`, `:` or `=`.
bool peek_impl_generics(const Parser& p) {
  if (!p.peek_punct('<')) return false;
  // With `<` at tree 0, tree 1 is the first thing inside the brackets; `>` there is an empty
  // parameter list and `#` an attribute on the first parameter.
  if (p.peek_punct('>', 1) || p.peek_punct('#', 1)) return true;
  // A lifetime can span more than one token tree, so the tree after it is found by adding the
  // returned width; 0 means no lifetime starts here.
  if (const int lifetime = p.lifetime_trees(1)) {
    // `impl <'a + Tr>::A` is a qualified path.
    const int after = 1 + lifetime;
    return p.peek_punct('>', after) || p.peek_punct(',', after) ||
           types::peek_single_colon(p, after);
  }
  if (p.peek_keyword("const", 1)) return true;
  // Anything else that is not an identifier, as in `<&T as Tr>::A` or `<(A, B) as Tr>::C`, can
  // only open a qualified self type.
  if (!p.peek_ident(1)) return false;
  if (p.peek_punct('>', 2) || p.peek_punct(',', 2) || p.peek_punct('=', 2)) return true;
  // `<T: Tr>` passes here, while `<T as Tr>` and `<T::A as Tr>` have `as` or `::` at tree 2 and
  // are left to the type parser.
  return types::peek_single_colon(p, 2);
}

// `(:: )? (Ident ::)* (Ident (as (Ident|_))? | * | { Sep<UseTree, ,> })`
Node* parse_use_tree(Parser& p) {
  // Brace groups recurse into this function, so the guard bounds how deeply they may nest.
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* tree = p.make(NodeKind::UseTree);
  if (p.peek_op("::")) p.bump_op(tree, "::");
  // Each round takes one path segment into the same node; only braces create child trees. For
  // `a::{b, c as _}`, round one takes `a` and `::`, round two enters the group and adds one child
  // for `b` and one for `c as _`.
  for (;;) {
    if (p.peek_punct('*')) {
      p.bump(tree);
      return tree;
    }
    if (p.peek_open(Delim::Brace)) {
      uint32_t saved = 0;
      p.enter(tree, Delim::Brace, saved);
      while (!p.at_end()) {
        if (!push_required(p, tree, parse_use_tree(p))) return nullptr;
        // Leaving before the comma is demanded makes a trailing comma optional; `{}` never enters
        // the loop.
        if (p.at_end()) break;
        if (!p.expect_punct(tree, ',')) return nullptr;
      }
      if (!p.leave(tree, saved)) return nullptr;
      return tree;
    }
    if (!p.peek_ident()) return p.fail_expected("identifier, `*` or `{`");
    p.bump(tree);
    if (p.peek_op("::")) {
      p.bump_op(tree, "::");
      // Something must follow `::`, so `a::` with nothing after it fails at the identifier check
      // of the next round.
      continue;
    }
    if (p.peek_keyword("as")) {
      p.bump(tree);
      if (!expect_name_or_underscore(p, tree)) return nullptr;
    }
    return tree;
  }
}

// The optional trait part of an impl: `!? Type for`, then the self type.
bool parse_impl_types(Parser& p, Node* item) {
  bool negative = p.peek_punct('!') && !p.peek_op("!=");
  if (negative) p.bump(item);
  // Whether this type is the trait or the self type is known only once `for` has been looked for,
  // so both are read as plain types and kept in source order.
  if (!push_type(p, item)) return false;
  if (p.peek_keyword("for")) {
    p.bump(item);
    return push_type(p, item);
  }
  // `!` marks a negative trait impl such as `impl !Send for X`, which makes no sense without a
  // self type after `for`.
  if (negative) {
    p.fail_expected("`for`");
    return false;
  }
  return true;
}

}  // namespace

// `const? unsafe? auto? trait Ident Generics? (: Bounds?)? WhereClause? { items }`
// or the alias `trait Ident Generics? = Bounds? WhereClause? ;`
Node* items::finish_trait(Parser& p, Node* item) {
  item->kind = NodeKind::ItemTrait;
  // The qualifiers are accepted in this order only; `unsafe const trait` stops at the `trait`
  // check.
  if (p.peek_keyword("const")) p.bump(item);
  if (p.peek_keyword("unsafe")) p.bump(item);
  if (p.peek_keyword("auto")) p.bump(item);
  if (!p.expect_keyword(item, "trait")) return nullptr;
  if (!expect_item_name(p, item)) return nullptr;
  if (!push_opt(p, item, p.parse_generics_opt())) return nullptr;
  if (peek_eq(p)) {
    // The alias shares its opening with a trait, so the kind set at the top is provisional until
    // `=` is seen.
    item->kind = NodeKind::ItemTraitAlias;
    p.bump(item);
    if (!push_required(p, item, p.parse_bounds())) return nullptr;
    if (!push_opt(p, item, p.parse_where_clause_opt())) return nullptr;
    if (!p.expect_punct(item, ';')) return nullptr;
    return item;
  }
  if (types::peek_single_colon(p)) {
    p.bump(item);
    if (!push_required(p, item, p.parse_bounds())) return nullptr;
  }
  if (!push_opt(p, item, p.parse_where_clause_opt())) return nullptr;
  if (!parse_item_body(p, item, ItemContext::Trait)) return nullptr;
  return item;
}

// `const? unsafe? impl Generics? const? (!? Type for)? Type WhereClause? { items }`
Node* items::finish_impl(Parser& p, Node* item) {
  item->kind = NodeKind::ItemImpl;
  if (p.peek_keyword("const")) p.bump(item);
  if (p.peek_keyword("unsafe")) p.bump(item);
  if (!p.expect_keyword(item, "impl")) return nullptr;
  // When `<` belongs to a qualified self type it must stay unconsumed here, because
  // parse_impl_types reads it as part of the type.
  if (peek_impl_generics(p) && !push_opt(p, item, p.parse_generics_opt())) return nullptr;
  // This is the `const` of `impl const Tr for X`. One directly followed by a brace is not taken as
  // a qualifier.
  if (p.peek_keyword("const") && !p.peek_open(Delim::Brace, 1)) p.bump(item);
  if (!parse_impl_types(p, item)) return nullptr;
  if (!push_opt(p, item, p.parse_where_clause_opt())) return nullptr;
  if (!parse_item_body(p, item, ItemContext::Impl)) return nullptr;
  return item;
}

// `unsafe? mod Ident (; | { #![inner]* items })`
Node* items::finish_mod(Parser& p, Node* item) {
  item->kind = NodeKind::ItemMod;
  if (p.peek_keyword("unsafe")) p.bump(item);
  if (!p.expect_keyword(item, "mod")) return nullptr;
  if (!expect_item_name(p, item)) return nullptr;
  if (p.peek_punct(';')) {
    p.bump(item);
    return item;
  }
  if (!parse_item_body(p, item, ItemContext::Module)) return nullptr;
  return item;
}

// `use UseTree ;`
Node* items::finish_use(Parser& p, Node* item) {
  item->kind = NodeKind::ItemUse;
  if (!p.expect_keyword(item, "use")) return nullptr;
  if (!push_required(p, item, parse_use_tree(p))) return nullptr;
  if (!p.expect_punct(item, ';')) return nullptr;
  return item;
}

// `const (Ident|_) Generics? (: Type)? (= Expr)? WhereClause? ;`
Node* items::finish_const(Parser& p, Node* item) {
  item->kind = NodeKind::ItemConst;
  if (!p.expect_keyword(item, "const")) return nullptr;
  if (!expect_name_or_underscore(p, item)) return nullptr;
  if (!push_opt(p, item, p.parse_generics_opt())) return nullptr;
  if (types::peek_single_colon(p)) {
    p.bump(item);
    if (!push_type(p, item)) return nullptr;
  }
  // Type and value are each optional, so `const N: usize;`, as written in a trait, parses too.
  if (peek_eq(p)) {
    p.bump(item);
    if (!push_required(p, item, p.parse_expr())) return nullptr;
  }
  if (!push_opt(p, item, p.parse_where_clause_opt())) return nullptr;
  if (!p.expect_punct(item, ';')) return nullptr;
  return item;
}

// `(safe|unsafe)? static mut? Ident : Type (= Expr)? ;`
Node* items::finish_static(Parser& p, Node* item) {
  item->kind = NodeKind::ItemStatic;
  if (p.peek_keyword("safe") || p.peek_keyword("unsafe")) p.bump(item);
  if (!p.expect_keyword(item, "static")) return nullptr;
  if (p.peek_keyword("mut")) p.bump(item);
  if (!expect_item_name(p, item)) return nullptr;
  // Unlike in a const, the type is mandatory here, while the value may be missing.
  if (!types::peek_single_colon(p)) return p.fail_expected("`:`");
  p.bump(item);
  if (!push_type(p, item)) return nullptr;
  if (peek_eq(p)) {
    p.bump(item);
    if (!push_required(p, item, p.parse_expr())) return nullptr;
  }
  if (!p.expect_punct(item, ';')) return nullptr;
  return item;
}

// `type Ident Generics? (: Bounds?)? WhereClause? (= Type)? WhereClause? ;`
Node* items::finish_type(Parser& p, Node* item) {
  item->kind = NodeKind::ItemType;
  if (!p.expect_keyword(item, "type")) return nullptr;
  if (!expect_item_name(p, item)) return nullptr;
  if (!push_opt(p, item, p.parse_generics_opt())) return nullptr;
  if (types::peek_single_colon(p)) {
    p.bump(item);
    if (!push_required(p, item, p.parse_bounds())) return nullptr;
  }
  // A where clause is accepted on either side of `=`: `type A<T> where T: B = C;` or `type A<T> =
  // C where T: B;`. Each call adds nothing when no clause is present.
  if (!push_opt(p, item, p.parse_where_clause_opt())) return nullptr;
  if (peek_eq(p)) {
    p.bump(item);
    if (!push_type(p, item)) return nullptr;
  }
  if (!push_opt(p, item, p.parse_where_clause_opt())) return nullptr;
  if (!p.expect_punct(item, ';')) return nullptr;
  return item;
}

// `extern crate (Ident|self) (as (Ident|_))? ;`
Node* items::finish_extern_crate(Parser& p, Node* item) {
  item->kind = NodeKind::ItemExternCrate;
  if (!p.expect_keyword(item, "extern")) return nullptr;
  if (!p.expect_keyword(item, "crate")) return nullptr;
  // `self` is a reserved word that expect_item_name does not accept, so it is handled first.
  if (p.peek_keyword("self")) {
    p.bump(item);
  } else if (!expect_item_name(p, item)) {
    return nullptr;
  }
  if (p.peek_keyword("as")) {
    p.bump(item);
    if (!expect_name_or_underscore(p, item)) return nullptr;
  }
  if (!p.expect_punct(item, ';')) return nullptr;
  return item;
}

// `unsafe? extern Literal? { #![inner]* items }`
Node* items::finish_foreign_mod(Parser& p, Node* item) {
  item->kind = NodeKind::ItemForeignMod;
  if (p.peek_keyword("unsafe")) p.bump(item);
  // parse_abi consumes the `extern` keyword together with the optional literal, which is why no
  // expect_keyword comes before it.
  if (!push_required(p, item, types::parse_abi(p))) return nullptr;
  if (!parse_item_body(p, item, ItemContext::Foreign)) return nullptr;
  return item;
}

// `macro Ident (( tokens ))? { tokens }`
Node* items::finish_macro2(Parser& p, Node* item) {
  item->kind = NodeKind::ItemMacro2;
  if (!p.expect_keyword(item, "macro")) return nullptr;
  if (!expect_item_name(p, item)) return nullptr;
  // Parameters and body are taken as whole token trees without parsing their contents, since they
  // need not form valid items or expressions.
  if (p.peek_open(Delim::Paren)) p.bump_tree(item);
  if (!p.peek_open(Delim::Brace)) return p.fail_expected("`{`");
  p.bump_tree(item);
  return item;
}

}  // namespace quorvel
