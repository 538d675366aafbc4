// The statement and block grammar: expression and empty statements, items
// in blocks, blocks, statements forwarded in invisible groups, malformed
// statements and nesting bounds. `let` statements, block-like expression
// statements and statement macros are in the golden files
// tests/dump/stmts_*.rs beside their .dump files. Trees are compared through
// the compact dump (expr_test_support.h); every successful parse must print
// back its tokens.
#include <gtest/gtest.h>

#include <string>

#include "expr_test_support.h"

namespace quorvel::testing {
namespace {

// Pairs statement source with the text the dump helpers return for it: a compact dump, or `error:
// ` and the parser's message. Both outcomes can therefore stand in one table and be compared as
// strings. Statement lists go through expect_stmts; other entry points and grouped input use
// compact_dump or grouped_dump with a lambda that picks the Parser method.
struct Case {
  const char* text;
  const char* expected;
};

// N is deduced from the table, which must therefore be passed as a real array; a pointer to its
// first row would not match the parameter.
template <size_t N>
void expect_stmts(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(stmts_dump(c.text), c.expected) << c.text;
}

TEST(ParseStmt, ExpressionStatements) {
  // A `;` belongs to the expression before it, and one with no expression before it becomes a
  // StmtEmpty, so `a;;` gives two statements. The last expression may go without, but `a b` fails
  // because the first expression has no `;` to end it.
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

TEST(ParseStmt, ItemsAndExpressionsThatLookLikeItems) {
  // Reduces a parse to a single string: the kind of the first statement, or the reason why there
  // is none. The two early returns must come first, since a failed parse or an empty list has no
  // first element to read.
  auto item_kind = [](const char* text) {
    auto p = parse_stmts_text(text);
    if (!p->ok()) return std::string("error: ") + p->error;
    if (p->node->empty()) return std::string("no statement");
    const Node& first = *p->node->elems()[0].node();
    return std::string(kind_name(first.kind));
  };
  struct KindCase {
    const char* text;
    const char* first_stmt;
  };
  // `unsafe`, `async`, `const` and `static` start rows of both kinds, so the first token can't
  // settle the matter: `const X` begins an item, `const {` an expression. `union` followed by `.`
  // is an ordinary name.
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
  // Inner attributes become children of the Block ahead of its statements, while an outer `#[a]`
  // needs something to stand on and fails before `}`. Two blocks in a row need no `;` between
  // them, unlike `a b`.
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
  // parse_block_expr wraps the same Block in an ExprBlock; parse_stmt below returns the one
  // statement with no StmtList around it.
  auto block_expr = [](Parser& p) { return p.parse_block_expr(); };
  EXPECT_EQ(compact_dump("{ 1 }", block_expr), "(ExprBlock (Block { (StmtExpr 1) }))");
  auto stmt = [](Parser& p) { return p.parse_stmt(); };
  EXPECT_EQ(compact_dump("x = 1;", stmt), "(StmtExpr (ExprAssign x = 1) ;)");
}

// `$[...]` stands for an invisible group: a `$s:stmt`, `$i:item`, `$e:expr`
// or `$b:block` fragment forwarded by a declarative macro.
TEST(ParseStmt, InvisibleGroups) {
  auto stmts = [](Parser& p) { return p.parse_stmt_list(); };
  // What a `;` after the group joins depends on what the group holds: after an expression or an
  // item it goes into that statement, after a `let` it becomes a StmtEmpty of its own. A group can
  // also start a longer expression, as in `$[a].b()`, so the statement need not end where the
  // group does.
  const Case cases[] = {
      {"$[let x = 1];", "(StmtList (Forwarded « (StmtLet let (PatIdent x) = 1) ») (StmtEmpty ;))"},
      {"$[let x = 1;]", "(StmtList (Forwarded « (StmtLet let (PatIdent x) = 1 ;) »))"},
      {"$[#[a] let x = 1;] y",
       "(StmtList (Forwarded « (StmtLet (Attr # [ (Path (PathSegment a)) ])"
       " let (PatIdent x) = 1 ;) ») (StmtExpr y))"},
      {"$[fn f() {}]",
       "(StmtList (StmtItem (Forwarded « (ItemFn (Signature fn f (ParamList ( )))"
       " (Block { })) »)))"},
      {"$[fn f() {}]; x",
       "(StmtList (StmtItem (Forwarded « (ItemFn (Signature fn f (ParamList ( )))"
       " (Block { })) ») ;) (StmtExpr x))"},
      {"$[f()];", "(StmtList (StmtExpr (Forwarded « (ExprCall f ( )) ») ;))"},
      {"$[a].b(); c",
       "(StmtList (StmtExpr (ExprMethodCall (Forwarded « a ») . b ( )) ;) (StmtExpr c))"},
      {"$[{ 1 }] x",
       "(StmtList (StmtExpr (Forwarded « (ExprBlock (Block { (StmtExpr 1) })) »)) (StmtExpr x))"},
      {"$[a] b", "error: expected `;`"},
      {"$[let x = 1 2];", "error: unexpected token"},
  };
  for (const Case& c : cases) EXPECT_EQ(grouped_dump(c.text, stmts), c.expected) << c.text;
  auto block = [](Parser& p) { return p.parse_block(); };
  // Groups may be nested, and each layer keeps its own Forwarded node around the Block. A group
  // holding `1` fails with the same message as plain input that is not a block.
  EXPECT_EQ(grouped_dump("$[{ a }]", block), "(Forwarded « (Block { (StmtExpr a) }) »)");
  EXPECT_EQ(grouped_dump("$[$[{ }]]", block), "(Forwarded « (Forwarded « (Block { }) ») »)");
  EXPECT_EQ(grouped_dump("$[1]", block), "error: expected `{`");
}

TEST(ParseStmt, MalformedStatementsFail) {
  // Some rows are cut off, others are complete but not allowed: `#[a] ;` puts an attribute on an
  // empty statement, and one `let` has two `else` blocks. The lone `}` must be reported, not taken
  // as the end of the list.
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
  // Keeps the bound from being set so low that it refuses moderate nesting.
  auto ok_nested = parse_stmts_text(repeated("{ ", 200) + "x" + repeated(" }", 200));
  EXPECT_TRUE(ok_nested->ok()) << ok_nested->error;
  // Far more levels than the thread's stack holds.
  const size_t n = 100000;
  // The `let` row nests through initializers rather than bare blocks: two repeats of it give `{
  // let x = { let x = 1; }; }`.
  const std::string deep[] = {
      repeated("{ ", n) + "x" + repeated(" }", n),
      repeated("{ let x = ", n) + "1" + repeated("; }", n),
      repeated("loop { ", n) + repeated("}", n),
      repeated("if a { ", n) + repeated("}", n),
      repeated("unsafe { ", n) + repeated("}", n),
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
    // The braces are part of each body, so parse_block is the entry point.
    auto p = parse_text(body, [](Parser& parser) { return parser.parse_block(); });
    ASSERT_TRUE(p->ok()) << body << "\n" << p->error;
    EXPECT_TRUE(round_trips(*p)) << body;
  }
}

// Many statements in one block are a flat list, not nesting.
TEST(ParseStmt, LongStatementListsAreFlat) {
  // The text holds two statements a repeat, so 20,000 repeats must give exactly 40,000 children of
  // one list. A depth count that rose with each statement and was not lowered again could run into
  // the nesting bound here.
  auto p = parse_stmts_text(repeated("f(x); let y = 1; ", 20000));
  ASSERT_TRUE(p->ok()) << p->error;
  EXPECT_EQ(p->node->size(), 40000u);
  EXPECT_TRUE(round_trips(*p));
}

}  // namespace
}  // namespace quorvel::testing
