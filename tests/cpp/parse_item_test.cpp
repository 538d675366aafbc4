// The grammar of files and items: the shape of every item kind, receivers
// and parameters, bodiless methods kept raw in impls, visibility, attributes
// and where inner attributes may stand, items forwarded in invisible groups,
// the item look-ahead used by statements, malformed input and nesting bounds.
//
// Trees are compared through the compact dump (expr_test_support.h), without
// the enclosing `(File ...)`; every successful parse is also checked to print
// back its exact tokens.
#include <gtest/gtest.h>

#include <string>

#include "expr_test_support.h"

namespace quorvel::testing {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

// The items of a file, as a compact dump without the File node around them.
std::string strip_file(std::string d) {
  const std::string head = "(File ";
  if (d.compare(0, head.size(), head) != 0 || d.back() != ')') return d;
  return d.substr(head.size(), d.size() - head.size() - 1);
}

std::string items_dump(std::string_view text) {
  return strip_file(compact_dump(text, [](Parser& p) { return p.parse_file(); }));
}

// Like items_dump, with `$[...]` written for an invisible group.
std::string grouped_items_dump(std::string_view text) {
  return strip_file(grouped_dump(text, [](Parser& p) { return p.parse_file(); }));
}

template <size_t N>
void expect_items(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(items_dump(c.text), c.expected) << c.text;
}

TEST(ParseItem, Traits) {
  const Case cases[] = {
      {"trait A: B + 'a {}",
       "(ItemTrait trait A : (Bounds (TraitBound (Path (PathSegment B))) + (Lifetime ' a)) { })"},
      {"pub unsafe auto trait A {}", "(ItemTrait (Vis pub) unsafe auto trait A { })"},
      {"const trait A {}", "(ItemTrait const trait A { })"},
      {"trait A<T> = B + C where T: D;",
       "(ItemTraitAlias trait A (Generics < (TypeParam T) >) = (Bounds (TraitBound (Path "
       "(PathSegment B))) + (TraitBound (Path (PathSegment C)))) (WhereClause where (WherePred "
       "T : (Bounds (TraitBound (Path (PathSegment D)))))) ;)"},
      // Bodiless methods, anonymous parameters (edition 2015), GATs, consts
      // with and without defaults, and macro invocations in a trait body.
      {"trait T { fn f(&self); fn g(u8, &'a T) -> u8; fn h() {} type Item<'a> where Self: 'a; "
       "type A: B = u8; const C: u8; const D: u8 = 1; m!{} m!(); }",
       "(ItemTrait trait T { (ItemFn (Signature fn f (ParamList ( (Receiver & self) ))) ;) "
       "(ItemFn (Signature fn g (ParamList ( (Param u8) , (Param (TypeRef & (Lifetime ' a) T)) "
       ")) (RetType - > u8)) ;) (ItemFn (Signature fn h (ParamList ( ))) (Block { })) (ItemType "
       "type Item (Generics < (LifetimeParam (Lifetime ' a)) >) (WhereClause where (WherePred "
       "Self : (Bounds (Lifetime ' a)))) ;) (ItemType type A : (Bounds (TraitBound (Path "
       "(PathSegment B)))) = u8 ;) (ItemConst const C : u8 ;) (ItemConst const D : u8 = 1 ;) "
       "(ItemMacro (MacroCall (Path (PathSegment m)) ! { })) (ItemMacro (MacroCall (Path "
       "(PathSegment m)) ! ( )) ;) })"},
  };
  expect_items(cases);
}

TEST(ParseItem, Impls) {
  const Case cases[] = {
      {"impl<T> Tr for X<T> {}",
       "(ItemImpl impl (Generics < (TypeParam T) >) Tr for (TypePath (Path (PathSegment X "
       "(GenericArgs < T >)))) { })"},
      {"impl X {}", "(ItemImpl impl X { })"},
      {"impl !Send for X {}", "(ItemImpl impl ! Send for X { })"},
      {"unsafe impl Sync for X {}", "(ItemImpl unsafe impl Sync for X { })"},
      {"const unsafe impl Tr for X {}", "(ItemImpl const unsafe impl Tr for X { })"},
      {"impl<T> const Tr for T {}",
       "(ItemImpl impl (Generics < (TypeParam T) >) const Tr for T { })"},
      {"default unsafe impl<T> Tr for T {}",
       "(ItemImpl default unsafe impl (Generics < (TypeParam T) >) Tr for T { })"},
      {"impl<T> dyn Tr<T> + Send {}",
       "(ItemImpl impl (Generics < (TypeParam T) >) (TypeTraitObject dyn (Bounds (TraitBound "
       "(Path (PathSegment Tr (GenericArgs < T >)))) + (TraitBound (Path (PathSegment "
       "Send))))) { })"},
      // `<` after `impl` is a qualified self type unless parameters follow.
      {"impl <T as Tr>::A {}",
       "(ItemImpl impl (TypePath (Path (QSelf < T as (Path (PathSegment Tr)) >) : : "
       "(PathSegment A))) { })"},
      {"impl <'a + Tr>::A {}",
       "(ItemImpl impl (TypePath (Path (QSelf < (TypeTraitObject (Bounds (Lifetime ' a) + "
       "(TraitBound (Path (PathSegment Tr))))) >) : : (PathSegment A))) { })"},
      {"impl<'a> X<'a> {}",
       "(ItemImpl impl (Generics < (LifetimeParam (Lifetime ' a)) >) (TypePath (Path "
       "(PathSegment X (GenericArgs < (Lifetime ' a) >)))) { })"},
      {"impl T for X { type Item<'a> = &'a u8 where Self: 'a; default const C: u8 = 1; }",
       "(ItemImpl impl T for X { (ItemType type Item (Generics < (LifetimeParam (Lifetime ' "
       "a)) >) = (TypeRef & (Lifetime ' a) u8) (WhereClause where (WherePred Self : (Bounds "
       "(Lifetime ' a)))) ;) (ItemConst default const C : u8 = 1 ;) })"},
  };
  expect_items(cases);
}

// In an impl, a method without a body keeps all its tokens raw, from its
// first attribute to the `;`; with a body it is an ordinary function.
TEST(ParseItem, BodilessImplMethodsStayVerbatim) {
  const Case cases[] = {
      {"impl X { fn f(&self); #[a] pub default async unsafe fn g(&self) -> u8 where Self: "
       "Sized; fn h() {} default fn i() {} }",
       "(ItemImpl impl X { (Verbatim fn f ( & self ) ;) (Verbatim # [ a ] pub default async "
       "unsafe fn g ( & self ) - > u8 where Self : Sized ;) (ItemFn (Signature fn h (ParamList "
       "( ))) (Block { })) (ItemFn default (Signature fn i (ParamList ( ))) (Block { })) })"},
      // Elsewhere a bodiless function is an ItemFn ending in `;`.
      {"extern { fn f(); } fn g();",
       "(ItemForeignMod (Abi extern) { (ItemFn (Signature fn f (ParamList ( ))) ;) }) (ItemFn "
       "(Signature fn g (ParamList ( ))) ;)"},
  };
  expect_items(cases);
}

TEST(ParseItem, FunctionSignatures) {
  const Case cases[] = {
      {"fn f(self, mut self, &self, &mut self, &'a self, &'a mut self, self: Box<Self>, mut "
       "self: Pin<&mut Self>) {}",
       "(ItemFn (Signature fn f (ParamList ( (Receiver self) , (Receiver mut self) , (Receiver "
       "& self) , (Receiver & mut self) , (Receiver & (Lifetime ' a) self) , (Receiver & "
       "(Lifetime ' a) mut self) , (Receiver self : (TypePath (Path (PathSegment Box "
       "(GenericArgs < Self >))))) , (Receiver mut self : (TypePath (Path (PathSegment Pin "
       "(GenericArgs < (TypeRef & mut Self) >))))) ))) (Block { }))"},
      {"fn f(#[cfg(x)] a: u8, (x, y): (u8, u8), S { f, .. }: S, mut z: u8, _: u8, &w: &u8, "
       "#[a] self) {}",
       "(ItemFn (Signature fn f (ParamList ( (Param (Attr # [ (Path (PathSegment cfg)) ( x ) "
       "]) (PatIdent a) : u8) , (Param (PatTuple ( (PatIdent x) , (PatIdent y) )) : (TypeTuple "
       "( u8 , u8 ))) , (Param (PatStruct (Path (PathSegment S)) { (PatField (PatIdent f)) , . "
       ". }) : S) , (Param (PatIdent mut z) : u8) , (Param (PatWild _) : u8) , (Param (PatRef "
       "& (PatIdent w)) : (TypeRef & u8)) , (Receiver (Attr # [ (Path (PathSegment a)) ]) "
       "self) ))) (Block { }))"},
      // `self::X` is a path pattern, not a receiver.
      {"fn f(self::X: u8) {}",
       "(ItemFn (Signature fn f (ParamList ( (Param (PatPath (Path (PathSegment self) : : "
       "(PathSegment X))) : u8) ))) (Block { }))"},
      {"const async unsafe extern \"C\" fn f<T>() -> T where T: A {}",
       "(ItemFn (Signature const async unsafe (Abi extern \"C\") fn f (Generics < (TypeParam "
       "T) >) (ParamList ( )) (RetType - > T) (WhereClause where (WherePred T : (Bounds "
       "(TraitBound (Path (PathSegment A))))))) (Block { }))"},
      {"unsafe extern fn g() {} safe fn h() {}",
       "(ItemFn (Signature unsafe (Abi extern) fn g (ParamList ( ))) (Block { })) (ItemFn "
       "(Signature safe fn h (ParamList ( ))) (Block { }))"},
      {"unsafe extern \"C\" fn f(x: u8, mut args: ...) {}",
       "(ItemFn (Signature unsafe (Abi extern \"C\") fn f (ParamList ( (Param (PatIdent x) : "
       "u8) , (Variadic (PatIdent mut args) : . . .) ))) (Block { }))"},
      // Names that edition 2015 code may use.
      {"fn try() {} mod async {}",
       "(ItemFn (Signature fn try (ParamList ( ))) (Block { })) (ItemMod mod async { })"},
  };
  expect_items(cases);
}

TEST(ParseItem, ExternBlocks) {
  const Case cases[] = {
      {"unsafe extern \"C\" { safe fn f(); unsafe fn g(x: i32, ...); pub safe static X: u8; "
       "unsafe static mut Y: u8; type T; }",
       "(ItemForeignMod unsafe (Abi extern \"C\") { (ItemFn (Signature safe fn f (ParamList ( "
       "))) ;) (ItemFn (Signature unsafe fn g (ParamList ( (Param (PatIdent x) : i32) , "
       "(Variadic . . .) ))) ;) (ItemStatic (Vis pub) safe static X : u8 ;) (ItemStatic unsafe "
       "static mut Y : u8 ;) (ItemType type T ;) })"},
      {"extern { fn printf(fmt: *const u8, args: ...); }",
       "(ItemForeignMod (Abi extern) { (ItemFn (Signature fn printf (ParamList ( (Param "
       "(PatIdent fmt) : (TypePtr * const u8)) , (Variadic (PatIdent args) : . . .) ))) ;) })"},
      {"extern crate a as b; extern crate self as x; pub extern crate c as _;",
       "(ItemExternCrate extern crate a as b ;) (ItemExternCrate extern crate self as x ;) "
       "(ItemExternCrate (Vis pub) extern crate c as _ ;)"},
  };
  expect_items(cases);
}

TEST(ParseItem, UseTrees) {
  const Case cases[] = {
      {"use a::{b, c::*, d as e, self, f::{g, h as _}};",
       "(ItemUse use (UseTree a : : { (UseTree b) , (UseTree c : : *) , (UseTree d as e) , "
       "(UseTree self) , (UseTree f : : { (UseTree g) , (UseTree h as _) }) }) ;)"},
      {"use ::a;", "(ItemUse use (UseTree : : a) ;)"},
      {"use a::{};", "(ItemUse use (UseTree a : : { }) ;)"},
      {"pub(crate) use {a, b,};",
       "(ItemUse (Vis pub ( crate )) use (UseTree { (UseTree a) , (UseTree b) , }) ;)"},
  };
  expect_items(cases);
}

TEST(ParseItem, Macros) {
  const Case cases[] = {
      {"macro_rules! m { () => {} }",
       "(ItemMacro (MacroCall (Path (PathSegment macro_rules)) ! m { ( ) = > { } }))"},
      {"m! { x } m!(x); path::m![x]; a::b! name { }",
       "(ItemMacro (MacroCall (Path (PathSegment m)) ! { x })) (ItemMacro (MacroCall (Path "
       "(PathSegment m)) ! ( x )) ;) (ItemMacro (MacroCall (Path (PathSegment path) : : "
       "(PathSegment m)) ! [ x ]) ;) (ItemMacro (MacroCall (Path (PathSegment a) : : "
       "(PathSegment b)) ! name { }))"},
      {"macro m($x:expr) { $x } pub macro n { () => {} }",
       "(ItemMacro2 macro m ( $ x : expr ) { $ x }) (ItemMacro2 (Vis pub) macro n { ( ) = > { "
       "} })"},
      // In a block, `macro_rules!` definitions are items.
      {"fn f() { macro_rules! m {} struct S; }",
       "(ItemFn (Signature fn f (ParamList ( ))) (Block { (StmtItem (ItemMacro (MacroCall "
       "(Path (PathSegment macro_rules)) ! m { }))) (StmtItem (ItemStruct struct S ;)) }))"},
  };
  expect_items(cases);
}

TEST(ParseItem, DataTypes) {
  const Case cases[] = {
      {"struct U; struct W<A> where A: X;",
       "(ItemStruct struct U ;) (ItemStruct struct W (Generics < (TypeParam A) >) (WhereClause "
       "where (WherePred A : (Bounds (TraitBound (Path (PathSegment X)))))) ;)"},
      // The where clause of a tuple struct follows its fields. Only
      // `(crate)`, `(self)`, `(super)` and `(in ..)` restrict `pub`.
      {"struct T<A>(pub A, pub(crate) u8, pub (crate::B), crate::C) where A: X;",
       "(ItemStruct struct T (Generics < (TypeParam A) >) (TupleFields ( (Field (Vis pub) A) , "
       "(Field (Vis pub ( crate )) u8) , (Field (Vis pub) (TypeParen ( (TypePath (Path "
       "(PathSegment crate) : : (PathSegment B))) ))) , (Field (TypePath (Path (PathSegment "
       "crate) : : (PathSegment C)))) )) (WhereClause where (WherePred A : (Bounds (TraitBound "
       "(Path (PathSegment X)))))) ;)"},
      {"struct N<A> where A: X { pub a: A, b: u8 = 1 }",
       "(ItemStruct struct N (Generics < (TypeParam A) >) (WhereClause where (WherePred A : "
       "(Bounds (TraitBound (Path (PathSegment X)))))) (NamedFields { (Field (Vis pub) a : A) , "
       "(Field b : u8 = 1) }))"},
      {"enum E<T> where T: X { A, pub B(u8), C { x: u8 } = 2, D = 1 << 3, #[a] F, }",
       "(ItemEnum enum E (Generics < (TypeParam T) >) (WhereClause where (WherePred T : (Bounds "
       "(TraitBound (Path (PathSegment X)))))) { (Variant A) , (Variant (Vis pub) B "
       "(TupleFields ( (Field u8) ))) , (Variant C (NamedFields { (Field x : u8) }) = 2) , "
       "(Variant D = (ExprBinary 1 < < 3)) , (Variant (Attr # [ (Path (PathSegment a)) ]) F) , "
       "})"},
      {"struct D(u8 = 1, #[a] pub u8);",
       "(ItemStruct struct D (TupleFields ( (Field u8 = 1) , (Field (Attr # [ (Path "
       "(PathSegment a)) ]) (Vis pub) u8) )) ;)"},
      {"union U { a: u8, unsafe b: u16 }",
       "(ItemUnion union U (NamedFields { (Field a : u8) , (Field unsafe b : u16) }))"},
  };
  expect_items(cases);
}

TEST(ParseItem, ValuesTypesAndModules) {
  const Case cases[] = {
      {"const _: () = (); const X<T>: u8 = 1 where T: A; pub const Y: u8;",
       "(ItemConst const _ : (TypeTuple ( )) = (ExprTuple ( )) ;) (ItemConst const X (Generics "
       "< (TypeParam T) >) : u8 = 1 (WhereClause where (WherePred T : (Bounds (TraitBound (Path "
       "(PathSegment A)))))) ;) (ItemConst (Vis pub) const Y : u8 ;)"},
      {"static mut X: u8 = 0; static Y: &str = \"\";",
       "(ItemStatic static mut X : u8 = 0 ;) (ItemStatic static Y : (TypeRef & str) = \"\" ;)"},
      {"type A<T> where T: X = Vec<T>; type B = impl Tr; type C: D;",
       "(ItemType type A (Generics < (TypeParam T) >) (WhereClause where (WherePred T : (Bounds "
       "(TraitBound (Path (PathSegment X)))))) = (TypePath (Path (PathSegment Vec (GenericArgs "
       "< T >)))) ;) (ItemType type B = (TypeImplTrait impl (Bounds (TraitBound (Path "
       "(PathSegment Tr))))) ;) (ItemType type C : (Bounds (TraitBound (Path (PathSegment D)))) "
       ";)"},
      {"mod m; unsafe mod n {} mod o { fn p() {} }",
       "(ItemMod mod m ;) (ItemMod unsafe mod n { }) (ItemMod mod o { (ItemFn (Signature fn p "
       "(ParamList ( ))) (Block { })) })"},
  };
  expect_items(cases);
}

TEST(ParseItem, VisibilityAndAttributes) {
  const Case cases[] = {
      {"pub(self) fn a() {} pub(super) fn b() {} pub(in crate::m) fn c() {} crate fn d() {}",
       "(ItemFn (Vis pub ( self )) (Signature fn a (ParamList ( ))) (Block { })) (ItemFn (Vis "
       "pub ( super )) (Signature fn b (ParamList ( ))) (Block { })) (ItemFn (Vis pub ( in "
       "(Path (PathSegment crate) : : (PathSegment m)) )) (Signature fn c (ParamList ( ))) "
       "(Block { })) (ItemFn (Vis crate) (Signature fn d (ParamList ( ))) (Block { }))"},
      // After the path an attribute's tokens stay raw; `unsafe(..)` keeps its
      // whole group raw.
      {"#[unsafe(no_mangle)] #[doc = \"x\"] #[cfg_attr(a, b)] #[path::to::attr(x, y)] "
       "#[a = 1 + 2] fn f() {}",
       "(ItemFn (Attr # [ unsafe ( no_mangle ) ]) (Attr # [ (Path (PathSegment doc)) = \"x\" "
       "]) (Attr # [ (Path (PathSegment cfg_attr)) ( a , b ) ]) (Attr # [ (Path (PathSegment "
       "path) : : (PathSegment to) : : (PathSegment attr)) ( x , y ) ]) (Attr # [ (Path "
       "(PathSegment a)) = 1 + 2 ]) (Signature fn f (ParamList ( ))) (Block { }))"},
      // A doc comment arrives as an attribute.
      {"/// Doc.\nstruct S;",
       "(ItemStruct (Attr # [ (Path (PathSegment doc)) = \" Doc.\" ]) struct S ;)"},
  };
  expect_items(cases);
}

// Inner attributes open a file and every braced item body; anywhere else
// they are an error.
TEST(ParseItem, InnerAttributePlacement) {
  EXPECT_EQ(items_dump("#![a] #![b] fn f() { #![c] } mod m { #![d] } trait T { #![e] } "
                       "impl X { #![f] } extern { #![g] }"),
            "(Attr # ! [ (Path (PathSegment a)) ]) (Attr # ! [ (Path (PathSegment b)) ]) (ItemFn "
            "(Signature fn f (ParamList ( ))) (Block { (Attr # ! [ (Path (PathSegment c)) ]) })) "
            "(ItemMod mod m { (Attr # ! [ (Path (PathSegment d)) ]) }) (ItemTrait trait T { "
            "(Attr # ! [ (Path (PathSegment e)) ]) }) (ItemImpl impl X { (Attr # ! [ (Path "
            "(PathSegment f)) ]) }) (ItemForeignMod (Abi extern) { (Attr # ! [ (Path "
            "(PathSegment g)) ]) })");
  const char* misplaced[] = {
      "fn f() {} #![b]",
      "#[a] #![b] fn f() {}",
      "mod m { fn f() {} #![a] }",
      "impl X { fn f() {} #![a] }",
  };
  for (const char* text : misplaced) {
    EXPECT_EQ(items_dump(text), "error: expected item") << text;
  }
}

// `$[...]` stands for an invisible group, the way a declarative macro
// forwards `$vis`, `$item` and `$meta` fragments.
TEST(ParseItem, InvisibleGroups) {
  const Case cases[] = {
      {"$[pub] fn f() {}", "(ItemFn (Vis « pub ») (Signature fn f (ParamList ( ))) (Block { }))"},
      {"$[] struct S;", "(ItemStruct (Vis « ») struct S ;)"},
      {"$[$[pub(crate)]] const X: u8 = 1;",
       "(ItemConst (Vis « « pub ( crate ) » ») const X : u8 = 1 ;)"},
      {"#[a] $[#[b] struct S;]",
       "(ItemStruct (Attr # [ (Path (PathSegment a)) ]) « (Attr # [ (Path (PathSegment b)) ]) "
       "struct S ; »)"},
      {"impl X { $[fn f(&self);] $[pub] fn g(&self); }",
       "(ItemImpl impl X { (Verbatim « fn f ( & self ) ; ») (Verbatim « pub » fn g ( & self ) "
       ";) })"},
      {"#[$[doc = \"x\"]] #[$[a::b](x)] fn f() {}",
       "(ItemFn (Attr # [ « (Path (PathSegment doc)) = \"x\" » ]) (Attr # [ « (Path "
       "(PathSegment a) : : (PathSegment b)) » ( x ) ]) (Signature fn f (ParamList ( ))) (Block "
       "{ }))"},
      {"struct S { $[pub] a: u8, $[] b: u8 } struct T($[u8], $[pub] $[u8]);",
       "(ItemStruct struct S (NamedFields { (Field (Vis « pub ») a : u8) , (Field (Vis « ») b : "
       "u8) })) (ItemStruct struct T (TupleFields ( (Field (TypeGroup « u8 »)) , (Field (Vis « "
       "pub ») (TypeGroup « u8 »)) )) ;)"},
      {"fn g() { $[pub] fn f() {} $[fn h() {}] }",
       "(ItemFn (Signature fn g (ParamList ( ))) (Block { (StmtItem (ItemFn (Vis « pub ») "
       "(Signature fn f (ParamList ( ))) (Block { }))) (StmtItem « (ItemFn (Signature fn h "
       "(ParamList ( ))) (Block { })) ») }))"},
      // A forwarded type is no item.
      {"$[u8]", "error: expected item"},
  };
  for (const Case& c : cases) EXPECT_EQ(grouped_items_dump(c.text), c.expected) << c.text;
}

// A `$l:lifetime` fragment arrives as an invisible group around `'l`: it is
// a lifetime wherever one may stand, one token tree wide.
TEST(ParseItem, ForwardedLifetimes) {
  const Case cases[] = {
      {"fn f<$['a], $['b]: $['a]>(&$['a] mut self) {}",
       "(ItemFn (Signature fn f (Generics < (LifetimeParam (Lifetime « ' a »)) , (LifetimeParam "
       "(Lifetime « ' b ») : (Bounds (Lifetime « ' a »))) >) (ParamList ( (Receiver & (Lifetime "
       "« ' a ») mut self) ))) (Block { }))"},
      {"fn f(x: &$['a] u8, y: Foo<$['_], u8>, z: Box<dyn A + $['static]>) {}",
       "(ItemFn (Signature fn f (ParamList ( (Param (PatIdent x) : (TypeRef & (Lifetime « ' a "
       "») u8)) , (Param (PatIdent y) : (TypePath (Path (PathSegment Foo (GenericArgs < "
       "(Lifetime « ' _ ») , u8 >))))) , (Param (PatIdent z) : (TypePath (Path (PathSegment Box "
       "(GenericArgs < (TypeTraitObject dyn (Bounds (TraitBound (Path (PathSegment A))) + "
       "(Lifetime « ' static »))) >))))) ))) (Block { }))"},
      {"fn f() -> &$['a] u8 where T: $['a], $['a]: $['b] + $['c] {}",
       "(ItemFn (Signature fn f (ParamList ( )) (RetType - > (TypeRef & (Lifetime « ' a ») u8)) "
       "(WhereClause where (WherePred T : (Bounds (Lifetime « ' a »))) , (WherePred (Lifetime « ' "
       "a ») : (Bounds (Lifetime « ' b ») + (Lifetime « ' c »))))) (Block { }))"},
      {"impl<$['a]> T<$['a]> for S<$['a]> {}",
       "(ItemImpl impl (Generics < (LifetimeParam (Lifetime « ' a »)) >) (TypePath (Path "
       "(PathSegment T (GenericArgs < (Lifetime « ' a ») >)))) for (TypePath (Path (PathSegment S "
       "(GenericArgs < (Lifetime « ' a ») >)))) { })"},
      {"type A = Box<$['a] + Send>;",
       "(ItemType type A = (TypePath (Path (PathSegment Box (GenericArgs < (TypeTraitObject "
       "(Bounds (Lifetime « ' a ») + (TraitBound (Path (PathSegment Send))))) >)))) ;)"},
      {"fn f() { $['l]: loop { break $['l]; continue $['l] } }",
       "(ItemFn (Signature fn f (ParamList ( ))) (Block { (StmtExpr (ExprLoop (Label (Lifetime « ' "
       "l ») :) loop (Block { (StmtExpr (ExprBreak break (Lifetime « ' l »)) ;) (StmtExpr "
       "(ExprContinue continue (Lifetime « ' l »))) }))) }))"},
      // A group holding more than a lifetime is not one.
      {"fn f(x: &$['a u8]) {}", "error: expected type"},
  };
  for (const Case& c : cases) EXPECT_EQ(grouped_items_dump(c.text), c.expected) << c.text;
}

// Whether an item starts at the cursor, as a statement sees it.
bool peeks_item(std::string_view text) {
  bool item = false;
  auto p = parse_text(text, [&](Parser& parser) -> Node* {
    item = parser.peek_item_start();
    Node* n = parser.make(NodeKind::Verbatim);
    while (!parser.at_end()) parser.bump_tree(n);
    return n;
  });
  EXPECT_TRUE(p->ok()) << text;
  return item;
}

TEST(ParseItem, ItemStartLookahead) {
  const char* items[] = {
      "fn f() {}",
      "pub(crate) fn f() {}",
      "const X: u8 = 1;",
      "const _: () = ();",
      "const fn f() {}",
      "const unsafe fn f() {}",
      "const async fn f() {}",
      "static X: u8 = 1;",
      "static mut X: u8 = 1;",
      "static async: u32 = 0;",
      "union U { a: u8 }",
      "unsafe fn f() {}",
      "unsafe impl A for B {}",
      "async fn f() {}",
      "async unsafe fn f() {}",
      "default fn f() {}",
      "default impl A for B {}",
      "auto trait A {}",
      "safe fn f();",
      "extern \"C\" {}",
      "extern crate a;",
      "macro_rules! m {}",
      "m! name {}",
      "a::b! name {}",
      "macro m() {}",
      "impl A {}",
      "trait A {}",
      "use a;",
      "mod m;",
      "type A = u8;",
      "struct S;",
      "enum E {}",
  };
  const char* not_items[] = {
      "const { 1 }",
      "const || 1",
      "const async || 1",
      "static || 1",
      "static move || 1",
      "static async || 1",
      "union.x",
      "union = 1",
      "unsafe { 1 }",
      "async move {}",
      "async {}",
      "default.x",
      "default()",
      "auto.x",
      "safe.x",
      "macro_rules!(x)",
      "m!(x)",
      "m! {}",
      "crate::f()",
      "x + 1",
  };
  for (const char* text : items) EXPECT_TRUE(peeks_item(text)) << text;
  for (const char* text : not_items) EXPECT_FALSE(peeks_item(text)) << text;
}

// The signature entry by itself, as used to re-read a verbatim method.
TEST(ParseItem, SignatureEntry) {
  auto p = parse_text("pub default async fn f<'a>(&'a self, x: u8) -> u8 where Self: Sized;",
                      [](Parser& parser) -> Node* {
                        Node* n = parser.make(NodeKind::ItemFn);
                        if (Node* vis = parser.parse_vis_opt()) n->push(vis);
                        parser.bump(n);  // `default`
                        Node* sig = parser.parse_signature();
                        if (!sig) return nullptr;
                        n->push(sig);
                        if (!parser.expect_punct(n, ';')) return nullptr;
                        return n;
                      });
  ASSERT_TRUE(p->ok()) << p->error;
  EXPECT_EQ(compact(p->dump()),
            "(ItemFn (Vis pub) default (Signature async fn f (Generics < (LifetimeParam "
            "(Lifetime ' a)) >) (ParamList ( (Receiver & (Lifetime ' a) self) , (Param (PatIdent "
            "x) : u8) )) (RetType - > u8) (WhereClause where (WherePred Self : (Bounds "
            "(TraitBound (Path (PathSegment Sized))))))) ;)");
  // Anonymous parameters belong to trait methods only.
  auto anon = parse_text("fn f(u8)", [](Parser& parser) { return parser.parse_signature(); });
  EXPECT_EQ(anon->error, "expected `:`");
}

TEST(ParseItem, MalformedInputFails) {
  const Case cases[] = {
      {"fn", "expected identifier"},
      {"fn f", "expected `(`"},
      {"fn f() -> {}", "expected type"},
      {"fn f(x) {}", "expected `:`"},
      {"impl X { fn f(u8); }", "expected `:`"},
      {"fn f(&'a) {}", "expected pattern"},
      {"fn f(#[a]) {}", "expected pattern"},
      {"struct S { a }", "expected `:`"},
      {"struct S", "expected `{`, `(` or `;`"},
      {"enum E { A B }", "expected `,`"},
      {"union U(u8);", "expected `{`"},
      {"impl !X {}", "expected `for`"},
      {"impl X { let x = 1; }", "expected item"},
      {"mod m", "expected `{`"},
      {"use a::;", "expected identifier, `*` or `{`"},
      {"use a::{b c};", "expected `,`"},
      {"static X = 1;", "expected `:`"},
      {"static X: u8", "expected `;`"},
      {"extern crate a as 1;", "expected identifier"},
      {"macro_rules! m", "expected `(`, `[` or `{`"},
      {"m! x", "expected `(`, `[` or `{`"},
      {"pub", "expected item"},
      {"pub(crate)", "expected item"},
      {"#[a]", "expected item"},
      {"#[]", "expected path segment"},
      {"pub(in) fn f() {}", "expected path segment"},
      {"async", "expected item"},
      {"let x = 1;", "expected item"},
      {"macro m()", "expected `{`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(items_dump(c.text), std::string("error: ") + c.expected) << c.text;
  }
}

// Nesting past the parser's bound fails with an error instead of
// exhausting the stack; long flat sequences are fine.
TEST(ParseItem, NestingIsBounded) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string deep[] = {
      repeat("mod a { ", 3000) + repeat("}", 3000),
      "use a::" + repeat("{a::", 3000) + repeat("}", 3000) + ";",
      repeat("fn f() { ", 2000) + repeat("}", 2000),
      repeat("trait T { fn f() { impl X { ", 600) + repeat("} } }", 600),
      "struct S(" + repeat("(", 3000) + repeat(")", 3000) + ");",
  };
  for (const std::string& text : deep) {
    EXPECT_EQ(items_dump(text), "error: nesting too deep")
        << text.substr(0, 40);
  }
  auto wide = parse_file_text(repeat("#[a] ", 20000) + "fn f() {} " + repeat("struct S; ", 20000));
  EXPECT_TRUE(wide->ok()) << wide->error;
  EXPECT_TRUE(round_trips(*wide));
}

// A file mixing many item forms prints back exactly its tokens.
TEST(ParseItem, RealisticFileRoundTrips) {
  const char* text = R"(//! Crate docs.
#![cfg_attr(not(test), no_std)]
#![allow(dead_code)]

use core::{fmt, marker::PhantomData};

/// A handle.
#[derive(Clone, Debug)]
pub struct Handle<'a, T: ?Sized + 'a> {
    pub(crate) inner: &'a T,
    _marker: PhantomData<fn() -> T>,
}

pub trait Service<Req>: Send + Sync + 'static {
    type Response;
    type Future<'a>: core::future::Future<Output = Self::Response> + 'a where Self: 'a;
    fn call(&self, req: Req) -> Self::Future<'_>;
    async fn ready(&mut self) -> Result<(), ()> { Ok(()) }
}

impl<'a, T: fmt::Display + ?Sized> fmt::Display for Handle<'a, T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}", self.inner)
    }
}

macro_rules! forward {
    ($($name:ident),*) => { $(pub fn $name() {})* };
}
forward!(a, b);

#[cfg(test)]
mod tests {
    use super::*;
    #[test]
    fn works() {
        const N: usize = 3;
        static TABLE: [u8; N] = [1, 2, 3];
        struct Local;
        impl Local { fn get(&self) -> u8 { TABLE[0] } }
        assert_eq!(Local.get(), 1);
    }
}

extern "C" {
    fn abs(x: i32) -> i32;
}

pub enum Shape { Circle { r: f64 }, Square(f64), Empty = 0 }
)";
  auto p = parse_file_text(text);
  ASSERT_TRUE(p->ok()) << p->error;
  EXPECT_TRUE(round_trips(*p));
}

}  // namespace
}  // namespace quorvel::testing
