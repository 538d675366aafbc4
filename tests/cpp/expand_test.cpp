// The attribute's output in parts: fragments of rewritten signatures and
// bodies, the span rules that matter for diagnostics and hygiene, and the
// errors. Whole expansions are golden files: tests/expand/*.rs beside the
// .expanded output that CTest compares.
#include <gtest/gtest.h>

#include "expand_support.h"

namespace quorvel::testing {
namespace {

// ---- Fragments of the rewritten signature --------------------------------------

struct FragmentCase {
  // Becomes the last part of the gtest test name, so within one suite it must be unique, not
  // empty, and made of letters, digits and underscores only.
  const char* name;
  // Given to the attribute with empty arguments. At least one method must really be rewritten,
  // because the test first looks for the boxed return type in the output.
  const char* input;     // a whole item with an async method
  // Must lex on its own. `spaced` turns text that does not lex into a `lex error:` message, and
  // searching for that would say nothing about the output.
  const char* fragment;  // Rust text that must appear in the output, or must not
  // False means the fragment may stand nowhere in the output, which includes the trait or impl
  // header and the method body as well as the signature.
  bool present;
};

// Shared by the FragmentCase suites below. gtest puts the suite's prefix in front, as in
// `SelfBounds/SignatureFragments.AppearOrNot/mut_ref_needs_send`, so two suites may use the same
// case name.
std::string fragment_case_name(const ::testing::TestParamInfo<FragmentCase>& info) {
  return info.param.name;
}

// One test body serves several suites, each holding the cases for one part of the rewrite. A new
// case normally needs just a new table row.
class SignatureFragments : public ::testing::TestWithParam<FragmentCase> {};

// The call must succeed and rewrite the method (its boxed return type is in
// the output) before the fragment is looked for: a fragment that must be
// absent is also absent from a failed or skipped expansion.
TEST_P(SignatureFragments, AppearOrNot) {
  const FragmentCase& c = GetParam();
  // `run_attribute` also has the parsed and the rewritten tree checked against the grammar of
  // their kinds, so a misfit shows up as `ok` being false even when the fragment would have been
  // found.
  auto e = run_attribute("", c.input);
  ASSERT_TRUE(e->out.ok) << c.input << "\n  internal failure: " << e->out.message;
  // Spacing flags are dropped and tokens stand one space apart, so `Self::g` becomes `Self : : g`.
  // The fragment goes through the same conversion, and the layout of either text makes no
  // difference.
  const std::string out = spaced(e->out.tokens);
  // The searched text stops right after `Output =`, so that it fits whatever type the method
  // returns.
  ASSERT_NE(out.find(spaced("-> ::core::pin::Pin<Box<dyn ::core::future::Future<Output =")),
            std::string::npos)
      << c.input << "\n  not rewritten: " << out;
  // This is a search in text, not in tokens, so a fragment can match more than it seems to.
  // `Self:` is spaced as `Self :`, which is also the start of `Self : : g`; that is why
  // `no_self_no_bound` has a body that does not mention `Self`. Likewise `let v` would match `let
  // value`.
  EXPECT_EQ(out.find(spaced(c.fragment)) != std::string::npos, c.present)
      << c.input << "\n  output: " << out << "\n  fragment: " << c.fragment;
}

// The bounds follow from what the boxed future captures. `&Self` is Send only if `Self` is Sync,
// `&mut Self` and `Box<Self>` need Send, and `Arc<Self>` needs both. A Sync supertrait removes
// just the Sync part. Without a default body nothing is captured yet, so `'quorvel` stands alone,
// and impls get no bound. The `core::marker::Sync` case must search for the longer `Self:
// ::core::marker::Sync`, since `marker::Sync` already stands in that trait's own header.
INSTANTIATE_TEST_SUITE_P(
    SelfBounds, SignatureFragments,
    ::testing::Values(
        FragmentCase{"shared_ref_needs_sync", "trait T { async fn f(&self) {} }", "Self: ::core::marker::Sync + 'quorvel", true},
        FragmentCase{"sync_supertrait_shared_ref", "trait T: Sync { async fn f(&self) {} }", "Self: 'quorvel", true},
        FragmentCase{"sync_supertrait_adds_no_sync", "trait T: Sync { async fn f(&self) {} }", "marker::Sync", false},
        FragmentCase{"mut_ref_needs_send", "trait T { async fn f(&mut self) {} }", "Self: ::core::marker::Send + 'quorvel", true},
        FragmentCase{"box_needs_send", "trait T { async fn f(self: Box<Self>) {} }", "Self: ::core::marker::Send + 'quorvel", true},
        FragmentCase{"arc_needs_sync_and_send", "trait T { async fn f(self: Arc<Self>) {} }",
                     "Self: ::core::marker::Sync + ::core::marker::Send + 'quorvel", true},
        FragmentCase{"sync_supertrait_arc_needs_send", "trait T: Sync { async fn f(self: Arc<Self>) {} }",
                     "Self: ::core::marker::Send + 'quorvel", true},
        FragmentCase{"arc_with_allocator_needs_send", "trait T { async fn f(self: Arc<Self, A>) {} }", "Self: ::core::marker::Send + 'quorvel", true},
        FragmentCase{"declared_method_has_no_auto_bound", "trait T { async fn f(&self); }", "Self: 'quorvel;", true},
        FragmentCase{"self_type_in_body_needs_send", "trait T { async fn f() -> u8 { Self::g() } }", "Self: ::core::marker::Send + 'quorvel", true},
        FragmentCase{"no_self_no_bound", "trait T { async fn f() -> u8 { 1 } }", "Self:", false},
        FragmentCase{"impl_adds_no_self_bound", "impl T for X { async fn f() -> u8 { Self::g() } }", "Self: 'quorvel", false},
        FragmentCase{"core_marker_sync_supertrait", "trait T: core::marker::Sync { async fn f(&self) {} }", "Self: ::core::marker::Sync", false},
        FragmentCase{"marker_sync_path_is_not_sync", "trait T: marker::Sync { async fn f(&self) {} }", "::core::marker::Sync + 'quorvel", true}),
    fragment_case_name);

// These methods have no body, so the cases show the signature alone. A plain binding loses `mut`
// and `ref`, while a destructuring pattern is replaced by `__argN`. N is the parameter's position
// with the receiver counted: the tuple after `&self` is `__arg1`, and without a receiver it is
// `__arg0`. A parameter whose type is directly a reference keeps its pattern, but parentheses
// around that reference are enough to lose this, as `tuple_in_parens_behind_ref` shows.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SignatureFragments,
    ::testing::Values(
        FragmentCase{"mut_binding", "trait T { async fn f(&self, mut x: u8); }", "(&'life0 self, x: u8)", true},
        FragmentCase{"ref_mut_binding", "trait T { async fn f(&self, ref mut x: u8); }", "(&'life0 self, x: u8)", true},
        FragmentCase{"tuple_with_mut", "trait T { async fn f(&self, (mut a, b): (u8, u8)); }", "mut __arg1: (u8, u8)", true},
        FragmentCase{"tuple_behind_ref", "trait T { async fn f(&self, (a, b): &(u8, u8)); }", "(a, b): &'life1 (u8, u8)", true},
        FragmentCase{"mut_ref_binding", "trait T { async fn f(&self, mut r: &u8); }", "mut r: &'life1 u8", true},
        FragmentCase{"mut_self", "trait T { async fn f(mut self); }", "(self)", true},
        FragmentCase{"mut_ref_self", "trait T { async fn f(&mut self); }", "(&'life0 mut self)", true},
        FragmentCase{"tuple_without_receiver", "trait T { async fn f((a, b): (u8, u8)); }", "(__arg0: (u8, u8))", true},
        FragmentCase{"tuple_in_parens_behind_ref", "trait T { async fn f(&self, (a, b): (&(u8, u8))); }", "__arg1: (&'life1 (u8, u8))", true}),
    fragment_case_name);

// The order in the generics is the user's lifetimes, then the numbered ones, then `'quorvel`, then
// type parameters. Bounds move to the where clause with `'quorvel` first, which leaves a bare `+`
// when there were none. A parameter with an attribute keeps its bounds in place, with `'quorvel`
// added last. Inside `impl Trait` the added lifetime makes a sum of bounds, so parentheses are
// needed after `&`, `->` and `*const`, where Rust does not take a bare sum.
INSTANTIATE_TEST_SUITE_P(
    Generics, SignatureFragments,
    ::testing::Values(
        FragmentCase{"type_param", "trait T { async fn f<U>(&self); }", "U: 'quorvel +,", true},
        FragmentCase{"type_param_with_bounds", "trait T { async fn f<U: Clone + Default>(&self); }", "U: 'quorvel + Clone + Default", true},
        FragmentCase{"lifetime_params_first", "trait T { async fn f<'a: 'b, 'b>(&self); }", "fn f<'a, 'b, 'life0, 'quorvel>", true},
        FragmentCase{"lifetime_param_bounds", "trait T { async fn f<'a: 'b, 'b>(&self); }", "where 'a: 'quorvel + 'b, 'b: 'quorvel +,", true},
        FragmentCase{"attribute_on_type_param", "trait T { async fn f<#[a] U: Clone>(&self); }", "<'life0, 'quorvel, #[a] U: Clone + 'quorvel>", true},
        FragmentCase{"where_clause_trailing_comma", "trait T { async fn f<U>(&self) where U: Clone,; }", "where U: Clone, U: 'quorvel +,", true},
        FragmentCase{"trait_lifetime_in_argument", "trait Tr<'a> { async fn f(&self, x: &'a u8); }", "'a: 'quorvel,", true},
        FragmentCase{"trait_lifetime_in_return_only", "trait Tr<'a> { async fn f(&self) -> &'a u8; }", "'a:", false},
        FragmentCase{"elided_in_return", "trait T { async fn f(&self) -> &u8; }", "Output = &u8>", true},
        FragmentCase{"impl_trait_argument", "trait T { async fn f(&self, x: impl Into<String>); }", "x: impl 'quorvel + Into<String>", true},
        FragmentCase{"ref_to_impl_trait", "trait T { async fn f(&self, x: &impl Tr); }", "x: &'life1 (impl 'quorvel + Tr)", true},
        FragmentCase{"ref_to_impl_trait_sum", "trait T { async fn f(&self, x: &(impl A + B)); }", "x: &'life1 (impl 'quorvel + A + B)", true},
        FragmentCase{"nested_impl_trait", "trait T { async fn f(x: Vec<impl Iterator<Item = impl Display>>); }",
                     "Vec<impl 'quorvel + Iterator<Item = impl 'quorvel + Display>>", true},
        FragmentCase{"impl_trait_in_fn_return", "trait T { async fn f(x: fn() -> impl Tr); }", "fn() -> (impl 'quorvel + Tr)", true},
        FragmentCase{"impl_trait_behind_pointer", "trait T { async fn f(x: *const impl Tr); }", "*const (impl 'quorvel + Tr)", true},
        FragmentCase{"dyn_without_receiver", "trait T { async fn f(x: &dyn Tr); }", "x: &'life0 dyn Tr", true}),
    fragment_case_name);

// Numbers run from left to right over the whole parameter list, the outer reference before the
// inner one, and both `&` and `'_` use one up. With `&self` taking `'life0`, the arguments `&str`,
// `&'_ u8` and `Cow<'_, str>` get 1, 2 and 3. The result of an `Fn(..) -> &u8` argument is
// numbered too, while the `'_` bound of a trait object stays as written.
INSTANTIATE_TEST_SUITE_P(
    Lifetimes, SignatureFragments,
    ::testing::Values(
        FragmentCase{"elided_and_anonymous", "trait T { async fn f(&self, a: &str, b: &'_ u8, c: Cow<'_, str>); }",
                     "(&'life0 self, a: &'life1 str, b: &'life2 u8, c: Cow<'life3, str>)", true},
        FragmentCase{"ref_to_ref", "trait T { async fn f(x: &&u8); }", "x: &'life0 &'life1 u8", true},
        FragmentCase{"ref_in_generic_arg", "trait T { async fn f(x: &Vec<&u8>); }", "x: &'life0 Vec<&'life1 u8>", true},
        FragmentCase{"fn_trait_arguments_and_return", "trait T { async fn f(f: Box<dyn Fn(&u8) -> &u8>); }",
                     "Box<dyn Fn(&'life0 u8) -> &'life1 u8>", true},
        FragmentCase{"anonymous_object_bound", "trait T { async fn f(x: Box<dyn Tr + '_>); }", "x: Box<dyn Tr + '_>", true},
        FragmentCase{"self_typed_ref_receiver", "trait T { async fn f(self: &Self); }", "self: &'life0 Self", true}),
    fragment_case_name);

// The cases cover three parts of the body: arguments bound again inside the block, the return type
// repeated in `None::<..>`, and `self` renamed to `__self`. A return type with `impl Trait` cannot
// be written there and becomes `_`. Renaming leaves alone `self::` paths and nested functions. It
// also reaches into macro arguments, unless `fn` occurs among them at any depth: `m!({ (fn) }
// self)` keeps its `self`, because that token could belong to a function written inside the macro.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SignatureFragments,
    ::testing::Values(
        FragmentCase{"cfg_on_mut_param", "impl T for X { async fn f(&self, #[cfg(feature = \"x\")] mut v: Vec<u8>) {} }",
                     "#[cfg(feature = \"x\")] let mut v = v;", true},
        FragmentCase{"allow_on_param", "impl T for X { async fn f(&self, #[allow(unused)] v: u8) {} }", "let v = v;", true},
        FragmentCase{"cfg_on_ref_param", "impl T for X { async fn f(&self, #[cfg(test)] v: &u8) {} }", "let v", false},
        FragmentCase{"ref_binding", "impl T for X { async fn f(ref v: String) {} }", "let v = v;", true},
        FragmentCase{"at_binding", "impl T for X { async fn f(v @ Some(w): Option<u8>) {} }", "let v = v;", true},
        // A pattern binds from a block moving the argument in when its
        // bindings take all of it, else from the moved argument itself.
        FragmentCase{"or_pattern_binds_whole", "impl T for X { async fn f((Ok(a) | Err(a)): Result<u8, u8>) {} }",
                     "let (Ok(a) | Err(a)) = { let __arg0 = __arg0; __arg0 };", true},
        FragmentCase{"binding_with_subpattern_binds_whole", "impl T for X { async fn f((all @ (a, _), b): Y) {} }",
                     "let (all @ (a, _), b) = { let __arg0 = __arg0; __arg0 };", true},
        FragmentCase{"wild_in_struct_field", "impl T for X { async fn f(P { a, b: _ }: P) {} }",
                     "let __arg0 = __arg0; let P { a, b: _ } = __arg0;", true},
        FragmentCase{"rest_in_tuple_struct", "impl T for X { async fn f(W(a, ..): W) {} }",
                     "let __arg0 = __arg0; let W(a, ..) = __arg0;", true},
        FragmentCase{"empty_struct_pattern", "impl T for X { async fn f(Empty {}: Empty) {} }",
                     "let __arg0 = __arg0; let Empty {} = __arg0;", true},
        FragmentCase{"unit_pattern", "impl T for X { async fn f((): ()) {} }", "let __arg0 = __arg0; let () = __arg0;", true},
        FragmentCase{"path_in_pattern", "impl T for X { async fn f((a, E::Unit): (u8, E)) {} }",
                     "let __arg0 = __arg0; let (a, E::Unit) = __arg0;", true},
        FragmentCase{"macro_in_pattern", "impl T for X { async fn f((a, m!()): (u8, M)) {} }",
                     "let __arg0 = __arg0; let (a, m!()) = __arg0;", true},
        FragmentCase{"mut_ref_self_rebinding", "impl T for X { async fn f(&mut self) {} }", "let mut __self = self;", true},
        FragmentCase{"mut_self_rebinding", "impl T for X { async fn f(mut self) {} }", "let mut __self = self;", true},
        FragmentCase{"unit_return_type", "impl T for X { async fn f(&self) -> () {} }", "None::<()>", true},
        FragmentCase{"impl_trait_return_is_inferred", "impl T for X { async fn f(&self) -> impl Iterator<Item = u8> {} }",
                     "None::<_> { #[allow(unreachable_code)] return __ret; } let __self = self; let __ret: _ =",
                     true},
        FragmentCase{"boxed_dyn_return", "impl T for X { async fn f(&self) -> Box<dyn Fn() + Send> {} }",
                     "None::<Box<dyn Fn() + Send>>", true},
        FragmentCase{"associated_type_return", "trait T { type Out; async fn f() -> Self::Out { 7 } }", "None::<Self::Out>", true},
        FragmentCase{"self_and_self_type", "impl T for X { async fn f(&self) { self.value + 1; Self::from(self); } }",
                     "{ __self.value + 1; Self::from(__self); }", true},
        FragmentCase{"self_module_path", "impl T for X { async fn f(&self) { self::inner::get(); } }", "{ self::inner::get(); }", true},
        FragmentCase{"self_in_format_macro", "impl T for X { async fn f(&self) { format!(\"{}\", self.x); } }",
                     "format!(\"{}\", __self.x);", true},
        FragmentCase{"self_as_macro_argument", "impl T for X { async fn f(&self) { m!(self, fn); m!({ (fn) } self); } }",
                     "m!(self, fn); m!({ (fn) } self);", true},
        FragmentCase{"nested_fn_keeps_self", "impl T for X { async fn f(&self) { fn inner(&self) { self.x } } }",
                     "fn inner(&self) { self.x }", true},
        FragmentCase{"macro_rules_self_renamed", "impl T for X { async fn f(&self) { macro_rules! get { () => { self.x } } } }",
                     "macro_rules! get { () => { __self.x } }", true},
        FragmentCase{"macro_rules_nested_fn_keeps_self", "impl T for X { async fn f(&self) { macro_rules! get { () => { fn f() {} self.x } } } }",
                     "fn f() {} self.x", true}),
    fragment_case_name);

// ---- Spans ---------------------------------------------------------------------

Span output_span(const Expanded& e, std::string_view text, int occurrence = 0) {
  // Looks through the output in order for the given occurrence, counted from 0. It handles
  // identifiers and punctuation and passes over literals and delimiters, so a `Box` or `move` can
  // be looked up but a `(` cannot.
  for (const Tok& t : e.out.tokens) {
    // Punctuation is one character per token, so `->` is looked up as `-`. A lifetime is found by
    // its name without the apostrophe, as in `life0`.
    bool match = t.kind == TokKind::Ident ? t.text() == text
                 : t.kind == TokKind::Punct ? text.size() == 1 && t.ch == text[0]
                                            : false;
    // The count goes down on matches alone, because `&&` skips the decrement otherwise. With
    // `occurrence` 2 the first two matches are passed over and the third one is returned.
    if (match && occurrence-- == 0) return t.span;
  }
  // A miss gives another fallback than `Expanded::item_span`, which returns the call site. A token
  // missing on both sides therefore does not pass as an equal span.
  return span::mixed_site();
}

// Tokens that stand for something the user wrote point at it, so that a compiler message lands in
// the user's source. Names and attributes invented by the rewrite have no such place and get the
// call site.
TEST(ExpansionSpans, SignatureTokensComeFromTheUsersCode) {
  auto e = run_attribute("", "trait Store { async fn get(&self, key: &str) -> Option<u8>; }");
  ASSERT_TRUE(e->out.ok) << e->out.message;
  // The output has no `async` in front of the method any more; its `fn` takes over that position.
  EXPECT_EQ(output_span(*e, "fn"), e->item_span("async"));
  // The method had no generics of its own, so the new `<` borrows the span of the name before it.
  // In the check after this one, `item_span` counts opening delimiters of any shape when asked for
  // `(`: number 0 is the trait's `{` and number 1 the parameter list.
  EXPECT_EQ(output_span(*e, "<"), e->item_span("get"));
  // `>` of the generics: the parameter list's parentheses as a whole.
  EXPECT_EQ(output_span(*e, ">"), e->item_span("(", 1));
  EXPECT_EQ(output_span(*e, "-"), e->item_span("-"));
  // A numbered lifetime is reported at the `&` it names. The receiver's `&` is occurrence 0 and
  // the one of `&str` is occurrence 1.
  EXPECT_EQ(output_span(*e, "life0"), e->item_span("&"));
  EXPECT_EQ(output_span(*e, "life1"), e->item_span("&", 1));
  EXPECT_EQ(output_span(*e, "quorvel"), span::call_site());
  EXPECT_EQ(output_span(*e, "must_use"), span::call_site());
}

TEST(ExpansionSpans, PredicateOfABoundedParameterTakesTheColonsSpan) {
  auto e = run_attribute("", "trait Tr { async fn run<T: Clone>(&self, (a, b): (T, u8)); }");
  ASSERT_TRUE(e->out.ok) << e->out.message;
  // The first colon of the item is the one in `T: Clone`; those of the trait body's parameters
  // come later.
  Span colon = e->item_span(":");
  // `'quorvel` stands in the generics, the return type, then `T: 'quorvel + Clone`.
  EXPECT_EQ(output_span(*e, "quorvel", 2), colon);
  // The name is invented but stands for the user's pattern, so its span joins two things: the
  // position of the pattern and mixed-site resolution. The latter keeps a local variable of the
  // same name in the user's code from being confused with it.
  Span arg = output_span(*e, "__arg1");
  EXPECT_EQ(span::tag_of(arg), span::Tag::InputAtMixed);
  // Occurrence 2 is the pattern `(a, b)`: the trait's `{` counts as 0 and the parameter list as 1.
  EXPECT_EQ(arg, span::resolved_at_mixed(e->item_span("(", 2)));
  // The `->` of a method without a return type is the call site's.
  EXPECT_EQ(output_span(*e, "-"), span::call_site());
}

// Tokens of the wrapper share the span of `async`, the keyword they replace, whereas a renamed
// `self` keeps its own position so that borrow errors point at the right use.
TEST(ExpansionSpans, BodyWrapperTakesTheAsyncSpanAndSelfKeepsItsOwn) {
  auto e = run_attribute("", "impl R for X { async fn run(&self) { self.go() } }");
  ASSERT_TRUE(e->out.ok) << e->out.message;
  Span async_span = e->item_span("async");
  // The first `Box` is the return type's, the second the wrapper's.
  EXPECT_EQ(output_span(*e, "Box", 0), span::call_site());
  EXPECT_EQ(output_span(*e, "Box", 1), async_span);
  EXPECT_EQ(output_span(*e, "move"), async_span);
  // The first `__self` is the binding at the top of the block and takes the receiver's span. The
  // second is the renamed `self` of `self.go()`, the second `self` in the input.
  EXPECT_EQ(output_span(*e, "__self"), e->item_span("self"));
  EXPECT_EQ(output_span(*e, "__self", 1), e->item_span("self", 1));
}

// ---- Errors --------------------------------------------------------------------

struct ErrorCase {
  // Used as the test name, with the same limits as the name of a FragmentCase.
  const char* name;
  // The text between the attribute's parentheses, or an empty string for the bare attribute.
  const char* args;
  const char* input;
  // Compared as a whole, both in the generated `compile_error!` and in `rejection`, so rewording a
  // message in the attribute means changing it here.
  const char* message;
  // True when the error belongs to the attribute as a whole and each token carries the call site;
  // false when it points into the item.
  bool at_call_site;
};

// The message for arguments that do not mention `forward`. The word must match exactly, so
// `forwards` still leads here.
const char* const kArgumentError = "expected #[quorvel] or #[quorvel(?Send)]";
// Chosen once `forward` stands among the arguments, even inside a group as in `(forward)`, so that
// the user sees the forms that go with it.
const char* const kForwardArgumentError =
    "expected #[quorvel], #[quorvel(?Send)], #[quorvel(forward)] or #[quorvel(?Send, forward)]";
// The list names what can still follow at the point of failure. After `unsafe` has been read it
// shrinks, as the `unsafe_fn` case shows, and after `pub` just `trait` is left.
const char* const kNotAnItemStart = "expected one of: `unsafe`, `pub`, `trait`, `impl`";

// Covers mistakes in the arguments and in the item alike, since both are reported in the same way.
class AttributeErrors : public ::testing::TestWithParam<ErrorCase> {};

// A mistake by the user is an ordinary result: `ok` stays true and the output is the error. `ok`
// is false for internal failures, and in `run_attribute` for input that does not lex.
TEST_P(AttributeErrors, BecomeOneCompileError) {
  const ErrorCase& c = GetParam();
  auto e = run_attribute(c.args, c.input);
  ASSERT_TRUE(e->out.ok) << e->out.message;
  // The message holds backquotes and other punctuation, so it is built as a string literal token
  // instead of being pasted between quotes.
  std::string expected = "::core::compile_error! { " + to_string(string_literal(c.message)) + " }";
  // The whole output is compared, which also shows that the rejected item is not passed through
  // next to the error.
  EXPECT_EQ(spaced(e->out.tokens), spaced(expected)) << c.args << " / " << c.input;
  if (c.at_call_site) {
    for (const Tok& t : e->out.tokens) EXPECT_EQ(t.span, span::call_site());
  } else {
    // One token is enough here, as the check is just that the error does not fall back to the call
    // site.
    EXPECT_NE(e->out.tokens[0].span, span::call_site());
  }
  // The same error, as a value for callers that report it themselves.
  EXPECT_TRUE(e->out.rejected());
  EXPECT_EQ(e->out.rejection, c.message);
  // A caller that reports the error itself must point at the same place as the generated
  // `compile_error!`.
  EXPECT_EQ(e->out.rejection_span, e->out.tokens[0].span);
}

// Arguments are judged before the item: `Send` on an inherent impl gives the argument error, not
// the one about trait impls. Commas separate arguments and may not trail, so `?Send,` and
// `forward,` are both refused. An inherent impl is reported at the call site, while the other item
// errors point at a token of the item.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeErrors,
    ::testing::Values(
        ErrorCase{"sync_argument", "Sync", "trait T {}", kArgumentError, true},
        ErrorCase{"send_argument_on_inherent_impl", "Send", "impl X {}", kArgumentError, true},
        ErrorCase{"question_sync", "?Sync", "trait T {}", kArgumentError, true},
        ErrorCase{"question_alone", "?", "trait T {}", kArgumentError, true},
        ErrorCase{"double_question", "??Send", "trait T {}", kArgumentError, true},
        ErrorCase{"trailing_comma", "?Send,", "trait T {}", kArgumentError, true},
        ErrorCase{"two_arguments", "?Send Send", "trait T {}", kArgumentError, true},
        ErrorCase{"send_twice", "?Send, ?Send", "trait T {}", kArgumentError, true},
        ErrorCase{"unknown_word", "fast", "trait T {}", kArgumentError, true},
        ErrorCase{"unknown_word_after_send", "?Send, fast", "trait T {}", kArgumentError, true},
        ErrorCase{"longer_word", "forwards", "trait T {}", kArgumentError, true},
        ErrorCase{"forward_twice", "forward, forward", "trait T {}", kForwardArgumentError, true},
        ErrorCase{"forward_and_send_twice", "?Send, forward, ?Send", "trait T {}",
                  kForwardArgumentError, true},
        ErrorCase{"forward_trailing_comma", "forward,", "trait T {}", kForwardArgumentError, true},
        ErrorCase{"forward_without_comma", "?Send forward", "trait T {}", kForwardArgumentError,
                  true},
        ErrorCase{"forward_unknown_word", "forward, fast", "trait T {}", kForwardArgumentError,
                  true},
        ErrorCase{"forward_in_a_group", "(forward)", "impl T for X {}", kForwardArgumentError,
                  true},
        ErrorCase{"forward_with_a_value", "forward = true", "impl T for X {}",
                  kForwardArgumentError, true},
        ErrorCase{"inherent_impl", "", "impl X { }", "expected a trait impl", true},
        ErrorCase{"struct", "", "struct S;", kNotAnItemStart, false},
        ErrorCase{"enum", "", "enum E {}", kNotAnItemStart, false},
        ErrorCase{"function", "", "fn f() {}", kNotAnItemStart, false},
        ErrorCase{"auto_trait", "", "auto trait A {}", kNotAnItemStart, false},
        ErrorCase{"default_impl", "", "default impl T for X {}", kNotAnItemStart, false},
        ErrorCase{"unsafe_fn", "", "unsafe fn f() {}", "expected one of: `pub`, `trait`, `impl`", false},
        ErrorCase{"pub_struct", "", "pub struct S;", "expected `trait`", false},
        ErrorCase{"two_traits", "", "trait T {} trait U {}", "unexpected token", false}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// ---- Parameter names the rewritten body would shadow -----------------------------

struct ParamNameCase {
  // Follows the same naming limits as the other case tables.
  const char* name;
  const char* input;
  int refused_at;  // the occurrence of `__self` the error is spanned at; -1: expanded
};

// The body starts by binding the receiver as `__self`. A parameter of that name would then
// silently mean something else, so it is refused instead of being rewritten.
class ParameterNames : public ::testing::TestWithParam<ParamNameCase> {};

TEST_P(ParameterNames, SelfIsRefusedWhereTheReceiverWouldShadowIt) {
  const ParamNameCase& c = GetParam();
  auto e = run_attribute("", c.input);
  ASSERT_TRUE(e->out.ok) << c.input << "\n  internal failure: " << e->out.message;
  const std::string out = spaced(e->out.tokens);
  if (c.refused_at < 0) {
    // For accepted names it is enough that no error comes out; the form of the rewritten body is
    // tested elsewhere.
    EXPECT_EQ(out.find("compile_error"), std::string::npos) << c.input << "\n  " << out;
    return;
  }
  const std::string expected =
      "::core::compile_error! { " +
      to_string(string_literal("the parameter name `__self` clashes with the receiver, which the "
                               "rewritten body binds as `__self`: rename the parameter")) +
      " }";
  // One clash turns the whole output into the error, even if other methods of the impl could be
  // rewritten, as in `second_method`.
  EXPECT_EQ(out, spaced(expected)) << c.input;
  const Span at = e->item_span("__self", c.refused_at);
  // `item_span` returns the call site when the occurrence does not exist. Without this check a
  // wrong `refused_at` could make the loop below compare against that fallback.
  ASSERT_NE(at, span::call_site());
  for (const Tok& t : e->out.tokens) EXPECT_EQ(t.span, at) << c.input;
}

// What counts is whether the pattern binds the name. `P { __self, .. }` does, but in `P { __self:
// x }` it is just the field's name, and a macro pattern is not looked into. `second_method`
// expects occurrence 1 because the first method has no receiver and may use the name. `__ret` is
// accepted, although the body has a variable called that as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterNames,
    ::testing::Values(
        ParamNameCase{"impl_method", "impl T for X { async fn f(&self, __self: u8) {} }", 0},
        ParamNameCase{"reference_type", "impl T for X { async fn f(&self, __self: &u8) {} }", 0},
        ParamNameCase{"raw_identifier", "impl T for X { async fn f(&self, r#__self: u8) {} }", 0},
        ParamNameCase{"in_tuple", "trait T { async fn f(&mut self, (a, (__self, _)): (u8, (u8, u8))) {} }", 0},
        ParamNameCase{"field_shorthand", "impl T for X { async fn f(self, P { __self, .. }: P) {} }", 0},
        ParamNameCase{"field_binding", "impl T for X { async fn f(self: Box<Self>, P { x: __self }: P) {} }", 0},
        ParamNameCase{"under_at", "impl T for X { async fn f(&self, all @ (__self, _): (u8, u8)) {} }", 0},
        ParamNameCase{"second_method", "impl T for X { async fn g(__self: u8) {} async fn f(&self, __self: u8) {} }", 1},
        // No receiver, no body or no rewrite: nothing shadows the name.
        ParamNameCase{"no_receiver", "impl T for X { async fn f(__self: u8) -> u8 { __self } }", -1},
        ParamNameCase{"declared_only", "trait T { async fn f(&self, __self: u8); }", -1},
        ParamNameCase{"bodiless_impl_method", "impl T for X { async fn f(&self, __self: u8); }", -1},
        ParamNameCase{"not_async", "impl T for X { fn f(&self, __self: u8) {} }", -1},
        ParamNameCase{"field_name_only", "impl T for X { async fn f(&self, P { __self: x }: P) {} }", -1},
        ParamNameCase{"pattern_macro", "impl T for X { async fn f(&self, m!(__self): M) {} }", -1},
        ParamNameCase{"result_name", "impl T for X { async fn f(&self, __ret: u8) -> u8 { __ret } }", -1}),
    [](const ::testing::TestParamInfo<ParamNameCase>& info) { return std::string(info.param.name); });

// Tokens handed to a sink one at a time, as a caller writing them on gets
// them.
struct CollectingSink final : TokenSink {
  // The tokens in the order of arrival, to be compared with the returned stream index by index.
  TokenStream toks;
  void put(const Tok& t) override { toks.push_back(t); }
};

// With a sink the call gives exactly the tokens it returns otherwise, spans
// included, and returns none itself; an internal failure gives the sink
// nothing.
TEST(AttributeOutputToASink, GetsTheSameTokens) {
  // One case for each kind of outcome: a trait with an async and a plain method, an impl under
  // `?Send`, an error in the item, and an error in the arguments.
  const struct {
    const char* args;
    const char* item;
  } cases[] = {{"", "trait T { async fn f(&self, x: u8) -> u8; fn g(&self) {} }"},
               {"?Send",
                "impl<T: Clone> Tr for S<T> { async fn f(&self) -> T { self.0.clone() } }"},
               {"", "struct S;"},
               {"Sync", "trait T {}"}};
  for (const auto& c : cases) {
    auto e = run_attribute(c.args, c.item);
    ASSERT_TRUE(e->out.ok) << e->out.message;
    // The second run gets its own arena, so nothing is shared with the first except the lexed
    // input. That input already has its argument spans shifted by `run_attribute`, which is why
    // the spans of both runs can be equal.
    Arena arena;
    CollectingSink sink;
    const AttributeOutput out = expand_attribute(arena, e->args.tokens, e->item.tokens,
                                                 ExpandOptions{true, check_shape_text}, sink);
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_TRUE(out.tokens.empty()) << c.item;
    // Fatal on a mismatch, because the loop below uses one index for both streams.
    ASSERT_EQ(sink.toks.size(), e->out.tokens.size()) << c.item;
    for (size_t i = 0; i < sink.toks.size(); ++i) {
      EXPECT_TRUE(same_token(sink.toks[i], e->out.tokens[i], true)) << c.item << " token " << i;
    }
    // A rejection is reported through the return value as well, also when the tokens of the error
    // have gone to the sink.
    EXPECT_EQ(out.rejection, e->out.rejection) << c.item;
    EXPECT_EQ(out.rejection_span, e->out.rejection_span) << c.item;
  }
  auto e = run_attribute("", "trait T { async fn f(&self); }");
  Arena arena;
  CollectingSink sink;
  // Stands in for `check_shape_text` and answers with a non-empty message for whatever tree it is
  // given, which makes the expansion fail internally although the item is fine.
  const auto complain = [](const Node&) { return Text("refused by the test"); };
  const AttributeOutput out =
      expand_attribute(arena, e->args.tokens, e->item.tokens, ExpandOptions{true, complain}, sink);
  EXPECT_FALSE(out.ok);
  // Tokens cannot be taken back once the sink has them, so the tree must be checked before the
  // first one is handed over.
  EXPECT_TRUE(sink.toks.empty());
}

TEST(AttributeArguments, AcceptedForms) {
  // Whitespace between tokens and the order of the two arguments make no difference. An empty
  // trait has nothing to rewrite, so each form must give back the same text.
  for (const char* args : {"", "?Send", "? Send", "forward", "?Send, forward", "forward, ?Send",
                           "forward,?Send"}) {
    auto e = run_attribute(args, "trait T {}");
    ASSERT_TRUE(e->out.ok);
    // `ok` is true for a refused argument too. It is this comparison that shows the form was
    // accepted, since a refusal would give a `compile_error!`.
    EXPECT_EQ(spaced(e->out.tokens), spaced("trait T {}")) << args;
  }
}

// `forward` changes bodies only: a trait's declared methods, and `?Send`,
// come out as without it; a default body keeps its signature.
TEST(AttributeArguments, ForwardChangesOnlyBodies) {
  // Neither method has a body, so `forward` has nothing to change here; `g` is not async and
  // checks that plain methods stay as they are.
  const char* trait = "trait T { async fn f(&self, x: u8) -> u8; fn g(&self); }";
  EXPECT_EQ(expand_spaced("forward", trait), expand_spaced("", trait));
  EXPECT_EQ(expand_spaced("forward, ?Send", trait), expand_spaced("?Send", trait));
  EXPECT_EQ(expand_spaced("?Send, forward", trait), expand_spaced("?Send", trait));
  const char* with_default = "trait T { async fn f(&self, x: u8) -> u8 { x } }";
  const std::string plain = expand_spaced("", with_default);
  const std::string forwarded = expand_spaced("forward", with_default);
  // Cuts the default form just before its body. The search text is the spaced form of `{
  // Box::pin`, so the head holds the trait header and the complete signature.
  const std::string head = plain.substr(0, plain.find(" { Box : : pin"));
  // If the body's start is not found, `substr` returns the whole text. Stopping here keeps such a
  // head from being taken for a signature.
  ASSERT_NE(head, plain);
  EXPECT_EQ(forwarded.substr(0, head.size()), head);
  // A nested function cannot use the `Self` of the trait around it, so it takes the type as a
  // parameter of its own. That parameter repeats the trait as a bound, is `?Sized` because `Self`
  // in a trait may be unsized, and has the Sync bound that `&self` calls for.
  EXPECT_NE(forwarded.find(spaced("fn __quorvel < 'quorvel , __QuorvelSelf : T + ? Sized + "
                                  ":: core :: marker :: Sync > (__self : & 'quorvel "
                                  "__QuorvelSelf , x : u8 ,)")),
            std::string::npos)
      << forwarded;
  // The method's own body then passes `Self`, the receiver and the arguments on to the nested
  // function.
  EXPECT_NE(forwarded.rfind(spaced("__quorvel :: < Self , > (self , x ,)")), std::string::npos)
      << forwarded;
}

// Under `forward` an impl method keeps the signature and the attributes of
// the default form; only the body differs.
TEST(AttributeArguments, ForwardKeepsTheSignature) {
  // The attribute and the reference argument are there on purpose: the first must stay in the head
  // compared below, and the second needs a lifetime in the nested function.
  const char* impl = "impl T for X { #[inline] async fn f(&self, x: &u8) -> u8 { *x } }";
  const std::string plain = expand_spaced("", impl);
  const std::string forwarded = expand_spaced("forward", impl);
  const std::string head = plain.substr(0, plain.find(" { Box : : pin"));
  ASSERT_NE(head, plain);
  EXPECT_EQ(forwarded.substr(0, head.size()), head);
  // In an impl the type is known, so `Self` is written as `X` and no type parameter is needed.
  // Both references use the single lifetime `'quorvel` in place of the numbered ones of the outer
  // signature.
  EXPECT_NE(forwarded.find(spaced("fn __quorvel < 'quorvel > (__self : & 'quorvel X , x : & 'quorvel u8 ,)")),
            std::string::npos)
      << forwarded;
  EXPECT_NE(forwarded.rfind(spaced("__quorvel (self , x ,)")), std::string::npos) << forwarded;
}

TEST(AnnotatedItem, AcceptedHeadsKeepTheirAttributesInOrder) {
  // With empty bodies there is nothing to rewrite, so input and output must agree token by token.
  // The cases go through the heads the parser accepts, the negative impl among them.
  EXPECT_EQ(expand_spaced("", "#[a] #[b] unsafe trait T {}"), spaced("#[a] #[b] unsafe trait T {}"));
  EXPECT_EQ(expand_spaced("", "pub unsafe trait T {}"), spaced("pub unsafe trait T {}"));
  EXPECT_EQ(expand_spaced("", "unsafe impl T for X {}"), spaced("unsafe impl T for X {}"));
  EXPECT_EQ(expand_spaced("", "impl !T for X {}"), spaced("impl !T for X {}"));
  // Inner attributes stay at the start of the body, in order, with their
  // spans; the item's outer attributes stay in front of it.
  auto e = run_attribute(
      "", "/// doc\nimpl T for X { #![allow(x)] //! inner doc\n #![cfg_attr(a, deny(y))] }");
  ASSERT_TRUE(e->out.ok);
  // Doc comments come out as `#[doc = ".."]` or `#![doc = ".."]`, and the space after the comment
  // marker is part of the string.
  EXPECT_EQ(spaced(e->out.tokens),
            spaced("#[doc = \" doc\"] impl T for X { #![allow(x)] #![doc = \" inner doc\"] "
                   "#![cfg_attr(a, deny(y))] }"));
  // Equal text does not prove that a token was carried over, since one made anew would look the
  // same. The span of `allow` tells the two apart.
  const Span allow = e->item_span("allow");
  bool kept = false;
  for (const Tok& t : e->out.tokens) kept |= t.is_ident("allow") && t.span == allow;
  EXPECT_TRUE(kept);
}

// Which methods take the forwarding form under `forward`, and which keep
// the default form because the nested function could not say the same.
struct ForwardCase {
  // Shown in the test name, within the same limits as in the tables above.
  const char* name;
  const char* item;
  // True when a nested `__quorvel` function is expected, false when the method must fall back to
  // the default body.
  bool forwards;
};

// Falling back is not an error: such a method still expands, just without the nested function.
class ForwardForms : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardForms, ForwardOnlyWhereTheMeaningStays) {
  const ForwardCase& c = GetParam();
  const std::string out = expand_spaced("forward", c.item);
  // The `fn` in the search text matters. In `nested_name_in_body` the user's code calls something
  // named `__quorvel`, and that must not count as the forwarding form.
  EXPECT_EQ(out.find("fn __quorvel") != std::string::npos, c.forwards) << out;
  // Either way the signature is the default form's.
  const std::string plain = expand_spaced("", c.item);
  const size_t body = plain.find(" { Box : : pin");
  // Guards the prefix comparison below: with no position for the body, the whole outputs would be
  // compared instead of the signatures.
  ASSERT_NE(body, std::string::npos) << plain;
  EXPECT_EQ(out.substr(0, body), plain.substr(0, body));
}

// `Self` may be used as a type, as the start of a path, or in a struct literal of a type without
// generics, but not as a value or constructor, nor inside a macro or nested item. `Self::A` needs
// a definition in the same impl that is not `impl Trait`. A local `struct X` also prevents
// forwarding, because `X` written for `Self` would then name the wrong type. Attributes such as
// `doc`, `allow` and `inline` do no harm, while an attribute macro or a `cfg_attr` keeps the
// default form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardForms,
    ::testing::Values(
        ForwardCase{"references", "impl T for X { async fn f(&self, a: &u8) -> u8 { *a } }", true},
        ForwardCase{"by_value_self", "impl T for X { async fn f(self) {} }", true},
        ForwardCase{"mut_self", "impl T for X { async fn f(mut self) {} }", true},
        ForwardCase{"pinned", "impl T for X { async fn f(self: Pin<&mut Self>) {} }", true},
        ForwardCase{"self_type", "impl T for X { async fn f() -> Self { Self { a: 1 } } }", true},
        ForwardCase{"self_path", "impl T for X { async fn f() -> u8 { Self::K } }", true},
        ForwardCase{"self_variant_pattern",
                    "impl T for X { async fn f(&self) -> u8 { match self { Self::A => 1 } } }",
                    true},
        ForwardCase{"assoc_type", "impl T for X { type A = u8; async fn f() -> Self::A { 1 } }",
                    true},
        ForwardCase{"generic_impl", "impl<U: Send> T for X<U> { async fn f(&self) {} }", true},
        ForwardCase{"impl_trait_arg", "impl T for X { async fn f(&self, g: impl Send) {} }", true},
        ForwardCase{"plain_attributes",
                    "impl T for X { #[doc = \"d\"] #[allow(unused)] #[inline] #[clippy::msrv = "
                    "\"1.70\"] async fn f(&self) {} }",
                    true},
        ForwardCase{"attribute_macro", "impl T for X { #[instrument] async fn f(&self) {} }",
                    false},
        ForwardCase{"cfg_attr", "impl T for X { #[cfg_attr(x, instrument)] async fn f(&self) {} }",
                    false},
        ForwardCase{"self_value", "impl T for X { async fn f() -> Self { Self } }", false},
        ForwardCase{"self_constructor", "impl T for X { async fn f() -> Self { Self(1) } }",
                    false},
        ForwardCase{"self_in_macro", "impl T for X { async fn f() { m!(Self::K) } }", false},
        ForwardCase{"self_in_nested_item",
                    "impl T for X { async fn f() { fn g() -> Self { todo!() } } }", false},
        ForwardCase{"receiver_in_macro_with_fn",
                    "impl T for X { async fn f(&self) { m!(fn g() {} self) } }", false},
        ForwardCase{"undefined_assoc_type", "impl T for X { async fn f() -> Self::A { 1 } }",
                    false},
        ForwardCase{"impl_trait_assoc_type",
                    "impl T for X { type A = impl Send; async fn f() { let a: Self::A = g(); } }",
                    false},
        ForwardCase{"self_generic_struct_literal",
                    "impl<U> T for X<U> { async fn f() -> Self { Self { a: 1 } } }", false},
        ForwardCase{"shadowing_item",
                    "impl T for X { async fn f() -> u8 { struct X; Self::K } }", false},
        ForwardCase{"borrowed_pattern", "impl T for X { async fn f(&self, (a, b): &(u8, u8)) {} }",
                    false},
        ForwardCase{"cfg_argument", "impl T for X { async fn f(&self, #[cfg(x)] a: u8) {} }",
                    false},
        ForwardCase{"elided_result", "impl T for X { async fn f(&self) -> &u8 { &self.a } }",
                    false},
        ForwardCase{"impl_trait_with_lifetime",
                    "impl T for X { async fn f(&self, g: impl Fn(&u8)) {} }", false},
        ForwardCase{"self_type_with_reference", "impl<'a> T for &'a X { async fn f(&self) {} }",
                    false},
        ForwardCase{"nested_name_in_body", "impl T for X { async fn f() { __quorvel(); } }",
                    false}),
    [](const ::testing::TestParamInfo<ForwardCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::testing
