// The parser's cursor, error state, look-ahead and nesting bound.
#include <climits>
#include <cstring>
#include <utility>

#include "syntax/parser.h"
#include "syntax/stack_limit.h"

namespace quorvel {
namespace {

template <class T>
T smaller(T a, T b) {
  return b < a ? b : a;
}

}  // namespace

// Stack use is later measured as the distance down from the address taken here, so a parser has to
// be built in a frame that encloses its parse calls.
Parser::Parser(Arena& arena, const Tok* toks, size_t count, const NestingLimits& nesting)
    : arena_(arena),
      toks_(toks),
      count_(static_cast<uint32_t>(count)),
      first_node_(arena.node_count()),
      too_deep_(nesting.too_deep),
      stack_base_(frame_address()) {
  max_depth_ += nesting.extra_depth;
  max_tree_depth_ += nesting.extra_depth;
  stack_budget_ = (kStackBudget + nesting.extra_stack) * stack_scale();
  stack_reserve_ = (kStackReserve + nesting.kept_stack) * stack_scale();
  // The limit starts at no more than the small probe. The first nesting level to pass it makes
  // fit_stack_budget replace it with a limit fitted to the thread.
  stack_limit_ = smaller(stack_budget_, kStackProbe * stack_scale());
  // count_ was already narrowed to 32 bits, so the full count is tested first and match_groups
  // never runs on a truncated one. The largest index plus one still fits in uint32_t.
  if (count > UINT32_MAX - 1 || !match_groups(toks_, count_, match_)) {
    // The bridge and the lexer only hand over balanced streams; treat any
    // other stream as empty rather than walk past a group's end.
    set_error(span::call_site(), Text("unbalanced delimiters in the input"));
    count_ = 0;
    end_ = 0;
    return;
  }
  end_ = count_;
}

// Elements go to scratch_ while parsing. The nodes made since first_node_ are shrunk before
// scratch_ is released, and later elements go to the arena's pool. A second call returns at once.
void Parser::finish() {
  if (elem_pool_ != &scratch_) return;
  arena_.shrink_nodes_since(first_node_);
  elem_pool_ = &arena_.pool();
  scratch_.release();
}

// Restoring end_ as well as pos_ lets a caller back out of a group it entered but never left. The
// error has to go too, because fail keeps the first one and a stale error would hide the next.
// Nodes made and tokens pushed since the mark are not undone.
void Parser::reset(Mark m) {
  pos_ = m.pos;
  end_ = m.end;
  if (failed_) {
    failed_ = false;
    error_ = ParseError{};
  }
}

// Index of the token n trees ahead, a whole group counting as one tree. In `( a ) b` with the
// cursor on the parenthesis, n = 1 jumps by match_[0] + 1 to index 3, the `b`. A result of end_
// means there is no such tree.
uint32_t Parser::tree_index(int n) const {
  uint32_t i = pos_;
  for (int k = 0; k < n && i < end_; ++k) {
    i = toks_[i].kind == TokKind::Open ? match_[i] + 1 : i + 1;
  }
  return smaller(i, end_);
}

bool Parser::peek_literal(int n) const {
  const Tok* t = peek(n);
  return t && t->kind == TokKind::Literal;
}

namespace {

bool is_lifetime_start(const Tok& quote, const Tok& name) {
  return quote.is_punct('\'') && quote.joint && name.kind == TokKind::Ident;
}

}  // namespace

// Returns how many trees the lifetime takes up: 2 for a bare quote and name, 1 when invisible
// groups wrap exactly one lifetime, 0 when there is none.
int Parser::lifetime_trees_at(uint32_t i) const {
  if (i + 1 < end_ && is_lifetime_start(toks_[i], toks_[i + 1])) return 2;
  if (i >= end_ || !toks_[i].is_open(Delim::None)) return 0;
  // `⟦'a⟧`, possibly in several groups: the markers, the two tokens, then
  // as many closing markers, the last one closing the group at `i`.
  uint32_t depth = 0;
  uint32_t j = i;
  while (j < end_ && toks_[j].is_open(Delim::None)) {
    ++depth;
    ++j;
  }
  if (j + 1 + depth >= count_ || !is_lifetime_start(toks_[j], toks_[j + 1])) return 0;
  // With opening markers at 4 and 5, the quote at 6 and the name at 7, depth is 2 and the outer
  // group has to close at 6 + 1 + 2 = 9. Any further token inside would push its Close beyond
  // that.
  return match_[i] == j + 1 + depth ? 1 : 0;
}

// Like tree_index, but invisible markers are stepped over, so what they wrap counts as if it stood
// bare. In `⟦a⟧ b`, n = 0 gives index 1 and n = 1 gives index 3. Markers are skipped before n is
// tested, so even n = 0 looks inside a group.
uint32_t Parser::through_groups_index(int n) const {
  uint32_t i = pos_;
  for (;;) {
    while (i < end_ && (toks_[i].kind == TokKind::Open || toks_[i].kind == TokKind::Close) &&
           toks_[i].delim == Delim::None) {
      ++i;
    }
    if (i >= end_ || n == 0) return smaller(i, end_);
    --n;
    i = toks_[i].kind == TokKind::Open ? match_[i] + 1 : i + 1;
  }
}

bool Parser::peek_macro_bang(int n) const {
  if (!peek_punct('!', n) || peek_op("!=", n)) return false;
  const Tok* group = peek(n + 1);
  return group && group->kind == TokKind::Open && group->delim != Delim::None;
}

Span Parser::span_here() const {
  if (pos_ < end_) return toks_[pos_].span;
  if (end_ < count_) return toks_[end_].span;  // the group's Close
  return span::call_site();
}

// Takes a single token, so on an Open it takes just the marker and leaves end_ alone; bump_tree
// takes the whole group and enter narrows the range to it.
void Parser::bump(Node* into) {
  if (pos_ >= end_) return;
  push(into, &toks_[pos_]);
  ++pos_;
}

void Parser::skip() {
  if (pos_ < end_) ++pos_;
}

// The group is stored flat: its delimiters and everything between them become direct elements of
// `into`, with no node of their own. For `(a)` that is three elements.
void Parser::bump_tree(Node* into) {
  if (pos_ >= end_) return;
  uint32_t last = toks_[pos_].kind == TokKind::Open ? match_[pos_] : pos_;
  into->reserve(*elem_pool_, last - pos_ + 1);
  for (; pos_ <= last; ++pos_) push(into, &toks_[pos_]);
}

// Every character of an operator is its own token, so `>>=` takes three bumps.
void Parser::bump_op(Node* into, std::string_view op) {
  for (size_t k = 0; k < op.size(); ++k) bump(into);
}

namespace {

std::string_view open_text(Delim d) {
  switch (d) {
    case Delim::Paren:
      return "(";
    case Delim::Brace:
      return "{";
    case Delim::Bracket:
      return "[";
    case Delim::None:
      return "invisible group";
  }
  return "(";
}

}  // namespace

bool Parser::expect_punct(Node* into, char c) {
  if (peek_punct(c)) {
    bump(into);
    return true;
  }
  fail_here_joined({"expected `", std::string_view(&c, 1), "`"});
  return false;
}

bool Parser::expect_op(Node* into, std::string_view op) {
  if (peek_op(op)) {
    bump_op(into, op);
    return true;
  }
  fail_here_joined({"expected `", op, "`"});
  return false;
}

bool Parser::expect_keyword(Node* into, std::string_view word) {
  if (peek_keyword(word)) {
    bump(into);
    return true;
  }
  fail_here_joined({"expected `", word, "`"});
  return false;
}

bool Parser::expect_name(Node* into) {
  const Tok* t = peek();
  // A raw identifier passes even when its text is a reserved word.
  if (t && t->kind == TokKind::Ident && (t->raw || !is_reserved_keyword(t->text()))) {
    bump(into);
    return true;
  }
  fail_expected("identifier");
  return false;
}

// Narrows end_ to the group's Close, so code that stops at end_ cannot run out of the group. With
// Open at 3, Close at 7 and end_ at 10, saved becomes 10, pos_ 4 and end_ 7. The matching leave
// must get the same saved value, inner groups first.
bool Parser::enter(Node* into, Delim d, uint32_t& saved) {
  if (!peek_open(d)) {
    fail_here_joined({"expected `", open_text(d), "`"});
    return false;
  }
  saved = end_;
  uint32_t close = match_[pos_];
  push(into, &toks_[pos_]);
  ++pos_;
  end_ = close;
  return true;
}

bool Parser::leave(Node* into, uint32_t saved) {
  if (pos_ < end_) {
    // end_ stays narrowed on this path; a caller that wants to try something else has to reset to
    // a mark.
    fail(span_here(), "unexpected token");
    return false;
  }
  // pos_ == end_: the group's Close token.
  push(into, &toks_[pos_]);
  ++pos_;
  end_ = saved;
  return true;
}

void Parser::enter_forwarded(ForwardedGroups& groups) {
  while (peek_open(Delim::None)) {
    Node* group = make(NodeKind::Forwarded);
    uint32_t saved = 0;
    enter(group, Delim::None, saved);
    groups.nodes.push_back(group);
    groups.saved.push_back(saved);
  }
}

// Closes the groups innermost first, the reverse of the order enter_forwarded opened them in, and
// nests the nodes to match. For `⟦⟦a⟧⟧` the fragment goes into the second group, that one into the
// first, and the first is returned. With no groups the fragment itself comes back.
Node* Parser::leave_forwarded(const ForwardedGroups& groups, Node* fragment) {
  Node* inner = fragment;
  for (size_t i = groups.nodes.size(); i-- > 0;) {
    Node* group = groups.nodes[i];
    push(group, inner);
    if (!leave(group, groups.saved[i])) return nullptr;
    inner = group;
  }
  return inner;
}

void Parser::set_error(Span at, Text message) {
  error_ = ParseError{at, std::move(message)};
  failed_ = true;
}

Node* Parser::fail(Span at, std::string_view message) {
  // Only the first error is kept, since later ones tend to follow from it.
  if (!failed_) set_error(at, Text(message));
  return nullptr;
}

Node* Parser::fail_here(std::string_view message) { return fail(span_here(), message); }

Node* Parser::fail_here_joined(std::initializer_list<std::string_view> parts) {
  if (failed_) return nullptr;
  Text message;
  for (std::string_view part : parts) message += part;
  set_error(span_here(), std::move(message));
  return nullptr;
}

Node* Parser::fail_expected(std::string_view what) { return fail_here_joined({"expected ", what}); }

namespace {

// The span of the first token at or below `n`; the call site for a node
// without tokens.
Span first_span(const Node& n) {
  const Node* at = &n;
  while (!at->empty()) {
    const Elem& first = at->elems().front();
    if (first.is_tok()) return first.tok().span;
    at = first.node();
  }
  return span::call_site();
}

}  // namespace

Node* Parser::check_tree_depth(Node* root) {
  struct Pending {
    const Node* node;
    int depth;
  };
  // An explicit list instead of recursion keeps the walk from using call stack in step with the
  // tree it measures. The root counts as depth 1 and must not be null.
  List<Pending> stack{{root, 1}};
  int limit = smaller(max_tree_depth_, kTreeProbeDepth);
  bool fitted = false;
  while (!stack.empty()) {
    const Pending at = stack.back();
    stack.pop_back();
    // The limit is fitted at most once, and only for a tree deeper than the probe; a node still
    // beyond the fitted limit is an error.
    if (at.depth > limit && !fitted) {
      limit = fitted_tree_depth();
      fitted = true;
    }
    if (at.depth > limit) return fail(first_span(*at.node), too_deep_);
    for (const Elem& e : at.node->elems()) {
      if (e.is_node()) stack.push_back(Pending{e.node(), at.depth + 1});
    }
  }
  return root;
}

// Asks for the thread's bounds once and keeps the answer. Both callers take 0 to mean that the
// bound is unknown and fall back to the fixed limits.
size_t Parser::stack_left() {
  if (!stack_asked_) {
    stack_asked_ = true;
    stack_left_ = stack_left_below(stack_base_, stack_bounds());
  }
  return stack_left_;
}

bool Parser::fit_stack_budget(size_t used) {
  if (!stack_fitted_) {
    stack_fitted_ = true;
    const size_t left = stack_left();
    stack_limit_ = stack_budget_;
    if (left != 0) {
      // The stack itself is the bound, however many functions nest in it.
      stack_limit_ = left > stack_reserve_ ? left - stack_reserve_ : 0;
      max_depth_ = INT_MAX;
    }
  }
  return used <= stack_limit_;
}

int Parser::fitted_tree_depth() {
  const size_t left = stack_left();
  if (left == 0) return max_tree_depth_;
  const size_t room = left > stack_reserve_ ? left - stack_reserve_ : 0;
  const size_t levels = room / (kTreeLevelStack * stack_scale());
  return static_cast<int>(smaller<size_t>(levels, INT_MAX));
}

Parser::DepthGuard::DepthGuard(Parser& p) : p_(p), ok_(true) {
  // Raised before the test and lowered by the destructor whether or not ok_ holds, so the count
  // stays balanced on failure.
  ++p_.depth_;
  const uintptr_t here = frame_address();
  const size_t used = p_.stack_base_ > here ? p_.stack_base_ - here : 0;
  if (p_.depth_ > p_.max_depth_ || used > p_.stack_limit_) ok_ = p_.nesting_allowed(used);
}

// Kept out of line: inlined, its calls made every DepthGuard (which runs for
// nearly every parse function) save registers and set up a frame.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
bool Parser::nesting_allowed(size_t used) {
  // Past the probe (or the fixed count) the bounds are fitted to the thread
  // once; the error comes only past the fitted bounds.
  if (fit_stack_budget(used) && depth_ <= max_depth_) return true;
  fail(span_here(), too_deep_);
  return false;
}

Parser::DepthGuard::~DepthGuard() { --p_.depth_; }

// What DepthGuard's constructor does, for a level without a guard of its
// own; the same few lines rather than a call shared with the constructor,
// which runs for nearly every parse function.
bool Parser::enter_level() {
  // Nothing here lowers depth_ again, not even when the result is false; that is left to the
  // caller.
  ++depth_;
  const uintptr_t here = frame_address();
  const size_t used = stack_base_ > here ? stack_base_ - here : 0;
  if (depth_ > max_depth_ || used > stack_limit_) return nesting_allowed(used);
  return true;
}

// ---- Lookahead -----------------------------------------------------------------

bool Lookahead::keyword(std::string_view word) {
  ask(word, true);
  const Tok* t = token();
  return t && t->is_ident(word);
}

bool Lookahead::punct(char c) {
  ask(std::string_view(&c, 1), true);
  const Tok* t = token();
  return t && t->is_punct(c);
}

bool Lookahead::op(std::string_view op) {
  ask(op, true);
  return p_->op_at(at_, op);
}

bool Lookahead::open(Delim d) {
  ask(open_text(d), true);
  const Tok* t = token();
  return t && t->is_open(d);
}

bool Lookahead::lifetime() {
  ask("lifetime", false);
  return p_->lifetime_trees_at(at_) != 0;
}

bool Lookahead::literal() {
  ask("literal", false);
  const Tok* t = token();
  return t && t->kind == TokKind::Literal;
}

// Checks only the token kind, so a reserved word passes as well.
bool Lookahead::ident() {
  ask("identifier", false);
  const Tok* t = token();
  return t && t->kind == TokKind::Ident;
}

// Asking for the keyword `fn` and then an identifier builds "`fn`, identifier", which error() puts
// after "expected one of: ".
void Lookahead::ask(std::string_view what, bool quote) {
  if (asked_count_ != 0) asked_ += ", ";
  if (quote) asked_ += '`';
  asked_ += what;
  if (quote) asked_ += '`';
  ++asked_count_;
}

ParseError Lookahead::error() const {
  ParseError e;
  const Tok* t = token();
  e.span = t ? t->span : p_->span_here();
  e.message += asked_count_ == 1 ? "expected " : "expected one of: ";
  e.message += asked_.view();
  return e;
}

namespace {

// Reserved words in byte order, for a binary search.
constexpr std::string_view kReservedWords[] = {
    "Self",  "abstract", "as",     "async",    "await",  "become",  "box",   "break",
    "const", "continue", "crate",  "do",       "dyn",    "else",    "enum",  "extern",
    "false", "final",    "fn",     "for",      "if",     "impl",    "in",    "let",
    "loop",  "macro",    "match",  "mod",      "move",   "mut",     "override", "priv",
    "pub",   "ref",      "return", "self",     "static", "struct",  "super", "trait",
    "true",  "try",      "type",   "typeof",   "unsafe", "unsized", "use",   "virtual",
    "where", "while",    "yield"};

constexpr size_t kReservedCount = sizeof kReservedWords / sizeof kReservedWords[0];

constexpr bool in_byte_order(const std::string_view (&words)[kReservedCount]) {
  for (size_t i = 1; i < kReservedCount; ++i) {
    if (!(words[i - 1] < words[i])) return false;
  }
  return true;
}
// Sorting keeps words with the same initial next to each other, which the single range per letter
// in initial_table depends on. The strict comparison also rules out duplicates.
static_assert(in_byte_order(kReservedWords), "the reserved words must stay sorted");

}  // namespace

namespace {

// For each first letter, the range of reserved words starting with it, so
// that a lookup compares against a handful of words of the same initial
// (this runs for almost every identifier the parser sees).
struct InitialRange {
  // A half-open range of indices into kReservedWords; equal ends mean that no word has this
  // initial.
  uint8_t begin = 0;
  uint8_t end = 0;
};
struct InitialTable {
  static constexpr size_t kSize = 128;  // the ASCII initials
  InitialRange at[kSize];
};

constexpr InitialTable initial_table(const std::string_view (&words)[kReservedCount]) {
  InitialTable table{};
  for (size_t i = 0; i < kReservedCount; ++i) {
    InitialRange& r = table.at[static_cast<unsigned char>(words[i][0])];
    // An empty range marks the first word of its letter. "abstract" at index 1 sets begin to 1,
    // and "await" at index 4 leaves `a` with 1 to 5.
    if (r.begin == r.end) r.begin = static_cast<uint8_t>(i);
    r.end = static_cast<uint8_t>(i + 1);
  }
  return table;
}
constexpr InitialTable kByInitial = initial_table(kReservedWords);

}  // namespace

bool is_reserved_keyword(std::string_view word) {
  // These are the shortest and longest lengths in the table, such as "as" and "abstract"; a longer
  // word added there needs this bound raised. The test also keeps word[0] from being read on an
  // empty view.
  if (word.size() < 2 || word.size() > 8) return false;
  const unsigned char initial = static_cast<unsigned char>(word[0]);
  // Bytes from 128 up, as in non-ASCII identifiers, would index past the table.
  if (initial >= InitialTable::kSize) return false;
  const InitialRange r = kByInitial.at[initial];
  for (size_t i = r.begin; i < r.end; ++i) {
    const std::string_view k = kReservedWords[i];
    if (k.size() == word.size() && std::memcmp(k.data(), word.data(), k.size()) == 0) return true;
  }
  return false;
}

}  // namespace quorvel
