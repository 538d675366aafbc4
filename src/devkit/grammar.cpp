/*
 * Compiles a grammar written as text into a list of steps and runs it over a node's elements.
 * `Grammar::read` hands the text to a GrammarReader, which parses it into pieces that refer to
 * each other by index, then emits them as Match, Split and Jump steps ending in Accept.
 * `first_misfit` holds the set of steps that could match next and moves the whole set forward one
 * element at a time through `close_over`. A read must have succeeded before matching, which starts
 * at step 0. Word classes keep views into the grammar text, so that text must outlive the Grammar.
 */
#include "devkit/grammar.h"

#include <algorithm>

#include "syntax/access.h"
#include "syntax/groups.h"

namespace quorvel {

// ---- Element classes ---------------------------------------------------------------

namespace {

// A node class that a Generated node may stand in for: any but an
// attribute (the expansion never writes those out unparsed).
bool generated_fits(const ElemClass& c) {
  switch (c.type) {
    case ElemClass::Type::Kind:
      return c.kind != NodeKind::Attr;
    case ElemClass::Type::Category:
    case ElemClass::Type::AnyNode:
      return true;
    // InnerAttr lands here as well, so a Generated node stands for neither form of attribute.
    default:
      return false;
  }
}

bool matches_node(const ElemClass& c, const Node& n) {
  if (n.kind == NodeKind::Generated && generated_fits(c)) return true;
  switch (c.type) {
    case ElemClass::Type::Kind:
      // A forwarded fragment fits where what it holds does.
      return is_kind_through(n, c.kind) && (c.kind != NodeKind::Attr || !is_inner_attr(n));
    // Looks at the node's own kind, not through a forwarded one as the Kind case does.
    case ElemClass::Type::InnerAttr:
      return n.kind == NodeKind::Attr && is_inner_attr(n);
    case ElemClass::Type::Category:
      return category_through(n) == c.category;
    case ElemClass::Type::AnyNode:
      return true;
    default:
      return false;
  }
}

bool matches_token(const ElemClass& c, const Tok& t) {
  switch (c.type) {
    case ElemClass::Type::Word:
      return t.is_ident(c.word);
    case ElemClass::Type::PunctChar:
      return t.is_punct(c.ch);
    case ElemClass::Type::AnyIdent:
      return t.kind == TokKind::Ident;
    case ElemClass::Type::AnyLiteral:
      return t.kind == TokKind::Literal;
    case ElemClass::Type::AnyPunct:
      return t.kind == TokKind::Punct;
    case ElemClass::Type::AnyTok:
      return true;
    case ElemClass::Type::Open:
      return t.kind == TokKind::Open && (c.any_delim || t.delim == c.delim);
    case ElemClass::Type::Close:
      return t.kind == TokKind::Close && (c.any_delim || t.delim == c.delim);
    default:
      return false;
  }
}

}  // namespace

// A token class given a node, or a node class given a token, ends in the `default` of the switch
// and does not match.
bool ElemClass::matches(const Elem& e) const {
  return e.is_node() ? matches_node(*this, *e.node()) : matches_token(*this, e.tok());
}

// ---- Reading the notation ------------------------------------------------------------

// Reads the notation into a tree of pieces, then lays the pieces out as
// steps. Recursive descent over fixed text from kinds.def: its nesting is
// that of the grammars, a few levels.
class GrammarReader {
 public:
  GrammarReader(std::string_view text, Grammar& out) : text_(text), out_(out) {}

  // The old steps are cleared only after the parse has succeeded, so a failed read leaves the
  // Grammar as it was.
  bool read(std::string& error) {
    int root = alternatives();
    skip_space();
    // A stray `)`, `,` or `>` ends a sequence without an error, so it is caught here as text left
    // over.
    if (ok_ && at_ < text_.size()) fail("unexpected `" + std::string(1, text_[at_]) + "`");
    if (!ok_) {
      error = error_ + " at offset " + std::to_string(at_) + " of \"" + std::string(text_) + "\"";
      return false;
    }
    out_.steps_.clear();
    emit(root);
    out_.steps_.push_back(Grammar::Step{});  // Accept
    return true;
  }

 private:
  // One part of the parsed notation. `atom` is used by Atom only; the other types list their
  // `parts` as indexes into `pieces_`, which stay valid as that vector grows and let one piece be
  // used in several places.
  struct Piece {
    enum class Type { Atom, Seq, Alt, Opt, Star, Plus };
    Type type = Type::Seq;
    ElemClass atom;
    std::vector<int> parts;
  };

  int add(Piece p) {
    pieces_.push_back(std::move(p));
    return static_cast<int>(pieces_.size() - 1);
  }
  int wrap(Piece::Type type, int part) {
    Piece p;
    p.type = type;
    p.parts.push_back(part);
    return add(std::move(p));
  }
  int atom(const ElemClass& c) {
    Piece p;
    p.type = Piece::Type::Atom;
    p.atom = c;
    return add(std::move(p));
  }

  // Keeps the first message only. Parsing does not stop at once: the loops test `ok_`, and the
  // functions still return a valid piece index on the way out.
  void fail(std::string message) {
    if (ok_) error_ = std::move(message);
    ok_ = false;
  }

  // Only the blank counts as space, not tabs or line ends.
  void skip_space() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  // On true, `at_` is at `c` itself, past any blanks, so the caller can step over it with `++at_`.
  bool peek(char c) {
    skip_space();
    return at_ < text_.size() && text_[at_] == c;
  }
  // Where a sequence ends: the end, `|`, `)`, and inside Sep<..> its `,`
  // and `>`.
  bool at_sequence_end() {
    skip_space();
    if (at_ >= text_.size()) return true;
    const char c = text_[at_];
    return c == '|' || c == ')' || c == ',' || c == '>';
  }

  // alternatives := sequence ('|' sequence)*
  int alternatives() {
    Piece alt;
    alt.type = Piece::Type::Alt;
    alt.parts.push_back(sequence());
    while (ok_ && peek('|')) {
      ++at_;
      alt.parts.push_back(sequence());
    }
    return alt.parts.size() == 1 ? alt.parts[0] : add(std::move(alt));
  }

  // sequence := repeated*
  int sequence() {
    Piece seq;
    seq.type = Piece::Type::Seq;
    while (ok_ && !at_sequence_end()) seq.parts.push_back(repeated());
    // An empty branch, as in `(Ident|)`, gives a Seq without parts. It emits no steps and so
    // matches without consuming an element.
    return add(std::move(seq));
  }

  // repeated := primary ('?' | '*' | '+')*
  int repeated() {
    int p = primary();
    // Blanks are not skipped here, so a suffix must touch its element: in `Ident *` the `*` is
    // read as a new element and refused.
    while (ok_ && at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '?') {
        p = wrap(Piece::Type::Opt, p);
      } else if (c == '*') {
        p = wrap(Piece::Type::Star, p);
      } else if (c == '+') {
        p = wrap(Piece::Type::Plus, p);
      } else {
        break;
      }
      ++at_;
    }
    return p;
  }

  int primary() {
    skip_space();
    if (at_ >= text_.size()) {
      fail("expected an element");
      // An empty placeholder that keeps the returned index valid; `read` gives up before emitting
      // it.
      return add(Piece{});
    }
    if (text_[at_] == '(') {
      ++at_;
      int inner = alternatives();
      if (!peek(')')) fail("expected `)`");
      ++at_;
      return inner;
    }
    if (text_[at_] == '`') return quoted();
    return named();
  }

  // `word` or `;`, `->`, ... (one punctuation token per character).
  int quoted() {
    const size_t end = text_.find('`', at_ + 1);
    // The second test refuses an empty quote, because `inside[0]` is read below.
    if (end == std::string_view::npos || end == at_ + 1) {
      fail("unterminated or empty quote");
      return add(Piece{});
    }
    const std::string_view inside = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    ElemClass c;
    // The first character decides. A word is one token, while `->` becomes two atoms, `-` and `>`,
    // held in one Seq so that a following `*` repeats the pair.
    if (kinds::is_word_char(inside[0])) {
      c.type = ElemClass::Type::Word;
      c.word = inside;
      return atom(c);
    }
    Piece seq;
    seq.type = Piece::Type::Seq;
    for (char ch : inside) {
      c.type = ElemClass::Type::PunctChar;
      c.ch = ch;
      seq.parts.push_back(atom(c));
    }
    return add(std::move(seq));
  }

  // The characters written right after `Open`, `Close` or `Attr`, when
  // they are `suffix`.
  bool take_suffix(std::string_view suffix) {
    if (text_.substr(at_, suffix.size()) != suffix) return false;
    at_ += suffix.size();
    return true;
  }

  // A group marker's delimiter: `(none)`, `(`, `{`, `[` (or `)`, `}`, `]`
  // for Close), or nothing for any group.
  ElemClass group_marker(ElemClass::Type type, std::string_view closers) {
    ElemClass c;
    c.type = type;
    // Must be tried before the single `(`, which would take the first character of `(none)` and
    // leave the rest unread.
    if (take_suffix("(none)")) {
      c.delim = Delim::None;
    } else if (take_suffix(closers.substr(0, 1))) {
      c.delim = Delim::Paren;
    } else if (take_suffix(closers.substr(1, 1))) {
      c.delim = Delim::Brace;
    } else if (take_suffix(closers.substr(2, 1))) {
      c.delim = Delim::Bracket;
    } else {
      c.any_delim = true;
    }
    return c;
  }

  int separated() {
    // Sep<X, s> is (X (s X)* s?)?
    const int item = alternatives();
    if (!peek(',')) fail("expected `,` in Sep<..>");
    ++at_;
    // A primary takes no suffix, so a `?` or `*` after the separator is reported as a missing `>`.
    const int sep = primary();
    if (!peek('>')) fail("expected `>` closing Sep<..>");
    ++at_;
    Piece tail;
    tail.type = Piece::Type::Seq;
    tail.parts = {sep, item};
    Piece list;
    list.type = Piece::Type::Seq;
    // `item` and `sep` are each used twice; `emit` lays out separate steps for each use.
    list.parts = {item, wrap(Piece::Type::Star, add(std::move(tail))), wrap(Piece::Type::Opt, sep)};
    return wrap(Piece::Type::Opt, add(std::move(list)));
  }

  int named() {
    const size_t start = at_;
    while (at_ < text_.size() && kinds::is_word_char(text_[at_])) ++at_;
    const std::string_view name = text_.substr(start, at_ - start);
    if (name.empty()) {
      fail("unexpected `" + std::string(1, text_[at_]) + "`");
      return add(Piece{});
    }
    if (name == "Sep" && take_suffix("<")) return separated();
    // The closers are read by position: parenthesis, brace, bracket. They must follow the name
    // directly: `Open(` is a parenthesis marker, while `Open (` is any group marker followed by a
    // parenthesised piece.
    if (name == "Open") return atom(group_marker(ElemClass::Type::Open, "({["));
    if (name == "Close") return atom(group_marker(ElemClass::Type::Close, ")}]"));
    ElemClass c;
    if (name == "Attr" && take_suffix("(inner)")) {
      // Plain `Attr` goes on to `kind_class` and then matches outer attributes only.
      c.type = ElemClass::Type::InnerAttr;
      return atom(c);
    }
    // The first lookup that knows the name wins, so a node kind sharing its name with a token
    // class or category cannot be reached.
    if (token_class(name, c) || category_class(name, c) || kind_class(name, c)) return atom(c);
    fail("unknown element `" + std::string(name) + "`");
    return add(Piece{});
  }

  static bool token_class(std::string_view name, ElemClass& c) {
    if (name == "Ident") {
      c.type = ElemClass::Type::AnyIdent;
    } else if (name == "Literal") {
      c.type = ElemClass::Type::AnyLiteral;
    } else if (name == "Punct") {
      c.type = ElemClass::Type::AnyPunct;
    } else if (name == "Tok") {
      c.type = ElemClass::Type::AnyTok;
    } else if (name == "Node") {
      c.type = ElemClass::Type::AnyNode;
    } else {
      return false;
    }
    return true;
  }

  static bool category_class(std::string_view name, ElemClass& c) {
    for (KindCategory k : {KindCategory::Item, KindCategory::Type, KindCategory::Pat,
                           KindCategory::Expr, KindCategory::Stmt}) {
      if (category_name(k) == name) {
        c.type = ElemClass::Type::Category;
        c.category = k;
        return true;
      }
    }
    return false;
  }

  static bool kind_class(std::string_view name, ElemClass& c) {
    // The index is cast to NodeKind, so `kNames` must keep the order of that enum.
    for (size_t i = 0; i < kinds::kCount; ++i) {
      if (kinds::kNames[i] == name) {
        c.type = ElemClass::Type::Kind;
        c.kind = static_cast<NodeKind>(i);
        return true;
      }
    }
    return false;
  }

  // ---- Laying out the steps ----------------------------------------------------

  uint32_t here() const { return static_cast<uint32_t>(out_.steps_.size()); }

  // Returns the index of the new step, for filling in targets later. Arguments are evaluated
  // before the step is added, so a caller's `here() + 1` is the step right after this one.
  uint32_t push(Grammar::Step::Op op, uint32_t next = 0, uint32_t alt = 0) {
    Grammar::Step s;
    s.op = op;
    s.next = next;
    s.alt = alt;
    out_.steps_.push_back(s);
    return here() - 1;
  }

  // Lays out a piece so that finishing it leads to the step after its last one. Targets not yet
  // known are filled in once `here()` reaches them, through indexes, because nested calls grow
  // `steps_` and would invalidate references.
  void emit(int index) {
    const Piece& p = pieces_[static_cast<size_t>(index)];
    using Op = Grammar::Step::Op;
    switch (p.type) {
      case Piece::Type::Atom: {
        const uint32_t at = push(Op::Match);
        out_.steps_[at].what = p.atom;
        return;
      }
      case Piece::Type::Seq:
        for (int part : p.parts) emit(part);
        return;
      case Piece::Type::Alt: {
        std::vector<uint32_t> jumps;
        // `Ident|Literal` becomes 0 Split(1, 3), 1 Match Ident, 2 Jump 4, 3 Match Literal, with 4
        // the step after both. The last branch needs no Split or Jump.
        for (size_t i = 0; i + 1 < p.parts.size(); ++i) {
          const uint32_t split = push(Op::Split, here() + 1);
          emit(p.parts[i]);
          jumps.push_back(push(Op::Jump));
          out_.steps_[split].alt = here();
        }
        emit(p.parts.back());
        for (uint32_t j : jumps) out_.steps_[j].next = here();
        return;
      }
      case Piece::Type::Opt: {
        const uint32_t split = push(Op::Split, here() + 1);
        emit(p.parts[0]);
        out_.steps_[split].alt = here();
        return;
      }
      case Piece::Type::Star: {
        // `Ident*` becomes 0 Split(1, 3), 1 Match, 2 Jump 0. The choice comes before the body, so
        // zero rounds are allowed.
        const uint32_t top = push(Op::Split, here() + 1);
        emit(p.parts[0]);
        push(Op::Jump, top);
        out_.steps_[top].alt = here();
        return;
      }
      case Piece::Type::Plus: {
        // `Ident+` becomes 0 Match, 1 Split(0, 2). The choice comes after the body, so at least
        // one round is needed.
        const uint32_t top = here();
        emit(p.parts[0]);
        push(Op::Split, top, here() + 1);
        return;
      }
    }
  }

  std::string_view text_;
  Grammar& out_;
  size_t at_ = 0;
  bool ok_ = true;
  std::string error_;
  std::vector<Piece> pieces_;
};

bool Grammar::read(std::string_view text, std::string& error) {
  GrammarReader reader(text, *this);
  return reader.read(error);
}

// ---- Matching ------------------------------------------------------------------------

void Grammar::close_over(uint32_t from, std::vector<uint32_t>& into, MatchScratch& scratch) const {
  scratch.pending.clear();
  scratch.pending.push_back(from);
  while (!scratch.pending.empty()) {
    const uint32_t at = scratch.pending.back();
    scratch.pending.pop_back();
    // Also ends cycles that consume nothing: in `(Ident?)*` the skipped inner part jumps back to
    // the outer Split, which is already marked.
    if (scratch.seen[at] == scratch.generation) continue;
    scratch.seen[at] = scratch.generation;
    const Step& s = steps_[at];
    switch (s.op) {
      case Step::Op::Match:
      case Step::Op::Accept:
        into.push_back(at);
        break;
      case Step::Op::Split:
        scratch.pending.push_back(s.alt);
        scratch.pending.push_back(s.next);
        break;
      case Step::Op::Jump:
        scratch.pending.push_back(s.next);
        break;
    }
  }
}

namespace {

// Starts a new generation of `seen`, clearing it when the counter wraps.
void next_generation(MatchScratch& scratch) {
  // Raising the counter makes all older marks stale without touching them. 0 is kept out of use
  // because it is the value of entries never marked.
  if (++scratch.generation == 0) {
    std::fill(scratch.seen.begin(), scratch.seen.end(), 0);
    scratch.generation = 1;
  }
}

}  // namespace

// With the grammar `Ident Punct`, a node holding only `a` gives 1, its element count, and `a b`
// gives 1 as the index of `b`; the caller tells them apart by the node's size. An empty node fits
// when Accept can be reached from the start.
size_t Grammar::first_misfit(const Node& n, MatchScratch& scratch) const {
  // Only ever grows, so one scratch can serve grammars of different sizes; marks left by another
  // grammar belong to older generations.
  if (scratch.seen.size() < steps_.size()) scratch.seen.resize(steps_.size(), 0);
  next_generation(scratch);
  scratch.live.clear();
  close_over(0, scratch.live, scratch);
  for (size_t i = 0; i < n.size(); ++i) {
    // One generation covers all the `close_over` calls for this element, so a step reached from
    // several live states is added once and `next` never outgrows the program.
    next_generation(scratch);
    scratch.next.clear();
    for (uint32_t at : scratch.live) {
      const Step& s = steps_[at];
      // A live Accept matches no element, so it drops out when more elements follow.
      if (s.op == Step::Op::Match && s.what.matches(n.elems()[i])) {
        // A matched step continues at the next index, which exists because the program ends in
        // Accept.
        close_over(at + 1, scratch.next, scratch);
      }
    }
    if (scratch.next.empty()) return i;
    scratch.live.swap(scratch.next);
  }
  // The elements have run out, so the node fits only if some live state has reached the end of the
  // grammar.
  for (uint32_t at : scratch.live) {
    if (steps_[at].op == Step::Op::Accept) return kFits;
  }
  return n.size();
}

}  // namespace quorvel
