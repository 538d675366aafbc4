// The node kinds of the syntax tree and the shape of each.
//
// Notation: elements in order; `tok` is a token, `?` optional, `*` repeated,
// `Open(`/`Close)` the group markers. `Attr*` are outer attributes; `Sep<X, ,>`
// is X elements with a separator token between them and an optional trailing
// separator. Multi-character punctuation (`::`, `->`, `=>`, `..=`, `+=`, ...)
// is stored as its one-character tokens, in order.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

enum class NodeKind : uint16_t {
  Error,  // never produced by a successful parse

  // ---- Files, attributes, visibility, macros -------------------------------
  File,       // Attr(inner)* Item*
  Attr,       // `#` `!`? Open[ `unsafe`? Path AttrArgs-tokens... Close]
              //   (everything after the path up to `]` stays tokens)
  Vis,        // `pub` (Open( `crate`|`self`|`super`|`in` Path Close))? | `crate`
  MacroCall,  // Path `!` Ident? Open... raw tokens ...Close
              //   (the Ident is the name in `macro_rules! name {}`)

  // ---- Items (each begins with Attr* Vis?) ----------------------------------
  ItemFn,           // Attr* Vis? `default`? Signature (Block | `;`)
  ItemStruct,       // Attr* Vis? `struct` Ident Generics? (WhereClause? NamedFields
                    //   | TupleFields WhereClause? `;` | WhereClause? `;`)
  ItemEnum,         // Attr* Vis? `enum` Ident Generics? WhereClause? Open{ Sep<Variant, ,> Close}
  ItemUnion,        // Attr* Vis? `union` Ident Generics? WhereClause? NamedFields
  ItemTrait,        // Attr* Vis? `const`? `unsafe`? `auto`? `trait` Ident Generics?
                    //   (`:` Bounds?)? WhereClause? Open{ Attr(inner)* item* Close}
  ItemTraitAlias,   // Attr* Vis? `trait` Ident Generics? `=` Bounds? WhereClause? `;`
  ItemImpl,         // Attr* `default`? `const`? `unsafe`? `impl` Generics? `const`?
                    //   (`!`? Type `for`)? Type WhereClause? Open{ Attr(inner)* item* Close}
  ItemMod,          // Attr* Vis? `unsafe`? `mod` Ident (`;` | Open{ Attr(inner)* Item* Close})
  ItemUse,          // Attr* Vis? `use` UseTree `;`
  ItemConst,        // Attr* Vis? `default`? `const` (Ident|`_`) Generics? (`:` Type)?
                    //   (`=` Expr)? WhereClause? `;`
  ItemStatic,       // Attr* Vis? (`safe`|`unsafe`)? `static` `mut`? Ident `:` Type (`=` Expr)? `;`
  ItemType,         // Attr* Vis? `default`? `type` Ident Generics? (`:` Bounds?)?
                    //   WhereClause? (`=` Type)? WhereClause? `;`
  ItemExternCrate,  // Attr* Vis? `extern` `crate` (Ident|`self`) (`as` (Ident|`_`))? `;`
  ItemForeignMod,   // Attr* `unsafe`? Abi Open{ Attr(inner)* Item* Close}
  ItemMacro,        // Attr* MacroCall `;`?      (macro_rules! definitions too)
  ItemMacro2,       // Attr* Vis? `macro` Ident (Open( tokens Close))? Open{ tokens Close}
  Verbatim,         // raw tokens: an item the grammar keeps unparsed
                    //   (a bodiless method inside an impl)

  // ---- Item parts -----------------------------------------------------------
  Signature,     // `const`? `async`? (`unsafe`|`safe`)? Abi? `fn` Ident Generics?
                 //   ParamList RetType? WhereClause?   (`gen` may stand beside `async`)
  Abi,           // `extern` Literal?
  ParamList,     // Open( Sep<(Receiver|Param|Variadic), ,> Close)
  Receiver,      // Attr* (`&` Lifetime? `mut`? | `mut`?) `self` (`:` Type)?
  Param,         // Attr* Pat `:` Type   |  Attr* Type (anonymous, edition 2015 traits)
  Variadic,      // Attr* (Pat `:`)? `.` `.` `.`
  RetType,       // `-` `>` Type
  NamedFields,   // Open{ Sep<Field, ,> Close}
  TupleFields,   // Open( Sep<Field, ,> Close)
  Field,         // Attr* Vis? `unsafe`? (Ident `:`)? Type (`=` Expr)?
  Variant,       // Attr* Vis? Ident (NamedFields | TupleFields)? (`=` Expr)?
  UseTree,       // `::`? (Path-segment idents `::`)* (Ident (`as` (Ident|`_`))? | `*`
                 //   | Open{ Sep<UseTree, ,> Close})   -- stored as tokens + nested UseTree

  // ---- Generics -------------------------------------------------------------
  Generics,       // `<` Sep<(LifetimeParam|TypeParam|ConstParam), ,> `>`
  LifetimeParam,  // Attr* Lifetime (`:` Bounds?)?     (bounds are lifetimes)
  TypeParam,      // Attr* Ident (`:` Bounds?)? (`=` Type)?
  ConstParam,     // Attr* `const` Ident `:` Type (`=` ConstArg-expr)?
  WhereClause,    // `where` Sep<WherePred, ,>
  WherePred,      // ForBinder? Type `:` Bounds?   |   Lifetime `:` Bounds?
  ForBinder,      // `for` Generics
  Bounds,         // Sep<(TraitBound|Lifetime|PreciseCapture), +>  (trailing `+` allowed)
  TraitBound,     // Open( TraitBound Close)  |  ForBinder? modifiers Path
                  //   modifiers: `?` | `~` `const` | `const` | `async` | `!` (any order written)
  PreciseCapture, // `use` `<` Sep<(Lifetime|Ident), ,> `>`
  Lifetime,       // `'`(joint) Ident, or a forwarded `$l`: Open(none)+ `'` Ident Close(none)+

  // ---- Paths ----------------------------------------------------------------
  Path,           // QSelf? `::`? Sep<PathSegment, ::>
                  //   a forwarded path (`$p:path`) starts it as Open(none) Path Close,
                  //   optionally followed by `::` segments
  QSelf,          // `<` Type (`as` Path)? `>`   (followed in the Path by `::` segments)
  PathSegment,    // Ident (GenericArgs | ParenArgs)?
                  //   (Ident may be `self`, `Self`, `super`, `crate`)
  GenericArgs,    // `::`? `<` Sep<(Type-node|Lifetime|Expr-node|AssocArg), ,> `>`
                  //   a Lifetime child is a lifetime argument; an expression child
                  //   is a const argument (literal, `-lit`, block)
  AssocArg,       // Ident GenericArgs? (`=` (Type|Expr) | `:` Bounds?)
                  //   return type notation: Ident ParenArgs(`..`) `:` Bounds?
  ParenArgs,      // `::`? Open( Sep<Type, ,> Close) RetType?   (Fn(A) -> B; also `(..)`)

  // ---- Types ----------------------------------------------------------------
  TypePath,        // Path
  TypeRef,         // `&` Lifetime? `mut`? Type
  TypePtr,         // `*` (`const`|`mut`) Type
  TypeSlice,       // Open[ Type Close]
  TypeArray,       // Open[ Type `;` Expr Close]
  TypeTuple,       // Open( Sep<Type, ,> Close)       (unit `()` too; one element needs `,`)
  TypeParen,       // Open( Type Close)
  TypeNever,       // `!`
  TypeInfer,       // `_`
  TypeFnPtr,       // ForBinder? `unsafe`? Abi? `fn` Open( Sep<(FnPtrArg|Variadic), ,> Close) RetType?
  FnPtrArg,        // Attr* ((Ident|`_`) `:`)? Type
  TypeImplTrait,   // `impl` Bounds
  TypeTraitObject, // `dyn`? Bounds
  TypeMacro,       // MacroCall
  TypeGroup,       // Open(none) Type Close

  // ---- Patterns -------------------------------------------------------------
  PatIdent,        // `ref`? `mut`? Ident (`@` Pat)?
  PatWild,         // `_`
  PatRest,         // `.` `.`
  PatLit,          // Expr (ExprLit, or ExprUnary `-` literal)
  PatRange,        // Expr? (`..` | `..=` | `...`) Expr?   (bounds: literal, path, -lit, const block)
  PatPath,         // Path
  PatTupleStruct,  // Path Open( Sep<Pat, ,> Close)
  PatStruct,       // Path Open{ Sep<PatField, ,> (Attr* `..`)? Close}
  PatField,        // Attr* ((Ident|Literal) `:` Pat | `box`? PatIdent)
  PatTuple,        // Open( Sep<Pat, ,> Close)
  PatParen,        // Open( Pat Close)
  PatSlice,        // Open[ Sep<Pat, ,> Close]
  PatRef,          // `&` `mut`? Pat
  PatOr,           // `|`? Pat (`|` Pat)+
  PatBox,          // `box` Pat
  PatMacro,        // MacroCall
  PatConst,        // ExprConstBlock (inline `const { .. }` pattern)
  PatGroup,        // Open(none) Pat Close
  PatAttr,         // Attr+ Pat   (attributes on a pattern in a list)

  // ---- Expressions (each may begin with Attr*) ------------------------------
  ExprLit,         // Literal | `true` | `false`
  ExprPath,        // Path
  ExprParen,       // Open( Expr Close)
  ExprTuple,       // Open( Sep<Expr, ,> Close)       (unit `()` too)
  ExprArray,       // Open[ Sep<Expr, ,> Close]
  ExprRepeat,      // Open[ Expr `;` Expr Close]
  ExprStruct,      // Path Open{ Sep<FieldValue, ,> (`.` `.` Expr?)? Close}
  FieldValue,      // Attr* ((Ident|Literal) `:`)? Expr     (shorthand: Expr is ExprPath)
  ExprCall,        // Expr Open( Sep<Expr, ,> Close)
  ExprMethodCall,  // Expr `.` Ident GenericArgs? Open( Sep<Expr, ,> Close)
  ExprField,       // Expr `.` (Ident | Literal)       (a float literal `0.1` is two fields)
  ExprIndex,       // Expr Open[ Expr Close]
  ExprTry,         // Expr `?`
  ExprAwait,       // Expr `.` `await`
  ExprUnary,       // (`-` | `!` | `*`) Expr
  ExprRef,         // `&` `mut`? Expr   |   `&` `raw` (`const`|`mut`) Expr
  ExprBinary,      // Expr op-tokens Expr   (arithmetic, comparison, logic, compound assign)
  ExprAssign,      // Expr `=` Expr
  ExprCast,        // Expr `as` Type
  ExprRange,       // Expr? (`..` | `..=`) Expr?
  ExprClosure,     // Attr* ForBinder? `const`? `static`? `async`? `move`?
                   //   (`|` Sep<ClosureParam, ,> `|` | `|` `|`) RetType? Expr
  ClosureParam,    // Attr* Pat (`:` Type)?
  ExprBlock,       // Attr* Label? Block
  ExprUnsafe,      // Attr* `unsafe` Block
  ExprAsync,       // Attr* `async` `gen`? `move`? Block   (also `gen` `move`? Block)
  ExprConstBlock,  // Attr* `const` Block
  ExprTryBlock,    // Attr* `try` Block
  ExprIf,          // Attr* `if` Expr Block (`else` (ExprIf | ExprBlock))?
  ExprLet,         // `let` Pat `=` Expr          (inside if/while conditions)
  ExprWhile,       // Attr* Label? `while` Expr Block
  ExprLoop,        // Attr* Label? `loop` Block
  ExprFor,         // Attr* Label? `for` Pat `in` Expr Block
  ExprMatch,       // Attr* `match` Expr Open{ Attr(inner)* Arm* Close}
  Arm,             // Attr* Pat (`if` Expr)? `=` `>` Expr `,`?
  ExprReturn,      // `return` Expr?
  ExprBreak,       // `break` Lifetime? Expr?
  ExprContinue,    // `continue` Lifetime?
  ExprYield,       // `yield` Expr?
  ExprBecome,      // `become` Expr
  ExprMacro,       // Attr* MacroCall
  ExprInfer,       // `_`
  ExprGroup,       // Open(none) Expr Close
  Label,           // Lifetime `:`
  ExprBox,         // Attr* `box` Expr   (the old box syntax)

  // ---- Statements and blocks ------------------------------------------------
  Block,       // Open{ Attr(inner)* Stmt* Close}   (a forwarded `$b` has
               //   Open(none)/Close(none) markers around the braces)
  StmtLet,     // Attr* `let` Pat (`:` Type)? (`=` Expr (`else` Block)?)? `;`
  StmtExpr,    // Expr `;`?
  StmtItem,    // Item-node
  StmtMacro,   // Attr* MacroCall `;`?
  StmtEmpty,   // `;`
  // A parsed statement list on its own (generated fragments): Stmt*
  StmtList,
  // Syntax the expansion wrote out and stores without parsing it back: its
  // tokens in order, with a spliced-in node (the method body) where one
  // belongs. It prints as it stands.
  Generated,

  Count_  // number of kinds; keep last
};

// The kind's name as it appears in the tree dump ("ExprBinary").
std::string_view kind_name(NodeKind kind);

bool is_item_kind(NodeKind kind);
bool is_type_kind(NodeKind kind);
bool is_pat_kind(NodeKind kind);
bool is_expr_kind(NodeKind kind);

}  // namespace quorvel
