/*
 * Turns a syntax node kind into its printable name and tells whether a kind counts as an item, a
 * type, a pattern or an expression. The name comes from a table indexed by the enumerator's
 * numeric value, while the four category tests are explicit switches that don't consult that
 * table. Adding a kind therefore takes two separate steps here: a name at the matching position,
 * and a case label if it belongs to a category. Nothing is mutable, so the functions can be called
 * in any order and from several threads.
 */
#include "syntax/kinds.h"

#include <array>

namespace quorvel {

namespace {

// Entry order has to follow the enumerator order, since the position is the only link between the
// two: value 0 reads "Error", value 1 reads "File". The size is taken from `Count_`, so a surplus
// name fails to compile, but a shortage compiles and leaves empty names at the tail. A swapped
// pair also compiles and mislabels both kinds.
constexpr std::array<std::string_view, static_cast<size_t>(NodeKind::Count_)> kNames = {
    "Error",
    "File",
    "Attr",
    "Vis",
    "MacroCall",
    "ItemFn",
    "ItemStruct",
    "ItemEnum",
    "ItemUnion",
    "ItemTrait",
    "ItemTraitAlias",
    "ItemImpl",
    "ItemMod",
    "ItemUse",
    "ItemConst",
    "ItemStatic",
    "ItemType",
    "ItemExternCrate",
    "ItemForeignMod",
    "ItemMacro",
    "ItemMacro2",
    "Verbatim",
    "Signature",
    "Abi",
    "ParamList",
    "Receiver",
    "Param",
    "Variadic",
    "RetType",
    "NamedFields",
    "TupleFields",
    "Field",
    "Variant",
    "UseTree",
    "Generics",
    "LifetimeParam",
    "TypeParam",
    "ConstParam",
    "WhereClause",
    "WherePred",
    "ForBinder",
    "Bounds",
    "TraitBound",
    "PreciseCapture",
    "Lifetime",
    "Path",
    "QSelf",
    "PathSegment",
    "GenericArgs",
    "AssocArg",
    "ParenArgs",
    "TypePath",
    "TypeRef",
    "TypePtr",
    "TypeSlice",
    "TypeArray",
    "TypeTuple",
    "TypeParen",
    "TypeNever",
    "TypeInfer",
    "TypeFnPtr",
    "FnPtrArg",
    "TypeImplTrait",
    "TypeTraitObject",
    "TypeMacro",
    "TypeGroup",
    "PatIdent",
    "PatWild",
    "PatRest",
    "PatLit",
    "PatRange",
    "PatPath",
    "PatTupleStruct",
    "PatStruct",
    "PatField",
    "PatTuple",
    "PatParen",
    "PatSlice",
    "PatRef",
    "PatOr",
    "PatBox",
    "PatMacro",
    "PatConst",
    "PatGroup",
    "PatAttr",
    "ExprLit",
    "ExprPath",
    "ExprParen",
    "ExprTuple",
    "ExprArray",
    "ExprRepeat",
    "ExprStruct",
    "FieldValue",
    "ExprCall",
    "ExprMethodCall",
    "ExprField",
    "ExprIndex",
    "ExprTry",
    "ExprAwait",
    "ExprUnary",
    "ExprRef",
    "ExprBinary",
    "ExprAssign",
    "ExprCast",
    "ExprRange",
    "ExprClosure",
    "ClosureParam",
    "ExprBlock",
    "ExprUnsafe",
    "ExprAsync",
    "ExprConstBlock",
    "ExprTryBlock",
    "ExprIf",
    "ExprLet",
    "ExprWhile",
    "ExprLoop",
    "ExprFor",
    "ExprMatch",
    "Arm",
    "ExprReturn",
    "ExprBreak",
    "ExprContinue",
    "ExprYield",
    "ExprBecome",
    "ExprMacro",
    "ExprInfer",
    "ExprGroup",
    "Label",
    "ExprBox",
    "Block",
    "StmtLet",
    "StmtExpr",
    "StmtItem",
    "StmtMacro",
    "StmtEmpty",
    "StmtList",
    "Generated",
};

}  // namespace

// The returned view points into a string literal, so it stays valid for the whole run and needs no
// copy.
std::string_view kind_name(NodeKind kind) {
  size_t i = static_cast<size_t>(kind);
  // `Count_` equals the table size, so it and any larger value cast into the enum yield "?"
  // instead of reading past the end.
  return i < kNames.size() ? kNames[i] : "?";
}

// A kind missing from the labels falls to `default` and is reported as no item, without a compiler
// hint about the omission.
bool is_item_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::ItemFn:
    case NodeKind::ItemStruct:
    case NodeKind::ItemEnum:
    case NodeKind::ItemUnion:
    case NodeKind::ItemTrait:
    case NodeKind::ItemTraitAlias:
    case NodeKind::ItemImpl:
    case NodeKind::ItemMod:
    case NodeKind::ItemUse:
    case NodeKind::ItemConst:
    case NodeKind::ItemStatic:
    case NodeKind::ItemType:
    case NodeKind::ItemExternCrate:
    case NodeKind::ItemForeignMod:
    case NodeKind::ItemMacro:
    case NodeKind::ItemMacro2:
    // Counts as an item although its name lacks the `Item` prefix, so a test on the name's prefix
    // would not be equivalent.
    case NodeKind::Verbatim:
      return true;
    default:
      return false;
  }
}

// Helper nodes such as `FnPtrArg` and `RetType` are not listed, so they answer false even though
// they occur around types.
bool is_type_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::TypeParam:
    case NodeKind::TypePath:
    case NodeKind::TypeRef:
    case NodeKind::TypePtr:
    case NodeKind::TypeSlice:
    case NodeKind::TypeArray:
    case NodeKind::TypeTuple:
    case NodeKind::TypeParen:
    case NodeKind::TypeNever:
    case NodeKind::TypeInfer:
    case NodeKind::TypeFnPtr:
    case NodeKind::TypeImplTrait:
    case NodeKind::TypeTraitObject:
    case NodeKind::TypeMacro:
    case NodeKind::TypeGroup:
      return true;
    default:
      return false;
  }
}

// `PatField` is left out: it gets false here, while `PatStruct` gets true.
bool is_pat_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::PatIdent:
    case NodeKind::PatWild:
    case NodeKind::PatRest:
    case NodeKind::PatLit:
    case NodeKind::PatRange:
    case NodeKind::PatPath:
    case NodeKind::PatTupleStruct:
    case NodeKind::PatStruct:
    case NodeKind::PatTuple:
    case NodeKind::PatParen:
    case NodeKind::PatSlice:
    case NodeKind::PatRef:
    case NodeKind::PatOr:
    case NodeKind::PatBox:
    case NodeKind::PatMacro:
    case NodeKind::PatConst:
    case NodeKind::PatGroup:
    case NodeKind::PatAttr:
      return true;
    default:
      return false;
  }
}

// The labels can't be replaced by a range check in name-table order: `FieldValue`, `ClosureParam`
// and `Arm` sit among the expression names yet give false here.
bool is_expr_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::ExprLit:
    case NodeKind::ExprPath:
    case NodeKind::ExprParen:
    case NodeKind::ExprTuple:
    case NodeKind::ExprArray:
    case NodeKind::ExprRepeat:
    case NodeKind::ExprStruct:
    case NodeKind::ExprCall:
    case NodeKind::ExprMethodCall:
    case NodeKind::ExprField:
    case NodeKind::ExprIndex:
    case NodeKind::ExprTry:
    case NodeKind::ExprAwait:
    case NodeKind::ExprUnary:
    case NodeKind::ExprRef:
    case NodeKind::ExprBinary:
    case NodeKind::ExprAssign:
    case NodeKind::ExprCast:
    case NodeKind::ExprRange:
    case NodeKind::ExprClosure:
    case NodeKind::ExprBlock:
    case NodeKind::ExprUnsafe:
    case NodeKind::ExprAsync:
    case NodeKind::ExprConstBlock:
    case NodeKind::ExprTryBlock:
    case NodeKind::ExprIf:
    case NodeKind::ExprLet:
    case NodeKind::ExprWhile:
    case NodeKind::ExprLoop:
    case NodeKind::ExprFor:
    case NodeKind::ExprMatch:
    case NodeKind::ExprReturn:
    case NodeKind::ExprBreak:
    case NodeKind::ExprContinue:
    case NodeKind::ExprYield:
    case NodeKind::ExprBecome:
    case NodeKind::ExprMacro:
    case NodeKind::ExprInfer:
    case NodeKind::ExprGroup:
    // Listed after `Label` in the name table, apart from the other expression names, so it needs
    // its own label here.
    case NodeKind::ExprBox:
      return true;
    default:
      return false;
  }
}

}  // namespace quorvel
