#include "syntax/printer.h"

#include "syntax/access.h"

namespace quorvel {

namespace {

// The tokens the printer adds where an edit left them out.
constexpr Tok kCallLess = Tok::punct('<', false, span::call_site());
constexpr Tok kCallGreater = Tok::punct('>', false, span::call_site());
constexpr Tok kCallComma = Tok::punct(',', false, span::call_site());
constexpr Tok kCallColon = Tok::punct(':', false, span::call_site());

// The kinds of output: copies of the printed tokens, or their addresses
// (every token printed lives as long as the tree: it is the tree's own or
// one of the fixed call-site tokens above).
void put(TokenStream& out, const Tok& t) { out.push_back(t); }
void put(TokRefs& out, const Tok& t) { out.push_back(&t); }
// Or each token handed on as it is printed.
void put(TokenSink& out, const Tok& t) { out.put(t); }
// Or only their number.
struct TokCount {
  size_t n = 0;
};
void put(TokCount& out, const Tok&) { ++out.n; }

// Any of the four, for the nodes that edits change (generic parameter
// lists and their parameters): their printing is compiled once, while the
// plain walk, which prints nearly every token, is compiled for each output.
class PrintOut {
 public:
  explicit PrintOut(TokenStream& copies) : copies_(&copies) {}
  explicit PrintOut(TokRefs& refs) : refs_(&refs) {}
  explicit PrintOut(TokenSink& sink) : sink_(&sink) {}
  explicit PrintOut(TokCount& count) : count_(&count) {}

  void put(const Tok& t) const {
    if (copies_) {
      quorvel::put(*copies_, t);
    } else if (refs_) {
      quorvel::put(*refs_, t);
    } else if (sink_) {
      quorvel::put(*sink_, t);
    } else {
      quorvel::put(*count_, t);
    }
  }

 private:
  TokenStream* copies_ = nullptr;
  TokRefs* refs_ = nullptr;
  TokenSink* sink_ = nullptr;
  TokCount* count_ = nullptr;
};

void put(PrintOut& out, const Tok& t) { out.put(t); }

template <class Out>
void print_to(const Node& n, Out& out);

bool is_separator(const Elem& e, char c) { return e.is_tok() && e.tok().is_punct(c); }

template <class Out>
void put_elem(const Elem& e, Out& out) {
  if (e.is_node()) {
    print_to(*e.node(), out);
  } else {
    put(out, e.tok());
  }
}

// The comma that follows the parameter at `at`: the first one before the
// next parameter, or nullptr.
const Elem* comma_after(ConstElemSpan elems, size_t at) {
  for (size_t i = at + 1; i < elems.size() && !is_generic_param(elems[i]); ++i) {
    if (is_separator(elems[i], ',')) return &elems[i];
  }
  return nullptr;
}

// Reads the list in place, without copying its parameters out: the printer
// runs twice per call (counting, then writing), on every method's list.
void print_generics(const Node& n, PrintOut& out) {
  const ConstElemSpan elems = n.elems();
  size_t params = 0;
  size_t last_param = 0;
  const Elem* open = nullptr;
  const Elem* close = nullptr;
  for (size_t i = 0; i < elems.size(); ++i) {
    const Elem& e = elems[i];
    if (is_generic_param(e)) {
      ++params;
      last_param = i;
    } else if (is_separator(e, '<') && !open && params == 0) {
      open = &e;
    } else if (is_separator(e, '>')) {
      close = &e;
    }
  }
  if (params == 0) {
    // `<>` as written (valid, if rare); nothing when there are no tokens.
    for (const Elem& e : elems) put_elem(e, out);
    return;
  }

  // Lifetimes first; the written order otherwise. Each parameter keeps the
  // comma written after it; the last one has one only if the list did.
  put(out, open ? open->tok() : kCallLess);
  const bool trailing = comma_after(elems, last_param) != nullptr;
  size_t printed = 0;
  for (const bool lifetimes : {true, false}) {
    for (size_t i = 0; i < elems.size(); ++i) {
      if (!is_generic_param(elems[i])) continue;
      if ((elems[i].node()->kind == NodeKind::LifetimeParam) != lifetimes) continue;
      print_to(*elems[i].node(), out);
      if (++printed == params && !trailing) break;
      const Elem* comma = comma_after(elems, i);
      put(out, comma ? comma->tok() : kCallComma);
    }
  }
  put(out, close ? close->tok() : kCallGreater);
}

// A type or lifetime parameter: a bound list that an edit made non-empty
// gets a `:` if it has none. A written `:` stays, even before an empty list
// (`T:` is valid and prints back as written).
void print_bounded_param(const Node& n, PrintOut& out) {
  const Node* bounds = nullptr;
  for (const Elem& e : n.elems()) {
    if (e.is_node() && e.node()->kind == NodeKind::Bounds) bounds = e.node();
  }
  bool has_bounds = bounds && !bounds->empty();
  bool colon_printed = false;
  for (const Elem& e : n.elems()) {
    if (e.is_tok() && e.tok().is_punct(':') && !colon_printed) {
      colon_printed = true;
      put(out, e.tok());
      continue;
    }
    if (e.is_node() && e.node() == bounds && has_bounds && !colon_printed) {
      put(out, kCallColon);
      colon_printed = true;
    }
    // put_elem written out: one frame per tree level, as in print_to.
    if (e.is_node()) {
      print_to(*e.node(), out);
    } else {
      put(out, e.tok());
    }
  }
}

void print_edited(const Node& n, PrintOut out) {
  if (n.kind == NodeKind::Generics) {
    print_generics(n, out);
  } else {
    print_bounded_param(n, out);
  }
}

template <class Out>
void print_to(const Node& n, Out& out) {
  switch (n.kind) {
    case NodeKind::Generics:
    case NodeKind::TypeParam:
    case NodeKind::LifetimeParam:
      print_edited(n, PrintOut(out));
      return;
    default:
      break;
  }
  // The loop of put_elem written out: one frame per level of the tree on
  // this recursion, which the parser's tree depth bound counts on.
  for (const Elem& e : n.elems()) {
    if (e.is_node()) {
      print_to(*e.node(), out);
    } else {
      put(out, e.tok());
    }
  }
}

}  // namespace

void print(const Node& n, TokenStream& out) { print_to(n, out); }

void print(const Node& n, TokRefs& out) { print_to(n, out); }

void print(const Node& n, TokenSink& out) { print_to(n, out); }

size_t printed_size(const Node& n) {
  TokCount count;
  print_to(n, count);
  return count.n;
}

}  // namespace quorvel
