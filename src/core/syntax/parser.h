// Recursive-descent parser for the full Rust grammar, producing the lossless
// tree of tree.h.
//
// Conventions every parse function follows:
// - A parse function creates and returns its own node; the caller pushes it.
//   Elements go into nodes through the parser (`push`, `bump`, ...), which
//   grows their arrays in scratch memory until `finish` gives every node it
//   made an exact array in the arena (see tree.h).
//   Tokens consumed by a function go only into nodes that it created, so a
//   failed speculative parse can be undone with `reset(mark)`.
// - Failure: the function returns nullptr and the parser holds the first
//   error (span + message). Optional constructs use `*_opt` functions, which
//   return nullptr without an error when the construct is absent; callers
//   tell the two apart with `ok()`.
// - The cursor moves over token trees of one group at a time: `enter` steps
//   into a group and limits the cursor to its contents, `leave` requires the
//   contents to be used up and steps out.
// - Nesting is bounded by `DepthGuard`: past the bound the parse fails with
//   an error instead of overflowing the stack. The bound measures the stack
//   the nested parse functions use, since frame sizes differ between grammar
//   paths and between compilers. Where the platform tells the thread's stack,
//   the stack left decides alone, so that whatever nesting the thread's
//   stack holds parses; elsewhere fixed bounds apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel {

struct ParseError {
  Span span = span::call_site();
  Text message;
};

// Where an item stands; decides which item forms are allowed and how a
// function without a body is kept.
enum class ItemContext {
  Module,   // file or `mod { }` body
  Block,    // statement position inside a block
  Trait,    // trait body
  Impl,     // impl body: a method without a body stays a Verbatim item
  Foreign,  // `extern "C" { }` body
};

// Path styles, as the three grammars of paths differ in generic arguments.
enum class PathStyle {
  Expr,  // `a::b::<T>`: generic arguments need the turbofish
  Type,  // `a::b<T>`, `Fn(A) -> B`
  Mod,   // `a::b`: no generic arguments (visibility, attributes, macros)
};

// How deep a parse may nest, the error past that, and the stack it keeps
// free for later parses of the same tokens nested deeper. The parser's own
// bounds (Parser::kMaxDepth and the rest) apply with nothing added; a
// caller that parses code it wrote around the tokens of an earlier parse
// gives that parse room to keep and the later one an allowance.
struct NestingLimits {
  std::string_view too_deep = "nesting too deep";  // must outlive the parser
  // Added to the bounds on nested parse functions and on the tree's depth.
  int extra_depth = 0;
  // Added to the stack budget, times Parser::stack_scale().
  size_t extra_stack = 0;
  // Kept free on top of the reserve, times Parser::stack_scale().
  size_t kept_stack = 0;
};

class Parser {
 public:
  // `toks` must be balanced (every Open has its Close); it must outlive the
  // parser and the tree built from it, whose elements point at its tokens.
  Parser(Arena& arena, const Tok* toks, size_t count,
         const NestingLimits& nesting = NestingLimits{});
  Parser(Arena& arena, const TokenStream& toks, const NestingLimits& nesting = NestingLimits{})
      : Parser(arena, toks.data(), toks.size(), nesting) {}
  ~Parser() { finish(); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Gives every node made by this parser an exact element array in the
  // arena and frees the scratch memory; after that, elements the parser
  // adds take the arena's memory. Call it once the parse is done (the
  // destructor does, if nobody did).
  void finish();

  // Where the platform tells the thread's stack bounds and the parser's
  // frame lies within them, the parse functions may use the stack left at
  // the construction minus kStackReserve (and, for the user's tokens, minus
  // the generated code's allowance, so that the expansion can parse them
  // again a few levels deeper), however many levels that is.
  //
  // Elsewhere two fixed bounds apply. The nesting of parse functions
  // holding a DepthGuard: every level of nesting in the source costs at
  // least one, the common constructs one to four.
  static constexpr int kMaxDepth = 2000;
  // And the stack they use below the frame that constructed the parser,
  // times stack_scale(): well within a one-megabyte stack.
  static constexpr size_t kStackBudget = 640 * 1024;
  // Stack kept free below the deepest parse, times stack_scale(): for the
  // frames between two DepthGuard checks and the library calls they make.
  static constexpr size_t kStackReserve = 64 * 1024;
  // Use of stack below which the bounds are not asked for (most items never
  // get there), times stack_scale().
  static constexpr size_t kStackProbe = 32 * 1024;
  // Sanitizer builds pad every frame with redzones, and unoptimised builds
  // (cargo builds proc macros at opt-level 0) keep every local on the stack:
  // their budget grows by this factor so that they accept what an optimised
  // build accepts.
  static constexpr size_t stack_scale() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return 4;
#endif
#endif
#if !defined(__OPTIMIZE__)
    return 3;
#endif
    return 1;
  }
  // Maximum depth of a parsed tree. The printer and the visitors walk trees
  // recursively, and one level of parsing may build several nested nodes
  // (or, for operator chains, none), so the tree has its own bound. Where
  // the thread's stack bounds are known, a tree is as deep as the stack left
  // (less the reserve) holds levels of kTreeLevelStack bytes (times
  // stack_scale()); elsewhere at most kMaxTreeDepth. The deepest walk
  // after the parse takes up to 160 bytes a tree level with g++ -O2, 112
  // with -Og (cargo's dev builds), 400 of the 768 allowed with -O0 and 704
  // of the 1024 allowed under clang's AddressSanitizer
  // (bench/cpp/stack_main.cpp, quorvel-stack-use, prints these).
  static constexpr int kMaxTreeDepth = 3000;
  static constexpr size_t kTreeLevelStack = 256;
  // Tree depth below which the bounds are not asked for.
  static constexpr int kTreeProbeDepth = 128;

  // ---- State ---------------------------------------------------------------
  bool ok() const { return !failed_; }
  // Whether the error held is the nesting error. A speculative parse that
  // failed with it is not retried another way: the retry nests as deep and
  // would end in a misleading error instead.
  bool failed_too_deep() const { return failed_ && error_.message.view() == too_deep_; }
  // The first error of the parse, when it has failed.
  const ParseError& error() const { return error_; }
  Arena& arena() { return arena_; }

  struct Mark {
    uint32_t pos;
    uint32_t end;
  };
  Mark mark() const { return Mark{pos_, end_}; }
  // Moves back to `m` and forgets any error raised since (speculation).
  void reset(Mark m);

  // ---- Cursor ----------------------------------------------------------------
  // True when no token tree is left in the current group (or stream).
  bool at_end() const { return pos_ >= end_; }
  // Index of the token starting the n-th token tree from the cursor, or the
  // group end when there are fewer trees.
  uint32_t tree_index(int n) const;
  // The token starting the n-th tree from the cursor, or nullptr past the end.
  // The one-token peeks are defined inline: they run for nearly every token
  // and, inlined, compare against a constant word without a call.
  const Tok* peek(int n = 0) const {
    uint32_t i = n == 0 ? pos_ : tree_index(n);
    return i < end_ ? &toks_[i] : nullptr;
  }

  bool peek_ident(int n = 0) const {  // any identifier
    const Tok* t = peek(n);
    return t && t->kind == TokKind::Ident;
  }
  bool peek_keyword(std::string_view word, int n = 0) const {  // non-raw ident
    const Tok* t = peek(n);
    return t && t->is_ident(word);
  }
  bool peek_punct(char c, int n = 0) const {
    const Tok* t = peek(n);
    return t && t->is_punct(c);
  }
  // A multi-character operator such as "::", "->", "..=", "+=" starting at
  // tree n: its characters are consecutive punctuation tokens, each but the
  // last joint to the next. The last one may be joint or not.
  bool peek_op(std::string_view op, int n = 0) const {
    return op_at(n == 0 ? pos_ : tree_index(n), op);
  }
  bool peek_open(Delim d, int n = 0) const {
    const Tok* t = peek(n);
    return t && t->is_open(d);
  }
  bool peek_literal(int n = 0) const;
  // A lifetime at tree n: `'` joint + identifier, or a forwarded `$l`, an
  // invisible group holding exactly that (in any number of groups).
  bool peek_lifetime(int n = 0) const { return lifetime_trees(n) != 0; }
  // How many token trees the lifetime at tree n takes: 2 for `'a`, 1 for a
  // forwarded one, 0 when no lifetime starts there.
  int lifetime_trees(int n = 0) const { return lifetime_trees_at(n == 0 ? pos_ : tree_index(n)); }

  // The same questions at a token index of the current group rather than
  // at a tree: for positions found by other means (Lookahead).
  const Tok* token_at(uint32_t i) const { return i < end_ ? &toks_[i] : nullptr; }
  bool op_at(uint32_t i, std::string_view op) const {
    for (size_t k = 0; k < op.size(); ++k, ++i) {
      if (i >= end_) return false;
      const Tok& t = toks_[i];
      if (!t.is_punct(op[k])) return false;
      if (k + 1 < op.size() && !t.joint) return false;
    }
    return true;
  }
  int lifetime_trees_at(uint32_t i) const;
  // The index of the n-th token from the cursor as if invisible groups
  // were not there: their markers are skipped and a delimited group counts
  // as one token (its Open). The group's end when there are fewer.
  uint32_t through_groups_index(int n) const;
  // `!` (not `!=`) followed by a delimited group at tree n: what follows the
  // path of a macro invocation.
  bool peek_macro_bang(int n = 0) const;

  // Span of the token at the cursor; at the end of a group, the group's span;
  // at the end of the whole stream, the call site.
  Span span_here() const;

  // ---- Building ------------------------------------------------------------
  void push(Node* into, Node* child) { into->push(*elem_pool_, Elem::of(child)); }
  // `t` must outlive the tree (a token of the parsed stream, or the arena's).
  void push(Node* into, const Tok* t) { into->push(*elem_pool_, Elem::of(t)); }
  // Appends the elements of `from` to `into`, or puts them first.
  void append_elems(Node* into, const Node& from) {
    const ConstElemSpan e = from.elems();
    into->insert(*elem_pool_, into->size(), e.begin(), e.end());
  }
  void prepend_elems(Node* into, const Node& from) {
    const ConstElemSpan e = from.elems();
    into->insert(*elem_pool_, 0, e.begin(), e.end());
  }

  // ---- Consuming -------------------------------------------------------------
  // Pushes the token at the cursor into `into` and moves on. At an Open token
  // only the Open is pushed; use `enter` for groups.
  void bump(Node* into);
  // Pushes the whole token tree at the cursor (a group with all its contents).
  void bump_tree(Node* into);
  // Pushes the characters of `op` (which `peek_op` accepted) into `into`.
  void bump_op(Node* into, std::string_view op);
  // Moves past the token at the cursor without keeping it: one that `peek`
  // has read and that no node holds (a word of the attribute's arguments, a
  // token looked past).
  void skip();

  // Each `expect_*` consumes the wanted token into `into` or fails with
  // "expected `x`" and returns false.
  bool expect_punct(Node* into, char c);
  bool expect_op(Node* into, std::string_view op);
  bool expect_keyword(Node* into, std::string_view word);
  // An identifier that is not a reserved keyword (raw identifiers always
  // qualify).
  bool expect_name(Node* into);
  // Moves the cursor into the group at the cursor (which must have delimiter
  // `d`, else "expected `(`" and the like), pushing its Open into `into`.
  // Returns false on failure; otherwise `saved` receives the outer limit.
  bool enter(Node* into, Delim d, uint32_t& saved);
  // Requires the group's contents to be used up ("unexpected token" at the
  // first leftover), pushes the Close into `into` and restores `saved`.
  bool leave(Node* into, uint32_t saved);

  // The invisible groups a forwarded fragment arrives in, entered one inside
  // the other: a Forwarded node for each, outermost first, with the outer
  // limit that leaving it restores.
  struct ForwardedGroups {
    List<Node*> nodes;  // allocates only for a forwarded fragment
    List<uint32_t> saved;
  };
  // Enters every invisible group at the cursor, one inside the other.
  void enter_forwarded(ForwardedGroups& groups);
  // Leaves the groups, innermost first, each Forwarded node holding
  // `fragment` or the group inside it; the outermost node, `fragment`
  // itself without groups, or nullptr when a group holds more.
  Node* leave_forwarded(const ForwardedGroups& groups, Node* fragment);

  // Records an error (the first one wins) and returns nullptr.
  // The message is copied only when it is the first error.
  Node* fail(Span at, std::string_view message);
  Node* fail_here(std::string_view message);
  // At the cursor, the message made of `parts` in order: the callers name
  // the pieces and the one copy is made here, only for the first error.
  Node* fail_here_joined(std::initializer_list<std::string_view> parts);
  // "expected X" at the cursor; "unexpected end of input" style when at end.
  Node* fail_expected(std::string_view what);

  Node* make(NodeKind kind) { return arena_.make(kind); }

  // Levels of nesting taken without a DepthGuard, by a loop that re-parents
  // nodes (expr::ChainDepth): enter_level takes one and answers as a
  // DepthGuard would; leave_levels gives `n` of them back.
  bool enter_level();
  void leave_levels(int n) { depth_ -= n; }

  // RAII nesting counter. `if (!guard) return nullptr;` after constructing.
  class DepthGuard {
   public:
    explicit DepthGuard(Parser& p);
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    explicit operator bool() const { return ok_; }

   private:
    Parser& p_;
    bool ok_;
  };

  // ---- Whole-stream entry ------------------------------------------------------
  // Runs `parse` and then requires the stream to be used up: a leftover
  // token fails with "unexpected token" at its span.
  template <class F>
  Node* parse_all(F parse) {
    Node* n = parse();
    if (!n) return nullptr;
    if (!at_end()) return fail(span_here(), "unexpected token");
    return check_tree_depth(n);
  }

  // Fails with the nesting error, at the first token of the first node
  // deeper than kMaxTreeDepth, when the tree below `root` is too deep for
  // the recursive walks over it; returns `root` otherwise. Walks with an
  // explicit stack.
  Node* check_tree_depth(Node* root);

  // ==== Grammar ===================================================================
  // Files, attributes, visibility, macro invocations (parse_item.cpp,
  // parse_attr.cpp).
  Node* parse_file();                   // File: inner attributes, then items
  Node* parse_item(ItemContext ctx);    // one item, outer attributes included
  bool peek_item_start() const;         // an item (after outer attributes) starts here
  Node* parse_attr();                   // one outer attribute `#[...]`
  Node* parse_inner_attr();             // one inner attribute `#![...]`
  bool parse_outer_attrs(Node* into);   // zero or more outer attributes
  bool parse_inner_attrs(Node* into);   // zero or more inner attributes
  bool peek_inner_attr() const;
  Node* parse_vis_opt();                // Vis, or nullptr when there is none
  Node* parse_signature();              // Signature
  Node* parse_macro_call(Node* path);   // MacroCall after its path: `!` name? group

  // Types, paths, generics, patterns (parse_type.cpp, parse_path.cpp,
  // parse_generics.cpp, parse_pat.cpp).
  Node* parse_type();                  // a type, `+` bounds allowed
  Node* parse_type_no_bounds();        // a type where `+` may not follow
  Node* parse_path(PathStyle style);   // Path (QSelf included)
  Node* parse_generic_args();          // GenericArgs at `<` or `::<`
  Node* parse_generics_opt();          // Generics, or nullptr without `<`
  Node* parse_generic_param();         // one generic parameter
  Node* parse_where_clause_opt();      // WhereClause, or nullptr without `where`
  Node* parse_where_pred();            // one WherePred
  Node* parse_bounds();                // Bounds (may be empty)
  Node* parse_bound();                 // one bound
  Node* parse_lifetime();              // Lifetime
  Node* parse_ret_type_opt();          // RetType, or nullptr without `->`
  Node* parse_pat();                   // a pattern with top-level `|`
  Node* parse_pat_no_top_alt();        // a pattern without top-level `|`

  // Expressions, statements, blocks (parse_expr*.cpp, parse_stmt.cpp).
  Node* parse_expr();                  // a full expression
  Node* parse_expr_no_struct();        // no struct literal at top level (conditions)
  Node* parse_literal_expr();          // ExprLit, or ExprUnary `-` ExprLit
  Node* parse_block();                 // Block
  Node* parse_block_expr();            // ExprBlock (`{ ... }` as an expression)
  Node* parse_stmt();                  // one statement
  Node* parse_stmt_list();             // StmtList: statements to the end of the stream

 private:
  Arena& arena_;
  const Tok* toks_;
  uint32_t count_;
  // Where the elements the parser adds go: `scratch_` until `finish`, then
  // the arena's pool.
  BumpPool scratch_;
  BumpPool* elem_pool_ = &scratch_;
  size_t first_node_;  // the arena's node count when the parser began
  List<uint32_t> match_;
  uint32_t pos_ = 0;
  uint32_t end_ = 0;
  int depth_ = 0;
  int max_depth_ = kMaxDepth;
  int max_tree_depth_ = kMaxTreeDepth;
  std::string_view too_deep_;
  // The stack bound: `stack_limit_` is what DepthGuard compares against,
  // first kStackProbe, then, once a parse gets that deep, the budget that
  // fits this thread's stack (see fit_stack_budget).
  size_t stack_budget_ = kStackBudget;
  size_t stack_reserve_ = kStackReserve;
  size_t stack_limit_ = kStackProbe;
  bool stack_fitted_ = false;
  uintptr_t stack_base_ = 0;  // frame address of the constructor
  // The stack below `stack_base_` that the thread may use, 0 when the
  // platform does not tell; asked for once, when a bound first needs it.
  size_t stack_left_ = 0;
  bool stack_asked_ = false;

  size_t stack_left();
  // Sets `stack_limit_` to the budget that fits this thread's stack; returns
  // whether `used` bytes are within it.
  bool fit_stack_budget(size_t used);
  // DepthGuard's answer once a bound is passed: false, with the nesting
  // error recorded, when the nesting is too deep.
  bool nesting_allowed(size_t used);
  // The deepest tree the recursive walks can take on this thread's stack.
  int fitted_tree_depth();
  // Records the parse's first error.
  void set_error(Span at, Text message);
  ParseError error_;
  bool failed_ = false;
};

// A one-token look-ahead that records what it was asked about, so that its
// error can list the alternatives in the order asked.
class Lookahead {
 public:
  // At the token tree n from the cursor.
  Lookahead(const Parser& p, int n = 0) : p_(&p), at_(n == 0 ? p.mark().pos : p.tree_index(n)) {}
  // At the n-th token seen through invisible groups
  // (Parser::through_groups_index), for the decisions that a forwarded
  // fragment must not change: `$vis trait` is still a trait.
  static Lookahead through_groups(const Parser& p, int n) {
    Lookahead look(p, 0);
    look.at_ = p.through_groups_index(n);
    return look;
  }

  bool keyword(std::string_view word);
  bool punct(char c);
  bool op(std::string_view op);
  bool open(Delim d);
  bool lifetime();
  bool literal();
  bool ident();  // any identifier; recorded as "identifier"

  // "expected `a`" or "expected one of: `a`, `b`, `c`", at the token under
  // the look-ahead.
  ParseError error() const;

 private:
  const Tok* token() const { return p_->token_at(at_); }

  // Records one alternative for the error's list.
  void ask(std::string_view what, bool quote);

  const Parser* p_;
  uint32_t at_;  // token index in the parser's current group
  Text asked_;  // the alternatives so far, each quoted as asked, ", " between
  size_t asked_count_ = 0;
};

// Reserved words that cannot be plain identifiers (edition 2021).
bool is_reserved_keyword(std::string_view word);

}  // namespace quorvel
