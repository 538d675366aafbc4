// The typed views: what their accessors find (through the invisible groups
// of forwarded fragments), and edits through their setters, which keep every
// tree in the shape of its grammar and its lists separated.
#include <gtest/gtest.h>

#include <string>

#include "devkit/shape.h"
#include "devkit/token_text.h"
#include "expand_support.h"
#include "expr_test_support.h"
#include "syntax/views_item.h"

namespace quorvel::testing {
namespace {

// A view's child lookups are held to the grammar when they compile.
static_assert(grammar_has_child(NodeKind::Signature, NodeKind::Generics));
static_assert(grammar_has_child(NodeKind::Param, NodeKind::TypeRef));  // a Type
// The body hangs from the method's item and not from its signature, which is why the tests read it
// as `fn().body()`.
static_assert(!grammar_has_child(NodeKind::Signature, NodeKind::Block));
static_assert(!grammar_has_child(NodeKind::RetType, NodeKind::PatIdent));

// `text` as the first method of a trait, with `$[...]` for invisible groups.
struct Method {
  // Declared before the arena and the tree, so it is destroyed after them; the parsed nodes are
  // built from these tokens.
  std::unique_ptr<GroupedTokens> toks;
  Arena arena;
  Node* file = nullptr;

  // A failed parse leaves `file` null, and the accessors below dereference it, so a test has to
  // assert `m.file` before it calls them.
  explicit Method(std::string_view text) : toks(with_invisible_groups(text)) {
    Parser parser(arena, toks->tokens);
    file = parser.parse_all([&] { return parser.parse_file(); });
  }
  // Takes the file's first item to be a trait without checking its kind, then returns the first of
  // its items that views as a method. `view_of` gives a null view for other kinds, and a trait
  // without methods gives a null `ItemFn`, which tests false.
  ItemFn fn() const {
    for (const AnyItem item : ItemTrait(&*children(*file).begin()).items()) {
      if (const ItemFn f = view_of<ItemFn>(item.node())) return f;
    }
    return ItemFn();
  }
  Signature sig() const { return fn().sig(); }
  std::string text() const { return to_text(print(*file)); }
};

// A forwarded fragment answers as what it holds; printed, it keeps its
// group.
TEST(Views, SeeThroughInvisibleGroups) {
  Method m("trait T { fn f(&$['a] self, $[mut x]: $[&u8], y: $[Vec<u8>]) -> $[Self] $[{ x }] }");
  ASSERT_TRUE(m.file && m.fn()) << m.toks->source;
  const Signature sig = m.sig();
  std::vector<Node*> params;
  for (Node& p : sig.params()) params.push_back(&p);
  // The receiver counts as a parameter, so `self`, `x` and `y` make three.
  ASSERT_EQ(params.size(), 3u);
  const Receiver recv(params[0]);
  EXPECT_EQ(recv.lifetime().name(), "a");
  const Param x(params[1]);
  EXPECT_EQ(x.pat().kind(), NodeKind::PatIdent);
  // `kind()` looks through the group and reports the pattern inside, while `node()` still returns
  // the outer Forwarded node. An edit that replaces or compares nodes has to know which of the two
  // it holds.
  EXPECT_EQ(x.pat().node()->kind, NodeKind::Forwarded);
  EXPECT_EQ(x.pat().as<PatIdent>().name()->text(), "x");
  EXPECT_TRUE(x.pat().as<PatIdent>().mut_token());
  EXPECT_EQ(x.type().kind(), NodeKind::TypeRef);
  // Asking for a view of another kind gives a null view, so a reference type is not mistaken for a
  // path.
  EXPECT_FALSE(x.type().as<TypePath>());
  const Param y(params[2]);
  EXPECT_EQ(y.type().as<TypePath>().path().segments().back().ident()->text(), "Vec");
  EXPECT_TRUE(sig.ret_type().type().as<TypePath>().path().is_ident("Self"));
  const Block body = m.fn().body();
  // These are the braces written inside `$[{ x }]`, not the invisible delimiters of the group
  // around them.
  ASSERT_TRUE(body.open_brace() && body.close_brace());
  EXPECT_TRUE(body.open_brace()->is_open(Delim::Brace));
}

TEST(Views, PathsWithAForwardedStart) {
  struct Case {
    const char* type;
    const char* segments;
    bool leading_colons;
    bool qself;
  };
  // Nested groups flatten: `$[$[a]::b]::c<u8>` lists a, b and c. Leading colons and a qualified
  // self type are found inside the group too, and for `<T as Tr>::A` the trait's own path adds no
  // segment, leaving just A.
  const Case cases[] = {
      {"a::b", "a b", false, false},
      {"$[::a::b]::c", "a b c", true, false},
      {"$[$[a]::b]::c<u8>", "a b c", false, false},
      {"<T as Tr>::A", "A", false, true},
      {"$[<T>::A]::B", "A B", false, true},
  };
  for (const Case& c : cases) {
    auto g = with_invisible_groups(c.type);
    Arena arena;
    Parser parser(arena, g->tokens);
    Node* n = parser.parse_all([&] { return parser.parse_type(); });
    ASSERT_TRUE(n) << c.type << ": " << parser.error().message;
    const Path path = Type(n).as<TypePath>().path();
    std::string names;
    for (const PathSegment seg : path.segments()) {
      if (!names.empty()) names += ' ';
      names += std::string(seg.ident()->text());
    }
    EXPECT_EQ(names, c.segments) << c.type;
    EXPECT_EQ(path.has_leading_colons(), c.leading_colons) << c.type;
    EXPECT_EQ(path.has_qself(), c.qself) << c.type;
  }
}

// Edits through the setters: the tree still fits its grammar, and lists get
// a separator only where one is missing.
TEST(Views, EditsKeepTheShape) {
  struct Case {
    const char* method;
    // A plain function pointer, so the edits cannot capture; whatever they need comes from the
    // arena and the signature passed in.
    void (*edit)(Arena&, Signature);
    const char* expected;  // the method after the edit, as Rust text
  };
  const Case cases[] = {
      {"fn f();",
       [](Arena& a, Signature sig) {
         const Generics g = Generics::make(a);
         // `g` is a handle to its node, so the brackets and parameters added after this call still
         // show up in the signature's tree.
         sig.set_generics(a, g);
         g.set_open(a, Tok::punct('<', false, span::call_site()));
         g.set_close(a, Tok::punct('>', false, span::call_site()));
         g.push_param(a, GenericParam::make_lifetime(a, Lifetime::make(a, "a", span::call_site())),
                      span::call_site());
         g.push_param(a, GenericParam::make_lifetime(a, Lifetime::make(a, "b", span::call_site())),
                      span::call_site());
       },
       "fn f<'a, 'b>();"},
      {"fn f<'a,>();",
       [](Arena& a, Signature sig) {
         // The list already ends in a comma, which becomes the separator: the result is `<'a,
         // 'b>`, with neither a doubled comma nor a trailing one.
         sig.generics().push_param(a, GenericParam::make_lifetime(a, Lifetime::make(a, "b", span::call_site())),
                                   span::call_site());
       },
       "fn f<'a, 'b>();"},
      {"fn f<#[x] T, #[y] U: Clone +>();",
       [](Arena& a, Signature sig) {
         for (const GenericParam p : sig.generics().params()) {
           // `T` has no bounds, so this creates the colon and an empty list; `U` already has
           // `Clone +`, whose trailing plus serves as the separator before `'q`.
           p.ensure_bounds(a, span::call_site())
               .push_back(a, Lifetime::make(a, "q", span::call_site()).node(), span::call_site());
         }
       },
       "fn f<#[x] T: 'q, #[y] U: Clone + 'q>();"},
      {"fn f<T: Clone>() -> u8;",
       [](Arena& a, Signature sig) {
         for (const GenericParam p : sig.generics().params()) p.remove_bounds();
         sig.set_where_clause(a, WhereClause::make(a, Tok::ident("where", span::call_site())));
         // An empty Generated node prints no tokens, so putting it in the return type's place
         // makes `-> u8` vanish from the output.
         sig.set_ret_type(a, a.make(NodeKind::Generated));
       },
       "fn f<T>() where;"},
      {"fn f(&self, x: &u8, mut self_: u8);",
       [](Arena& a, Signature sig) {
         for (Node& p : sig.params()) {
           // `&self` views as a Receiver and not as a Param, so after this line the loop skips it.
           if (const Receiver r = view_of<Receiver>(&p)) r.set_lifetime(a, Lifetime::make(a, "r", span::call_site()));
           const Param typed = view_of<Param>(&p);
           if (!typed) continue;
           if (const TypeRef ref = typed.type().as<TypeRef>()) {
             ref.set_lifetime(a, Lifetime::make(a, "x", span::call_site()));
             // Renames the lifetime set one line earlier, in place; the expected `&'y u8` shows
             // that the second edit reached the tree.
             ref.lifetime().set(a, "y", span::call_site());
           } else {
             typed.pat().as<PatIdent>().remove_binding_modes();
           }
         }
       },
       "fn f(&'r self, x: &'y u8, self_: u8);"},
  };
  for (const Case& c : cases) {
    Method m(std::string("trait T { ") + c.method + " }");
    ASSERT_TRUE(m.file && m.fn()) << c.method;
    c.edit(m.arena, m.sig());
    EXPECT_EQ(check_shape(*m.file), "") << c.method;
    // Both sides go through `spaced`, so the expected text can be written as ordinary Rust without
    // matching the printer's spacing.
    EXPECT_EQ(spaced(print(*m.fn().node())), spaced(c.expected)) << c.method;
  }
}

TEST(Views, WherePredicates) {
  Method m("trait T { fn f() where for<'a> $[F]: Fn(&'a u8), 'b: 'c + 'd; }");
  ASSERT_TRUE(m.file && m.fn());
  std::vector<std::string> seen;
  for (const WherePredicate pred : m.sig().where_clause().predicates()) {
    // Null for the lifetime predicate `'b: 'c + 'd`, so the null test is what tells the two sorts
    // of predicate apart and decides whether `lifetime()` may be read.
    const Type ty = pred.bounded_type();  // `$[F]`, a path seen through its group
    const std::string what = ty ? (ty.as<TypePath>() ? "path" : "type")
                                : "'" + std::string(pred.lifetime().name());
    seen.push_back(what + ": " + spaced(print(*pred.bounds().node())));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"path: Fn ( & ' a u8 )", "'b: ' c + ' d"}));
}

// A child the tree lacks is a null view, which tests false.
TEST(Views, AbsentChildrenAreNullViews) {
  Method m("trait T { fn f(u8); }");
  ASSERT_TRUE(m.file && m.fn());
  EXPECT_FALSE(m.fn().body());
  EXPECT_FALSE(m.sig().generics());
  EXPECT_FALSE(m.sig().ret_type());
  EXPECT_FALSE(m.sig().where_clause());
  EXPECT_EQ(m.sig().async_token(), nullptr);
  // `fn f(u8);` has a parameter with a type and no name: it still views as a Param, with only its
  // pattern null.
  const Param anonymous(&*m.sig().params().begin());
  EXPECT_FALSE(anonymous.pat());
  EXPECT_TRUE(anonymous.type());
  EXPECT_FALSE(view_of<Receiver>(anonymous.node()));
}

}  // namespace
}  // namespace quorvel::testing
