// Attributes, visibility, macro invocations, and the look-ahead that tells
// whether an item starts at the cursor.

#include "syntax/parse_item_internal.h"
#include "syntax/parse_type_internal.h"

namespace quorvel {

namespace {

// ---- Token tests ---------------------------------------------------------------

bool is_word(const Tok* t, std::string_view word) { return t && t->is_ident(word); }

// Words reserved since edition 2018 that edition 2015 code uses as names.
bool is_edition_2015_name(const Tok& t) {
  return t.is_ident_in({"async", "await", "dyn", "try"});
}

// An item name at tree `n` after `const` or `static`: a plain name, or an
// edition 2015 name followed by its `:` (`static async: u32`), so that
// `const async || ..` and `static async || ..` stay closures.
bool peek_value_name(const Parser& p, int n) {
  const Tok* t = p.peek(n);
  if (!t) return false;
  if (items::is_name(*t)) return true;
  return is_edition_2015_name(*t) && types::peek_single_colon(p, n + 1);
}

// A group's tokens follow its Open in the flat stream, and the group always
// ends with its Close, so `open[1]` (and `open[2]` when `open[1]` is not the
// Close) are inside the stream.
//
// `(crate)`, `(self)`, `(super)` or `(in ...)`: the restriction of
// `pub(...)`. Anything else in parentheses after `pub` (a tuple-struct field
// type such as `pub (crate::A, B)`) is not.
bool is_restriction_group(const Tok* open) {
  if (!open || !open->is_open(Delim::Paren)) return false;
  const Tok& first = open[1];
  if (first.is_close()) return false;
  if (first.is_ident("in")) return true;
  bool word = first.is_ident_in({"crate", "self", "super"});
  return word && open[2].is_close();
}

// Skips function qualifiers from tree `n` (`const`, `async`, `gen`,
// `unsafe`, `safe`, `extern "abi"`) and tells whether `fn` follows.
bool fn_after_qualifiers(const Parser& p, int n) {
  for (int k = n;; ++k) {
    const Tok* t = p.peek(k);
    if (!t || t->kind != TokKind::Ident || t->raw) return false;
    if (t->is_ident("fn")) return true;
    if (t->is_ident("extern")) {
      if (p.peek_literal(k + 1)) ++k;
      continue;
    }
    if (!t->is_ident_in({"const", "async", "gen", "unsafe", "safe"})) return false;
  }
}

// `unsafe` at tree `n`, then what it qualifies.
items::Head classify_unsafe(const Parser& p, int n) {
  using items::Head;
  if (fn_after_qualifiers(p, n)) return Head::Fn;
  const Tok* next = p.peek(n + 1);
  if (is_word(next, "trait")) return Head::Trait;
  if (is_word(next, "auto") && p.peek_keyword("trait", n + 2)) return Head::Trait;
  if (is_word(next, "impl")) return Head::Impl;
  if (is_word(next, "mod")) return Head::Mod;
  if (is_word(next, "static")) return Head::Static;
  if (is_word(next, "extern")) {
    int brace = p.peek_literal(n + 2) ? n + 3 : n + 2;
    if (p.peek_open(Delim::Brace, brace)) return Head::ForeignMod;
  }
  return Head::None;
}

// `extern` at tree `n`: a crate, a function, or a block of foreign items.
items::Head classify_extern(const Parser& p, int n) {
  using items::Head;
  if (p.peek_keyword("crate", n + 1)) return Head::ExternCrate;
  if (fn_after_qualifiers(p, n)) return Head::Fn;
  int brace = p.peek_literal(n + 1) ? n + 2 : n + 1;
  return p.peek_open(Delim::Brace, brace) ? Head::ForeignMod : Head::None;
}

// `const` at tree `n`: a const item, a const function, or a const trait or
// impl (`const trait A {}`, `const impl A for B {}`); `const { }` and
// `const || ..` are expressions.
items::Head classify_const(const Parser& p, int n) {
  using items::Head;
  if (fn_after_qualifiers(p, n)) return Head::Fn;
  const Tok* next = p.peek(n + 1);
  if (is_word(next, "_") || peek_value_name(p, n + 1)) return Head::Const;
  Head then = items::classify_head(p, n + 1);
  return then == Head::Trait || then == Head::Impl ? then : Head::None;
}

// The item keywords that decide on the next token only.
items::Head classify_contextual(const Parser& p, int n, std::string_view word) {
  using items::Head;
  const Tok* next = p.peek(n + 1);
  bool next_ident = next && next->kind == TokKind::Ident;
  if (word == "union") return next && items::is_name(*next) ? Head::Union : Head::None;
  if (word == "auto") return is_word(next, "trait") ? Head::Trait : Head::None;
  // `static x` and `static mut x`, not the closure `static || ..`.
  if (word == "static") {
    bool named = is_word(next, "mut") || peek_value_name(p, n + 1);
    return named ? Head::Static : Head::None;
  }
  if (word == "macro") return next_ident ? Head::Macro2 : Head::None;
  if (word == "macro_rules") {
    bool named = p.peek_punct('!', n + 1) && !p.peek_op("!=", n + 1) && p.peek_ident(n + 2);
    return named ? Head::MacroRules : Head::None;
  }
  if (word == "safe") {
    if (fn_after_qualifiers(p, n)) return Head::Fn;
    return is_word(next, "static") ? Head::Static : Head::None;
  }
  if (word == "async" || word == "gen") {
    return fn_after_qualifiers(p, n) ? Head::Fn : Head::None;
  }
  return Head::None;
}

// The keywords that start an item on their own.
struct KeywordHead {
  std::string_view word;
  items::Head head;
};
constexpr KeywordHead kKeywordHeads[] = {
    {"fn", items::Head::Fn},     {"struct", items::Head::Struct}, {"enum", items::Head::Enum},
    {"trait", items::Head::Trait}, {"impl", items::Head::Impl},   {"mod", items::Head::Mod},
    {"use", items::Head::Use},   {"type", items::Head::Type},
};

// `path ! name`: a macro invocation with a name, which is an item in every
// position (`foo! bar { .. }`).
bool peek_named_macro(const Parser& p) {
  int i = 0;
  if (p.peek_op("::")) i = 2;
  for (;;) {
    const Tok* t = p.peek(i);
    if (!t || !types::is_segment_ident(*t)) return false;
    ++i;
    if (!p.peek_op("::", i)) break;
    i += 2;
  }
  return p.peek_punct('!', i) && !p.peek_op("!=", i) && p.peek_ident(i + 1);
}

// `# [` or, for inner attributes, `# ! [`.
bool peek_outer_attr(const Parser& p) {
  return p.peek_punct('#') && p.peek_open(Delim::Bracket, 1);
}

// After the path: the attribute's arguments, kept as raw token trees.
void bump_rest_raw(Parser& p, Node* into) {
  while (!p.at_end()) p.bump_tree(into);
}

Node* parse_group_meta(Parser& p);

// The contents of `[ ... ]`: `unsafe(...)` or a path, then raw tokens. A
// forwarded `$m:meta` arrives in an invisible group: a Forwarded node around
// a Meta, whose contents are read the same way, inside the group.
bool parse_attr_contents(Parser& p, Node* attr) {
  if (p.peek_open(Delim::None)) {
    Node* group = parse_group_meta(p);
    if (!group) return false;
    p.push(attr, group);
  } else if (p.peek_keyword("unsafe") && p.peek_open(Delim::Paren, 1)) {
    p.bump(attr);
    p.bump_tree(attr);
  } else {
    Node* path = p.parse_path(PathStyle::Mod);
    if (!path) return false;
    p.push(attr, path);
  }
  bump_rest_raw(p, attr);
  return true;
}

// Open(none) Meta Close(none): the contents of an attribute forwarded in an
// invisible group, groups inside it read as Meta nodes in turn.
Node* parse_group_meta(Parser& p) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* group = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  if (!p.enter(group, Delim::None, saved)) return nullptr;
  Node* meta = p.make(NodeKind::Meta);
  if (!parse_attr_contents(p, meta)) return nullptr;
  p.push(group, meta);
  if (!p.leave(group, saved)) return nullptr;
  return group;
}

// `#[path args]` / `#![path args]`.
Node* parse_attr_with(Parser& p, bool inner) {
  Parser::DepthGuard g(p);
  if (!g) return nullptr;
  Node* attr = p.make(NodeKind::Attr);
  if (!p.expect_punct(attr, '#')) return nullptr;
  if (inner && !p.expect_punct(attr, '!')) return nullptr;
  uint32_t saved = 0;
  if (!p.enter(attr, Delim::Bracket, saved)) return nullptr;
  if (!parse_attr_contents(p, attr)) return nullptr;
  if (!p.leave(attr, saved)) return nullptr;
  return attr;
}

// A visibility forwarded in an invisible group (`$vis:vis`): a Forwarded
// node around the visibility, or around an empty Vis for an empty group.
// Anything else is not a visibility, and the cursor stays where it was.
Node* parse_group_vis(Parser& p) {
  Parser::Mark start = p.mark();
  Node* group = p.make(NodeKind::Forwarded);
  uint32_t saved = 0;
  p.enter(group, Delim::None, saved);
  Node* inner = p.at_end() ? p.make(NodeKind::Vis) : p.parse_vis_opt();
  if (!inner || !p.at_end()) {
    p.reset(start);
    return nullptr;
  }
  p.push(group, inner);
  p.leave(group, saved);
  return group;
}

}  // namespace

// ---- Look-ahead shared with the item grammar ------------------------------------

bool items::is_name(const Tok& t) {
  return t.kind == TokKind::Ident && (t.raw || (t.text() != "_" && !is_reserved_keyword(t.text())));
}

bool items::expect_item_name(Parser& p, Node* into) {
  const Tok* t = p.peek();
  if (!t || !is_edition_2015_name(*t)) return p.expect_name(into);
  p.bump(into);
  return true;
}

items::Head items::classify_head(const Parser& p, int n) {
  const Tok* t = p.peek(n);
  if (!t || t->kind != TokKind::Ident || t->raw) return Head::None;
  for (const KeywordHead& k : kKeywordHeads) {
    if (t->is_ident(k.word)) return k.head;
  }
  std::string_view w = t->text();
  if (w == "const") return classify_const(p, n);
  if (w == "unsafe") return classify_unsafe(p, n);
  if (w == "extern") return classify_extern(p, n);
  return classify_contextual(p, n, w);
}

int items::vis_width(const Parser& p) {
  if (p.peek_keyword("pub")) return is_restriction_group(p.peek(1)) ? 2 : 1;
  if (p.peek_keyword("crate") && !p.peek_op("::", 1)) return 1;
  if (p.peek_open(Delim::None)) return 1;
  return 0;
}

bool items::peek_default_qualifier(const Parser& p, int n) {
  if (!p.peek_keyword("default", n)) return false;
  Head next = classify_head(p, n + 1);
  return next == Head::Fn || next == Head::Const || next == Head::Type || next == Head::Impl;
}

bool Parser::peek_item_start() const {
  int n = items::vis_width(*this);
  if (items::peek_default_qualifier(*this, n)) ++n;
  if (items::classify_head(*this, n) != items::Head::None) return true;
  return n == 0 && peek_named_macro(*this);
}

bool Parser::peek_inner_attr() const {
  return peek_punct('#') && peek_punct('!', 1) && peek_open(Delim::Bracket, 2);
}

// ---- Attributes --------------------------------------------------------------------

// `#[path args]`
Node* Parser::parse_attr() { return parse_attr_with(*this, false); }

// `#![path args]`
Node* Parser::parse_inner_attr() { return parse_attr_with(*this, true); }

bool Parser::parse_outer_attrs(Node* into) {
  while (peek_outer_attr(*this)) {
    Node* attr = parse_attr();
    if (!attr) return false;
    push(into, attr);
  }
  return true;
}

bool Parser::parse_inner_attrs(Node* into) {
  while (peek_inner_attr()) {
    Node* attr = parse_inner_attr();
    if (!attr) return false;
    push(into, attr);
  }
  return true;
}

// ---- Visibility ----------------------------------------------------------------------

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, `crate`,
// or a forwarded `$vis` group.
Node* Parser::parse_vis_opt() {
  DepthGuard g(*this);
  if (!g) return nullptr;
  if (peek_open(Delim::None)) return parse_group_vis(*this);
  if (peek_keyword("crate") && !peek_op("::", 1)) {
    Node* vis = make(NodeKind::Vis);
    bump(vis);
    return vis;
  }
  if (!peek_keyword("pub")) return nullptr;
  Node* vis = make(NodeKind::Vis);
  bump(vis);
  if (!is_restriction_group(peek())) return vis;
  uint32_t saved = 0;
  enter(vis, Delim::Paren, saved);
  if (peek_keyword("in")) {
    bump(vis);
    Node* path = parse_path(PathStyle::Mod);
    if (!path) return nullptr;
    push(vis, path);
  } else {
    bump(vis);
  }
  if (!leave(vis, saved)) return nullptr;
  return vis;
}

// ---- Macro invocations ------------------------------------------------------------------

// `path ! name? (..)` / `[..]` / `{..}`, at the `!` after the path.
Node* Parser::parse_macro_call(Node* path) {
  DepthGuard g(*this);
  if (!g) return nullptr;
  Node* mac = make(NodeKind::MacroCall);
  push(mac, path);
  if (!expect_punct(mac, '!')) return nullptr;
  if (peek_ident()) bump(mac);
  const Tok* t = peek();
  if (!t || t->kind != TokKind::Open || t->delim == Delim::None) {
    return fail_expected("`(`, `[` or `{`");
  }
  bump_tree(mac);
  return mac;
}

}  // namespace quorvel
