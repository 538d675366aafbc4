// The expression grammar: precedence and associativity, ranges, unary
// operators, postfix chains, atoms, jumps, the literal and no-struct
// entries, invisible groups, malformed input and nesting bounds. Struct
// literals, closures, control flow and attributes are in the golden files
// tests/dump/expr_*.rs beside their .dump files. Trees are compared through
// the compact dump (expr_test_support.h); every successful parse is also
// checked to print back its exact tokens.
#include <gtest/gtest.h>

#include <string>

#include "expr_test_support.h"

namespace quorvel::testing {
namespace {

// One row of a table: an input and the one string its parse has to give. That string is either the
// compact dump of the tree or `error: ` followed by the message, so a table can hold accepted and
// rejected input side by side, as `a - b - c` and `a < b < c` are below.
struct Case {
  const char* text;
  // A dump puts each node in parentheses behind its kind and spaces out multi-character operators,
  // so `a << b` shows as `a < < b`. A one-segment name or a literal stands bare, which is why `a`
  // has no ExprPath around it while `super::x` does.
  const char* expected;
};

// Rows are checked with EXPECT, so a mismatch does not hide the rows after it. The input is
// streamed into the message because the source line reported is the same for the whole table.
void expect_exprs(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(expr_dump(c->text), c->expected) << c->text;
  }
}

// N is deduced from the array, so a table can gain or lose rows with no count to update. The call
// inside passes two pointers and therefore picks the overload above, not this one again.
template <size_t N>
void expect_exprs(const Case (&cases)[N]) {
  expect_exprs(cases, cases + N);
}

// Most rows set two operators against each other, and the inner node shows which binds tighter. `a
// & b == c` gives `(a & b) == c`, where C would compare first. Equal operators group to the left,
// as in `(a - b) - c`, but assignments group to the right, as in `a = (b = c)`. Plain `=` has a
// node kind of its own, while `+=` and the like are ExprBinary.
TEST(ParseExpr, BinaryPrecedenceAndAssociativity) {
  const Case cases[] = {
      {"a - b - c", "(ExprBinary (ExprBinary a - b) - c)"},
      {"a / b * c % d", "(ExprBinary (ExprBinary (ExprBinary a / b) * c) % d)"},
      {"a + b * c", "(ExprBinary a + (ExprBinary b * c))"},
      {"a * b + c", "(ExprBinary (ExprBinary a * b) + c)"},
      {"a << b + c", "(ExprBinary a < < (ExprBinary b + c))"},
      {"a & b << c", "(ExprBinary a & (ExprBinary b < < c))"},
      {"a ^ b & c", "(ExprBinary a ^ (ExprBinary b & c))"},
      {"a | b ^ c", "(ExprBinary a | (ExprBinary b ^ c))"},
      {"a == b | c", "(ExprBinary a = = (ExprBinary b | c))"},
      {"a & b == c", "(ExprBinary (ExprBinary a & b) = = c)"},
      {"a && b == c", "(ExprBinary a & & (ExprBinary b = = c))"},
      {"a || b && c", "(ExprBinary a | | (ExprBinary b & & c))"},
      {"a && b || c && d", "(ExprBinary (ExprBinary a & & b) | | (ExprBinary c & & d))"},
      {"a >= b && c != d", "(ExprBinary (ExprBinary a > = b) & & (ExprBinary c ! = d))"},
      {"a >> b > c", "(ExprBinary (ExprBinary a > > b) > c)"},
      {"a as u8 + b", "(ExprBinary (ExprCast a as u8) + b)"},
      {"a + b as u8", "(ExprBinary a + (ExprCast b as u8))"},
      {"x as u8 as u16", "(ExprCast (ExprCast x as u8) as u16)"},
      {"-x as u8", "(ExprCast (ExprUnary - x) as u8)"},
      {"a = b = c", "(ExprAssign a = (ExprAssign b = c))"},
      {"a += b -= c", "(ExprBinary a + = (ExprBinary b - = c))"},
      {"a <<= b >>= c", "(ExprBinary a < < = (ExprBinary b > > = c))"},
      {"a = b || c", "(ExprAssign a = (ExprBinary b | | c))"},
      {"a %= b ^= c |= d &= e",
       "(ExprBinary a % = (ExprBinary b ^ = (ExprBinary c | = (ExprBinary d & = e))))"},
      {"_ = f()", "(ExprAssign (ExprInfer _) = (ExprCall f ( )))"},
      {"(a, b) = (b, a)", "(ExprAssign (ExprTuple ( a , b )) = (ExprTuple ( b , a )))"},
      // `a < b < c` has no meaning in Rust.
      {"a < b < c", "error: comparison operators cannot be chained"},
      {"a == b != c", "error: comparison operators cannot be chained"},
  };
  expect_exprs(cases);
}

// A range binds looser than `||` and tighter than `=`: `a || b..c && d` has a whole logical
// expression at each end, and `x = 1..2` assigns the range. Either end may be missing, except that
// `..=` needs its right end. Ranges do not chain: in `a..b..c` the parse is complete after `a..b`,
// and the second `..` is left over as an unexpected token.
TEST(ParseExpr, Ranges) {
  const Case cases[] = {
      {"a..b", "(ExprRange a . . b)"},
      {"a..=b", "(ExprRange a . . = b)"},
      {"..b", "(ExprRange . . b)"},
      {"..=b", "(ExprRange . . = b)"},
      {"a..", "(ExprRange a . .)"},
      {"..", "(ExprRange . .)"},
      {"x = 1..2", "(ExprAssign x = (ExprRange 1 . . 2))"},
      {"x = ..", "(ExprAssign x = (ExprRange . .))"},
      {"a || b..c && d", "(ExprRange (ExprBinary a | | b) . . (ExprBinary c & & d))"},
      {"a + 1..b * 2", "(ExprRange (ExprBinary a + 1) . . (ExprBinary b * 2))"},
      {"(a..)", "(ExprParen ( (ExprRange a . .) ))"},
      {"f(..)", "(ExprCall f ( (ExprRange . .) ))"},
      {"x[1..]", "(ExprIndex x [ (ExprRange 1 . .) ])"},
      {"&a[..n]", "(ExprRef & (ExprIndex a [ (ExprRange . . n) ]))"},
      {"..=", "error: expected expression"},
      {"a..b..c", "error: unexpected token"},
  };
  expect_exprs(cases);
}

// Prefix operators take in the postfix chain behind them but stop at a binary operator, so
// `-a.b()` negates the result of the call and `-a * b` negates just `a`. Position decides what
// `&&` means: where an operand is due it is two nested references, after an operand it is the
// logical operator. `raw` belongs to the reference when `const` or `mut` follows it.
TEST(ParseExpr, UnaryAndReferences) {
  const Case cases[] = {
      {"-a.b()", "(ExprUnary - (ExprMethodCall a . b ( )))"},
      {"*a.b", "(ExprUnary * (ExprField a . b))"},
      {"!a?", "(ExprUnary ! (ExprTry a ?))"},
      {"- -x", "(ExprUnary - (ExprUnary - x))"},
      {"-a * b", "(ExprBinary (ExprUnary - a) * b)"},
      {"a - -b", "(ExprBinary a - (ExprUnary - b))"},
      {"a * *b", "(ExprBinary a * (ExprUnary * b))"},
      {"a & &b", "(ExprBinary a & (ExprRef & b))"},
      {"&mut *x", "(ExprRef & mut (ExprUnary * x))"},
      {"&&x", "(ExprRef & (ExprRef & x))"},
      {"& &mut x", "(ExprRef & (ExprRef & mut x))"},
      {"a && &b", "(ExprBinary a & & (ExprRef & b))"},
      {"&raw const x", "(ExprRef & raw const x)"},
      {"&raw mut x.f", "(ExprRef & raw mut (ExprField x . f))"},
      // `raw` alone is an ordinary name.
      {"&raw", "(ExprRef & raw)"},
      {"&raw.f", "(ExprRef & (ExprField raw . f))"},
      {"box x", "(ExprBox box x)"},
      {"!*&x", "(ExprUnary ! (ExprUnary * (ExprRef & x)))"},
  };
  expect_exprs(cases);
}

// Each suffix wraps what was read before it, so the last suffix is the outermost node:
// `f()?.await` awaits the result of the try. A name followed by arguments makes one
// ExprMethodCall, and the parentheses in `(a.b)()` turn it into a plain call of a field. In
// `x.0.1` the float token `0.1` stays whole, so one ExprField stands for two index steps, while
// `x.0.a` gives two nested nodes.
TEST(ParseExpr, PostfixChains) {
  const Case cases[] = {
      {"a.b()", "(ExprMethodCall a . b ( ))"},
      {"(a.b)()", "(ExprCall (ExprParen ( (ExprField a . b) )) ( ))"},
      {"a.b", "(ExprField a . b)"},
      {"a.b(1, 2,)", "(ExprMethodCall a . b ( 1 , 2 , ))"},
      {"x.0.1", "(ExprField x . 0.1)"},
      {"x.0", "(ExprField x . 0)"},
      {"x.0.a", "(ExprField (ExprField x . 0) . a)"},
      {"f()?.await", "(ExprAwait (ExprTry (ExprCall f ( )) ?) . await)"},
      {"f().await?", "(ExprTry (ExprAwait (ExprCall f ( )) . await) ?)"},
      {"a[0][1]", "(ExprIndex (ExprIndex a [ 0 ]) [ 1 ])"},
      {"f(a)(b)", "(ExprCall (ExprCall f ( a )) ( b ))"},
      {"x.r#await", "(ExprField x . r#await)"},
      {"x.collect::<Vec<_>>()",
       "(ExprMethodCall x . collect (GenericArgs : : < (TypePath (Path (PathSegment Vec "
       "(GenericArgs < (TypeInfer _) >)))) >) ( ))"},
      {"1.0.max(2.0)", "(ExprMethodCall 1.0 . max ( 2.0 ))"},
      {"\"s\".len()", "(ExprMethodCall \"s\" . len ( ))"},
      {"a.b.c()?", "(ExprTry (ExprMethodCall (ExprField a . b) . c ( )) ?)"},
  };
  expect_exprs(cases);
}

// The comma makes the tuple: `(a)` is ExprParen, `(a,)` is ExprTuple, and `()` is a tuple with no
// elements. In brackets a `;` after the first element selects ExprRepeat. A `!` behind a path
// starts a macro call unless it is part of `!=`, which the row `a != b` guards.
TEST(ParseExpr, Atoms) {
  const Case cases[] = {
      {"1", "1"},
      {"'c'", "'c'"},
      {"b\"bytes\"", "b\"bytes\""},
      {"r#\"raw\"#", "r#\"raw\"#"},
      {"1u8", "1u8"},
      {"true", "true"},
      {"false", "false"},
      {"()", "(ExprTuple ( ))"},
      {"(a)", "(ExprParen ( a ))"},
      {"(a,)", "(ExprTuple ( a , ))"},
      {"(a, b)", "(ExprTuple ( a , b ))"},
      {"((a))", "(ExprParen ( (ExprParen ( a )) ))"},
      {"[]", "(ExprArray [ ])"},
      {"[a, b,]", "(ExprArray [ a , b , ])"},
      {"[0; N]", "(ExprRepeat [ 0 ; N ])"},
      {"[[0; 2]; 3]", "(ExprRepeat [ (ExprRepeat [ 0 ; 2 ]) ; 3 ])"},
      {"self", "self"},
      {"Self", "Self"},
      {"r#match", "r#match"},
      {"super::x", "(ExprPath (Path (PathSegment super) : : (PathSegment x)))"},
      {"::std::f", "(ExprPath (Path : : (PathSegment std) : : (PathSegment f)))"},
      {"<T as Tr>::f",
       "(ExprPath (Path (QSelf < T as (Path (PathSegment Tr)) >) : : (PathSegment f)))"},
      {"m!(1)", "(ExprMacro (MacroCall (Path (PathSegment m)) ! ( 1 )))"},
      {"m![a]", "(ExprMacro (MacroCall (Path (PathSegment m)) ! [ a ]))"},
      {"m! { x }", "(ExprMacro (MacroCall (Path (PathSegment m)) ! { x }))"},
      {"try!(x)", "(ExprMacro (MacroCall (Path (PathSegment try)) ! ( x )))"},
      {"a != b", "(ExprBinary a ! = b)"},
      {"_", "(ExprInfer _)"},
  };
  expect_exprs(cases);
}

// The operand may be missing, except after `become`. In `f(return)` the `)` ends the jump, so no
// operand is demanded. A lifetime after `break` is taken as the label first and a value may still
// follow, as in `break 'a x`. A jump can also be the right operand of a binary operator.
TEST(ParseExpr, Jumps) {
  const Case cases[] = {
      {"return", "(ExprReturn return)"},
      {"return x + 1", "(ExprReturn return (ExprBinary x + 1))"},
      {"break", "(ExprBreak break)"},
      {"break 'a", "(ExprBreak break (Lifetime ' a))"},
      {"break 'a x", "(ExprBreak break (Lifetime ' a) x)"},
      {"break x", "(ExprBreak break x)"},
      {"continue", "(ExprContinue continue)"},
      {"continue 'a", "(ExprContinue continue (Lifetime ' a))"},
      {"yield", "(ExprYield yield)"},
      {"yield x", "(ExprYield yield x)"},
      {"become f(x)", "(ExprBecome become (ExprCall f ( x )))"},
      {"f(return)", "(ExprCall f ( (ExprReturn return) ))"},
      {"a || return", "(ExprBinary a | | (ExprReturn return))"},
      {"become", "error: expected expression"},
  };
  expect_exprs(cases);
}

// This entry accepts a literal or a minus sign before one. The sign stays a separate ExprUnary
// node around the positive literal. After the sign a literal is still required, so `- x` fails
// here although the full expression grammar accepts such input.
TEST(ParseExpr, LiteralEntry) {
  auto lit = [](Parser& p) { return p.parse_literal_expr(); };
  EXPECT_EQ(compact_dump("1", lit), "1");
  EXPECT_EQ(compact_dump("-1", lit), "(ExprUnary - 1)");
  EXPECT_EQ(compact_dump("-1.5f32", lit), "(ExprUnary - 1.5f32)");
  EXPECT_EQ(compact_dump("true", lit), "true");
  EXPECT_EQ(compact_dump("x", lit), "error: expected literal");
  EXPECT_EQ(compact_dump("- x", lit), "error: expected literal");
}

// With struct literals off, a name ends before `{`, as the head of `if a { ... }` needs so that
// the brace can open the block. In `S {}` the name alone is the expression and the braces are left
// over. Parentheses lift the restriction for what is inside them.
TEST(ParseExpr, NoStructEntry) {
  auto no_struct = [](Parser& p) { return p.parse_expr_no_struct(); };
  EXPECT_EQ(compact_dump("a == S", no_struct), "(ExprBinary a = = S)");
  EXPECT_EQ(compact_dump("S {}", no_struct), "error: unexpected token");
  EXPECT_EQ(compact_dump("(S {})", no_struct),
            "(ExprParen ( (ExprStruct (Path (PathSegment S)) { }) ))");
}

// `$[...]` in these inputs stands for an invisible group, as a declarative
// macro forwards a `$e:expr` or `$b:block` fragment.
TEST(ParseExpr, InvisibleGroups) {
  auto parse = [](Parser& p) { return p.parse_expr(); };
  // The marks « and » show where a group begins and ends. The group keeps its content together:
  // `$[a + b] * c` multiplies the sum, where the same tokens without the group would give `a + (b
  // * c)`. The content has to be one complete expression, so an empty group and `$[a b]` both
  // fail.
  const Case cases[] = {
      {"$[a + b] * c", "(ExprBinary (Forwarded « (ExprBinary a + b) ») * c)"},
      {"$[a].f()", "(ExprMethodCall (Forwarded « a ») . f ( ))"},
      {"-$[x]", "(ExprUnary - (Forwarded « x »))"},
      {"$[$[1]]", "(Forwarded « (Forwarded « 1 ») »)"},
      {"if $[c] $[{ 1 }]",
       "(ExprIf if (Forwarded « c ») (Forwarded « (Block { (StmtExpr 1) }) »))"},
      {"$[]", "error: expected expression"},
      {"$[a b]", "error: unexpected token"},
  };
  // The loop is written out because expect_exprs dumps through expr_dump, whereas these inputs
  // need grouped_dump to turn `$[...]` into groups.
  for (const Case& c : cases) EXPECT_EQ(grouped_dump(c.text, parse), c.expected) << c.text;
}

// These rows require a failure with some message but do not fix its wording. Several, such as `a)`
// and `1 2`, begin with a valid expression and fail because the input has to be used up to its
// end.
TEST(ParseExpr, MalformedInputFails) {
  const char* cases[] = {
      "",         "+",       "a +",       "a + * ",    "(",
      "(a",       "a)",      "[1, 2",     "[1; ]",     "f(a b)",
      "a.",       "a.(b)",   "a.0.",      "x as",      "&",
      "&mut",     "!",       "|x",        "|x| ",      "move",
      "async",    "static",  "const",     "if",        "if a {",
      "match",    "match x", "match x {", "while",     "for x",
      "for x in", "loop",    "'a",        "'a:",       "break 'a:",
      "x = ",     "a ..= ",  "S { a: }",  "S { : 1 }", "S { a: 1, .. , }",
      "a :: ",    "#[a]",    "#",         "=> x",      "a => b",
      "let",      "let x",   "let x =",   "a ? ? :",   "x.await.",
      "a...b",    "...",     "1 2",       "{",         "}",
      "fn",       "in",      "else",      "a = = b",   "a < < ",
      "<T>",      "::",
  };
  for (const char* text : cases) {
    auto p = parse_expr_text(text);
    // The streamed text is evaluated only when the check fails, so the dump is taken just when a
    // tree was unexpectedly built.
    EXPECT_FALSE(p->ok()) << text << " parsed as " << p->dump();
    EXPECT_FALSE(p->error.empty()) << text;
  }
}

// The final size is reserved up front because the deep inputs are large: 100000 copies of the 16
// characters in `if a { 1 } else ` come to 1.6 million. Zero copies give an empty string.
std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// With depth 2, `(`, `x` and `)` give `((x))`. The closing piece is repeated as it stands, not
// mirrored, so it has to close one whole level by itself.
std::string nested(std::string_view open, std::string_view middle, std::string_view close,
                   size_t depth) {
  return repeated(open, depth) + std::string(middle) + repeated(close, depth);
}

// This is the lower limit for the parser's nesting bound, as DeepNestingFailsCleanly is the upper
// one: a change to the bound must still let 2000 parentheses or blocks and a sum of 5001 terms
// through. Long chains count as well as brackets, since each `+` or `.f()` adds a level to the
// tree.
TEST(ParseExpr, ModerateNestingParses) {
  const std::string cases[] = {
      nested("(", "x", ")", 500),   nested("[", "x", "]", 300),   repeated("-", 1000) + "x",
      repeated("a + ", 1000) + "a", "a" + repeated(".f()", 1000), repeated("a = ", 500) + "a",
      // What the compiler itself parses on its default stack.
      nested("(", "x", ")", 2000),  nested("{", "x", "}", 2000),  repeated("a + ", 5000) + "a",
  };
  for (const std::string& text : cases) {
    auto p = parse_expr_text(text);
    EXPECT_TRUE(p->ok()) << text.substr(0, 40) << ": " << p->error;
    // Printing the tree back also takes the recursive printer to these depths, not just the
    // parser.
    EXPECT_TRUE(round_trips(*p)) << text.substr(0, 40);
  }
}

// Past the nesting bound (here far more levels than the thread's stack
// holds) every shape of recursion fails with an error: no stack overflow,
// and no tree too deep for the recursive printer and walks.
TEST(ParseExpr, DeepNestingFailsCleanly) {
  const int n = 100000;
  // The rows cover prefix, postfix, right-grouping, left-grouping and bracketed forms. In `a + a +
  // ...` and `a.f().f()...` the text has no nesting, but the tree grows one level deeper per
  // piece, so the bound has to hold for tree depth too. Where a last operand is needed the row
  // supplies it, so that depth is the one thing wrong with the input.
  const std::string cases[] = {
      nested("(", "x", ")", n),
      nested("[", "x", "]", n),
      nested("{", "x", "}", n),
      nested("f(", "x", ")", n),
      repeated("-", n) + "x",
      repeated("&", n) + "x",
      repeated("!", n) + "x",
      repeated("|x| ", n) + "x",
      repeated("move || ", n) + "x",
      repeated("a = ", n) + "a",
      repeated("a + ", n) + "a",
      repeated(".. ", n) + "a",
      "a" + repeated(".f()", n),
      "a" + repeated("?", n),
      "a" + repeated("[0]", n),
      repeated("return ", n),
      repeated("if a { 1 } else ", n) + "{ 2 }",
      repeated("match x { _ => ", n) + "1" + repeated("}", n),
      nested("S { a: ", "1", " }", n),
      nested("'a: loop { ", "1", " }", n),
      nested("#[a] (", "x", ")", n),
  };
  for (const std::string& text : cases) {
    auto p = parse_expr_text(text);
    EXPECT_FALSE(p->ok()) << text.substr(0, 40);
    // A failed parse alone would not prove that the bound was hit, since a grammar error fails
    // too, so the message is checked as well. The search allows other text around the phrase.
    EXPECT_NE(p->error.find("nesting too deep"), std::string::npos)
        << text.substr(0, 40) << ": " << p->error;
  }
}

}  // namespace
}  // namespace quorvel::testing
