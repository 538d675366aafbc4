// The grammar of files and items, in what the golden files cannot show:
// where inner attributes may not stand, the item look-ahead used by
// statements, the signature entry, malformed input, nesting bounds and a
// realistic file. The tree of every item kind is in the golden files
// tests/dump/items_*.rs and signature.rs beside their .dump files.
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

// Inner attributes open a file and every braced item body
// (tests/dump/items_attributes.rs); anywhere else they are an error.
TEST(ParseItem, MisplacedInnerAttributesFail) {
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

// The signature entry within an item, as used to re-read a verbatim method:
// it reads the same tree as by itself (tests/dump/signature.rs) and stops
// before the `;`.
TEST(ParseItem, SignatureEntry) {
  const char* signature = "async fn f<'a>(&'a self, x: u8) -> u8 where Self: Sized";
  auto alone = parse_text(signature, [](Parser& parser) { return parser.parse_signature(); });
  ASSERT_TRUE(alone->ok()) << alone->error;
  auto p = parse_text(std::string("pub default ") + signature + ";", [](Parser& parser) -> Node* {
    Node* n = parser.make(NodeKind::ItemFn);
    if (Node* vis = parser.parse_vis_opt()) parser.push(n, vis);
    parser.bump(n);  // `default`
    Node* sig = parser.parse_signature();
    if (!sig) return nullptr;
    parser.push(n, sig);
    if (!parser.expect_punct(n, ';')) return nullptr;
    return n;
  });
  ASSERT_TRUE(p->ok()) << p->error;
  EXPECT_TRUE(round_trips(*p));
  EXPECT_EQ(p->dump(), "(ItemFn (Vis pub) default " + alone->dump() + " ;)");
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

// Nesting past the parser's bound (far more levels than the thread's stack
// holds) fails with an error instead of exhausting the stack; long flat
// sequences are fine.
TEST(ParseItem, NestingIsBounded) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const int n = 100000;
  const std::string deep[] = {
      repeat("mod a { ", n) + repeat("}", n),
      "use a::" + repeat("{a::", n) + "b" + repeat("}", n) + ";",
      repeat("fn f() { ", n) + repeat("}", n),
      repeat("trait T { fn f() { impl X { ", n / 3) + repeat("} } }", n / 3),
      "struct S(" + repeat("(", n) + repeat(")", n) + ");",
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
