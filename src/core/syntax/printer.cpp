#include "syntax/printer.h"

#include "syntax/access.h"

namespace quorvel {

namespace {

// The tokens the printer adds where an edit left them out.
constexpr Tok kCallLess = Tok::punct('<', false, span::call_site());
constexpr Tok kCallGreater = Tok::punct('>', false, span::call_site());
constexpr Tok kCallComma = Tok::punct(',', false, span::call_site());
constexpr Tok kCallColon = Tok::punct(':', false, span::call_site());

// Where printed tokens go: copies, their addresses (every token printed
// lives as long as the tree: it is the tree's own or one of the fixed
// call-site tokens above), each handed to a sink as it is printed, or only
// their number. One printer serves all four, so that its walk is compiled
// once; the branch per token always goes the same way within a call.
class PrintOut {
 public:
  explicit PrintOut(TokenStream& copies) : copies_(&copies) {}
  explicit PrintOut(TokRefs& refs) : refs_(&refs) {}
  explicit PrintOut(TokenSink& sink) : sink_(&sink) {}
  PrintOut() = default;

  void put(const Tok& t) {
    if (copies_) {
      copies_->push_back(t);
    } else if (refs_) {
      refs_->push_back(&t);
    } else if (sink_) {
      sink_->put(t);
    } else {
      ++count_;
    }
  }
  size_t count() const { return count_; }

 private:
  TokenStream* copies_ = nullptr;
  TokRefs* refs_ = nullptr;
  TokenSink* sink_ = nullptr;
  size_t count_ = 0;
};

void put(PrintOut& out, const Tok& t) { out.put(t); }

void print_to(const Node& n, PrintOut& out);

bool is_separator(const Elem& e, char c) { return e.is_tok() && e.tok().is_punct(c); }

void put_elem(const Elem& e, PrintOut& out) {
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

void print_to(const Node& n, PrintOut& out) {
  switch (n.kind) {
    case NodeKind::Generics:
      print_generics(n, out);
      return;
    case NodeKind::TypeParam:
    case NodeKind::LifetimeParam:
      print_bounded_param(n, out);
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

void print(const Node& n, TokenStream& out) {
  PrintOut copies(out);
  print_to(n, copies);
}

void print(const Node& n, TokRefs& out) {
  PrintOut refs(out);
  print_to(n, refs);
}

void print(const Node& n, TokenSink& out) {
  PrintOut sink(out);
  print_to(n, sink);
}

size_t printed_size(const Node& n) {
  PrintOut count;
  print_to(n, count);
  return count.count();
}

}  // namespace quorvel
