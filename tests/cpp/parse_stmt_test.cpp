// The statement and block grammar: `let` and let-else, items in blocks,
// statement macros, where block-like expression statements end, empty
// statements, blocks forwarded in invisible groups, malformed statements and
// nesting bounds. Trees are compared through the compact dump
// (expr_test_support.h); every successful parse must print back its tokens.
#include <gtest/gtest.h>

#include <string>

#include "expr_test_support.h"

namespace quorvel::testing {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

template <size_t N>
void expect_stmts(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(stmts_dump(c.text), c.expected) << c.text;
}

TEST(ParseStmt, LetStatements) {
  const Case cases[] = {
      {"let x;", "(StmtList (StmtLet let (PatIdent x) ;))"},
      {"let x: u8 = 1;", "(StmtList (StmtLet let (PatIdent x) : u8 = 1 ;))"},
      {"let (a, b) = t;",
       "(StmtList (StmtLet let (PatTuple ( (PatIdent a) , (PatIdent b) )) = t ;))"},
      {"let Some(x) = a else { return };",
       "(StmtList (StmtLet let (PatTupleStruct (Path (PathSegment Some)) ( (PatIdent x) )) = a "
       "else (Block { (StmtExpr (ExprReturn return)) }) ;))"},
      // The `else` of an `if` initializer belongs to the `if`.
      {"let x = if a { 1 } else { 2 };",
       "(StmtList (StmtLet let (PatIdent x) = (ExprIf if a (Block { (StmtExpr 1) }) else "
       "(ExprBlock (Block { (StmtExpr 2) }))) ;))"},
      // The initializer is a whole expression, block-like start or not.
      {"let x = match y {} - 1;",
       "(StmtList (StmtLet let (PatIdent x) = (ExprBinary (ExprMatch match y { }) - 1) ;))"},
      {"let x = S { a: 1 };",
       "(StmtList (StmtLet let (PatIdent x) = (ExprStruct (Path (PathSegment S)) { (FieldValue a "
       ": 1) }) ;))"},
      {"#[cfg(a)] let x = 1;",
       "(StmtList (StmtLet (Attr # [ (Path (PathSegment cfg)) ( a ) ]) let (PatIdent x) = 1 ;))"},
      {"let x = 1", "error: expected `;`"},
      {"let x = 1 let y = 2;", "error: expected `;`"},
      {"let x = a else { };", "(StmtList (StmtLet let (PatIdent x) = a else (Block { }) ;))"},
      {"let x = a else b;", "error: expected `{`"},
  };
  expect_stmts(cases);
}

// Edition 2015 code uses `try` as a name (a function, a variable, a module);
// only `try {` starts a try block.
TEST(ParseStmt, Edition2015TryIsAName) {
  const Case cases[] = {
      {"try(&mut a, b);", "(StmtList (StmtExpr (ExprCall try ( (ExprRef & mut a) , b )) ;))"},
      {"let try = 1; try + try::f()",
       "(StmtList (StmtLet let (PatIdent try) = 1 ;) (StmtExpr (ExprBinary try + (ExprCall "
       "(ExprPath (Path (PathSegment try) : : (PathSegment f))) ( )))))"},
      {"let (ref try, b) = x; match v { try => try.f() }",
       "(StmtList (StmtLet let (PatTuple ( (PatIdent ref try) , (PatIdent b) )) = x ;) (StmtExpr "
       "(ExprMatch match v { (Arm (PatIdent try) = > (ExprMethodCall try . f ( ))) })))"},
      {"try { 1 }", "(StmtList (StmtExpr (ExprTryBlock try (Block { (StmtExpr 1) }))))"},
  };
  expect_stmts(cases);
}

TEST(ParseStmt, ExpressionStatements) {
  const Case cases[] = {
      {"f();", "(StmtList (StmtExpr (ExprCall f ( )) ;))"},
      {"x", "(StmtList (StmtExpr x))"},
      {"a; b", "(StmtList (StmtExpr a ;) (StmtExpr b))"},
      {"x += 1; y", "(StmtList (StmtExpr (ExprBinary x + = 1) ;) (StmtExpr y))"},
      {";", "(StmtList (StmtEmpty ;))"},
      {"a;;", "(StmtList (StmtExpr a ;) (StmtEmpty ;))"},
      {"S { a: 1 };",
       "(StmtList (StmtExpr (ExprStruct (Path (PathSegment S)) { (FieldValue a : 1) }) ;))"},
      {"#[cfg(a)] f();",
       "(StmtList (StmtExpr (ExprCall (Attr # [ (Path (PathSegment cfg)) ( a ) ]) f ( )) ;))"},
      {"a b", "error: expected `;`"},
      {"f() g()", "error: expected `;`"},
  };
  expect_stmts(cases);
}

// A block-like expression starting a statement ends it: binary operators,
// `(`, `[` and `as` start the next statement; `.` and `?` continue it.
TEST(ParseStmt, BlockLikeStatements) {
  const Case cases[] = {
      {"match x {} - 1",
       "(StmtList (StmtExpr (ExprMatch match x { })) (StmtExpr (ExprUnary - 1)))"},
      {"if a {} else {} *x = 1;",
       "(StmtList (StmtExpr (ExprIf if a (Block { }) else (ExprBlock (Block { })))) (StmtExpr "
       "(ExprAssign (ExprUnary * x) = 1) ;))"},
      {"loop {} (a, b)",
       "(StmtList (StmtExpr (ExprLoop loop (Block { }))) (StmtExpr (ExprTuple ( a , b ))))"},
      {"{ 1 } [2]",
       "(StmtList (StmtExpr (ExprBlock (Block { (StmtExpr 1) }))) (StmtExpr (ExprArray [ 2 ])))"},
      {"unsafe { f() } &x",
       "(StmtList (StmtExpr (ExprUnsafe unsafe (Block { (StmtExpr (ExprCall f ( ))) }))) (StmtExpr "
       "(ExprRef & x)))"},
      {"while a {} for x in y {} 'a: loop {}",
       "(StmtList (StmtExpr (ExprWhile while a (Block { }))) (StmtExpr (ExprFor for (PatIdent x) "
       "in "
       "y (Block { }))) (StmtExpr (ExprLoop (Label (Lifetime ' a) :) loop (Block { }))))"},
      {"const { 1 } - 1",
       "(StmtList (StmtExpr (ExprConstBlock const (Block { (StmtExpr 1) }))) (StmtExpr (ExprUnary "
       "- "
       "1)))"},
      {"try { 1 } - 1",
       "(StmtList (StmtExpr (ExprTryBlock try (Block { (StmtExpr 1) }))) (StmtExpr (ExprUnary - "
       "1)))"},
      {"match x {}.foo()",
       "(StmtList (StmtExpr (ExprMethodCall (ExprMatch match x { }) . foo ( ))))"},
      {"if a {} else {}.b() + 1;",
       "(StmtList (StmtExpr (ExprBinary (ExprMethodCall (ExprIf if a (Block { }) else (ExprBlock "
       "(Block { }))) . b ( )) + 1) ;))"},
      {"match x {}?;", "(StmtList (StmtExpr (ExprTry (ExprMatch match x { }) ?) ;))"},
      {"match x {};", "(StmtList (StmtExpr (ExprMatch match x { }) ;))"},
      // Not block-like: an async block and a closure need their `;`.
      {"async {} x", "error: expected `;`"},
      {"|| {} x", "error: expected `;`"},
      // Inside an expression a block is an ordinary operand.
      {"x = { 1 } - 1;",
       "(StmtList (StmtExpr (ExprAssign x = (ExprBinary (ExprBlock (Block { (StmtExpr 1) })) - 1)) "
       ";))"},
  };
  expect_stmts(cases);
}

TEST(ParseStmt, MacroStatements) {
  const Case cases[] = {
      {"m!(x);", "(StmtList (StmtMacro (MacroCall (Path (PathSegment m)) ! ( x )) ;))"},
      {"m![x];", "(StmtList (StmtMacro (MacroCall (Path (PathSegment m)) ! [ x ]) ;))"},
      {"m! { x }", "(StmtList (StmtMacro (MacroCall (Path (PathSegment m)) ! { x })))"},
      {"m! { x };", "(StmtList (StmtMacro (MacroCall (Path (PathSegment m)) ! { x }) ;))"},
      {"m! {} - 1",
       "(StmtList (StmtMacro (MacroCall (Path (PathSegment m)) ! { })) (StmtExpr (ExprUnary - "
       "1)))"},
      {"#[a] m!();",
       "(StmtList (StmtMacro (Attr # [ (Path (PathSegment a)) ]) (MacroCall (Path (PathSegment m)) "
       "! ( )) ;))"},
      // Continued by an operator or a postfix, a macro call is an expression.
      {"m!(x) - 1;",
       "(StmtList (StmtExpr (ExprBinary (ExprMacro (MacroCall (Path (PathSegment m)) ! ( x ))) - "
       "1) ;))"},
      {"m! {}.f();",
       "(StmtList (StmtExpr (ExprMethodCall (ExprMacro (MacroCall (Path (PathSegment m)) ! { })) . "
       "f ( )) ;))"},
      {"vec![1]", "(StmtList (StmtExpr (ExprMacro (MacroCall (Path (PathSegment vec)) ! [ 1 ]))))"},
      {"a::m!(x);",
       "(StmtList (StmtMacro (MacroCall (Path (PathSegment a) : : (PathSegment m)) ! ( x )) ;))"},
      {"m!(x) y", "error: expected `;`"},
  };
  expect_stmts(cases);
}

TEST(ParseStmt, ItemsAndExpressionsThatLookLikeItems) {
  auto item_kind = [](const char* text) {
    auto p = parse_stmts_text(text);
    if (!p->ok()) return std::string("error: ") + p->error;
    const Node& first = *p->node->elems.at(0).node;
    return std::string(kind_name(first.kind));
  };
  struct KindCase {
    const char* text;
    const char* first_stmt;
  };
  const KindCase cases[] = {
      {"fn f() {} x", "StmtItem"},
      {"struct S; x", "StmtItem"},
      {"use a::b; x", "StmtItem"},
      {"const X: u8 = 1;", "StmtItem"},
      {"static X: u8 = 1;", "StmtItem"},
      {"unsafe fn f() {}", "StmtItem"},
      {"async fn f() {}", "StmtItem"},
      {"#[inline] fn f() {}", "StmtItem"},
      {"macro_rules! m { () => {} }", "StmtItem"},
      {"unsafe { f() }", "StmtExpr"},
      {"async move { 1 }", "StmtExpr"},
      {"async || 1;", "StmtExpr"},
      {"const { 1 }", "StmtExpr"},
      {"static || 1;", "StmtExpr"},
      {"static move || 1;", "StmtExpr"},
      {"union.f();", "StmtExpr"},
  };
  for (const KindCase& c : cases) EXPECT_EQ(item_kind(c.text), c.first_stmt) << c.text;
}

TEST(ParseStmt, Blocks) {
  auto block = [](Parser& p) { return p.parse_block(); };
  const Case cases[] = {
      {"{}", "(Block { })"},
      {"{ 1 }", "(Block { (StmtExpr 1) })"},
      {"{ a; b }", "(Block { (StmtExpr a ;) (StmtExpr b) })"},
      {"{ #![allow(x)] #![deny(y)] a }",
       "(Block { (Attr # ! [ (Path (PathSegment allow)) ( x ) ]) (Attr # ! [ (Path (PathSegment "
       "deny)) ( y ) ]) (StmtExpr a) })"},
      {"{ { } { } }",
       "(Block { (StmtExpr (ExprBlock (Block { }))) (StmtExpr (ExprBlock (Block { }))) })"},
      {"{ a b }", "error: expected `;`"},
      {"{ #[a] }", "error: expected expression"},
      {"(1)", "error: expected `{`"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact_dump(c.text, block), c.expected) << c.text;
  auto block_expr = [](Parser& p) { return p.parse_block_expr(); };
  EXPECT_EQ(compact_dump("{ 1 }", block_expr), "(ExprBlock (Block { (StmtExpr 1) }))");
  auto stmt = [](Parser& p) { return p.parse_stmt(); };
  EXPECT_EQ(compact_dump("x = 1;", stmt), "(StmtExpr (ExprAssign x = 1) ;)");
}

// `$[...]` stands for an invisible group: a `$s:stmt`, `$i:item`, `$e:expr`
// or `$b:block` fragment forwarded by a declarative macro.
TEST(ParseStmt, InvisibleGroups) {
  auto stmts = [](Parser& p) { return p.parse_stmt_list(); };
  const Case cases[] = {
      {"$[let x = 1];", "(StmtList (StmtLet « let (PatIdent x) = 1 » ;))"},
      {"$[let x = 1;]", "(StmtList (StmtLet « let (PatIdent x) = 1 ; »))"},
      {"$[fn f() {}]",
       "(StmtList (StmtItem « (ItemFn (Signature fn f (ParamList ( ))) (Block { })) »))"},
      {"$[f()];", "(StmtList (StmtExpr (ExprGroup « (ExprCall f ( )) ») ;))"},
      {"$[a].b(); c",
       "(StmtList (StmtExpr (ExprMethodCall (ExprGroup « a ») . b ( )) ;) (StmtExpr c))"},
      {"$[{ 1 }] x",
       "(StmtList (StmtExpr (ExprGroup « (ExprBlock (Block { (StmtExpr 1) })) »)) (StmtExpr x))"},
      {"$[a] b", "error: expected `;`"},
      {"$[let x = 1 2];", "error: unexpected token"},
  };
  for (const Case& c : cases) EXPECT_EQ(grouped_dump(c.text, stmts), c.expected) << c.text;
  auto block = [](Parser& p) { return p.parse_block(); };
  EXPECT_EQ(grouped_dump("$[{ a }]", block), "(Block « { (StmtExpr a) } »)");
  EXPECT_EQ(grouped_dump("$[$[{ }]]", block), "(Block « « { } » »)");
  EXPECT_EQ(grouped_dump("$[1]", block), "error: expected `{`");
}

TEST(ParseStmt, MalformedStatementsFail) {
  const char* cases[] = {
      "let",
      "let x",
      "let x: = 1;",
      "let x = ;",
      "#[a]",
      "#[a] ;",
      "f(",
      "if x { ",
      "match x { A => }",
      "m!",
      "a.b(;",
      "let x = 1 else;",
      "{ let }",
      "x = ;",
      "}",
      "let x = a else { } else { };",
      "let = 1;",
  };
  for (const char* text : cases) {
    auto p = parse_stmts_text(text);
    EXPECT_FALSE(p->ok()) << text << " parsed as " << p->dump();
    EXPECT_FALSE(p->error.empty()) << text;
  }
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ParseStmt, NestingBound) {
  auto ok_nested = parse_stmts_text(repeated("{ ", 200) + "x" + repeated(" }", 200));
  EXPECT_TRUE(ok_nested->ok()) << ok_nested->error;
  const std::string deep[] = {
      repeated("{ ", 2000) + "x" + repeated(" }", 2000),
      repeated("{ let x = ", 2000) + "1" + repeated("; }", 2000),
      repeated("loop { ", 2000) + repeated("}", 2000),
      repeated("if a { ", 2000) + repeated("}", 2000),
      repeated("unsafe { ", 2000) + repeated("}", 2000),
  };
  for (const std::string& text : deep) {
    auto p = parse_stmts_text(text);
    EXPECT_FALSE(p->ok()) << text.substr(0, 30);
    EXPECT_NE(p->error.find("nesting too deep"), std::string::npos) << p->error;
  }
}

// Bodies the way real methods write them: many constructs together must
// parse and print back their exact tokens.
TEST(ParseStmt, RealisticBodiesRoundTrip) {
  const char* bodies[] = {
      R"({
        let conn = self.pool.get().await?;
        let Some(row) = conn.query_one(&stmt, &[&key]).await.ok() else {
            return Err(Error::NotFound { key: key.to_owned() });
        };
        let value: Vec<u8> = row.try_get::<_, Vec<u8>>("value")?;
        if value.len() > MAX && !self.allow_large { return Err(Error::TooLarge(value.len())); }
        Ok(Some(String::from_utf8_lossy(&value[..]).into_owned()))
      })",
      R"({
        #![allow(unused)]
        'outer: for (i, item) in items.iter().enumerate().skip(1) {
            while let Some(next) = queue.pop_front() {
                match next {
                    Event::Stop if i == 0 => break 'outer,
                    Event::Data(ref d) | Event::More(ref d) => { total += d.len() as u64; }
                    Event::Skip => continue,
                    _ => {}
                }
            }
        }
        let f = move |x: &u8| -> u32 { u32::from(*x) << 2 | 1 };
        let g = async move || { f(&1) };
        vec![f(&2), g().await].into_iter().sum::<u32>()
      })",
      R"({
        let mut acc = 0;
        for n in 0..=10 { acc += if n % 2 == 0 { n } else { -n }; }
        let arr = [0u8; 4];
        let (a, b) = (arr[0], &arr[1..]);
        let s = Point { x: a as i32, y: -(b.len() as i32), ..Default::default() };
        unsafe { ptr::write(&raw mut *slot, s) };
        assert_eq!(acc, 5, "sum was {}", acc);
        x.0.1 = 'a: { if a > 0 { break 'a 1; } 2 };
      })",
  };
  for (const char* body : bodies) {
    auto p = parse_text(body, [](Parser& parser) { return parser.parse_block(); });
    ASSERT_TRUE(p->ok()) << body << "\n" << p->error;
    EXPECT_TRUE(round_trips(*p)) << body;
  }
}

// Many statements in one block are a flat list, not nesting.
TEST(ParseStmt, LongStatementListsAreFlat) {
  auto p = parse_stmts_text(repeated("f(x); let y = 1; ", 20000));
  ASSERT_TRUE(p->ok()) << p->error;
  EXPECT_EQ(p->node->elems.size(), 40000u);
  EXPECT_TRUE(round_trips(*p));
}

}  // namespace
}  // namespace quorvel::testing
