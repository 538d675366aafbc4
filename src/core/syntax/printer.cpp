#include "syntax/printer.h"

#include "syntax/access.h"

namespace quorvel {

namespace {

// The tokens the printer adds where an edit left them out.
constexpr Tok kCallLess = Tok::punct('<', false, span::call_site());
constexpr Tok kCallGreater = Tok::punct('>', false, span::call_site());
constexpr Tok kCallComma = Tok::punct(',', false, span::call_site());
constexpr Tok kCallColon = Tok::punct(':', false, span::call_site());

// The two kinds of output: copies of the printed tokens, or their
// addresses (every token printed lives as long as the tree: it is the
// tree's own or one of the fixed call-site tokens above).
void put(TokenStream& out, const Tok& t) { out.push_back(t); }
void put(TokRefs& out, const Tok& t) { out.push_back(&t); }
// Or only their number.
struct TokCount {
  size_t n = 0;
};
void put(TokCount& out, const Tok&) { ++out.n; }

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

// A parameter with the comma that followed it, if any.
struct ParamSlot {
  const Node* param;
  const Elem* comma;
};

template <class Out>
void print_generics(const Node& n, Out& out) {
  std::vector<ParamSlot> params;
  const Elem* open = nullptr;
  const Elem* close = nullptr;
  for (const Elem& e : n.elems()) {
    if (is_generic_param(e)) {
      params.push_back(ParamSlot{e.node(), nullptr});
    } else if (is_separator(e, ',') && !params.empty() && !params.back().comma) {
      params.back().comma = &e;
    } else if (is_separator(e, '<') && !open && params.empty()) {
      open = &e;
    } else if (is_separator(e, '>')) {
      close = &e;
    }
  }
  if (params.empty()) {
    // `<>` as written (valid, if rare); nothing when there are no tokens.
    for (const Elem& e : n.elems()) put_elem(e, out);
    return;
  }

  // Lifetimes first; the written order otherwise.
  std::vector<const ParamSlot*> order;
  for (const ParamSlot& p : params) {
    if (p.param->kind == NodeKind::LifetimeParam) order.push_back(&p);
  }
  for (const ParamSlot& p : params) {
    if (p.param->kind != NodeKind::LifetimeParam) order.push_back(&p);
  }

  put(out, open ? open->tok() : kCallLess);
  bool trailing = params.back().comma != nullptr;
  for (size_t i = 0; i < order.size(); ++i) {
    print_to(*order[i]->param, out);
    bool last = i + 1 == order.size();
    if (last && !trailing) break;
    put(out, order[i]->comma ? order[i]->comma->tok() : kCallComma);
  }
  put(out, close ? close->tok() : kCallGreater);
}

// A type or lifetime parameter: a bound list that an edit made non-empty
// gets a `:` if it has none. A written `:` stays, even before an empty list
// (`T:` is valid and prints back as written).
template <class Out>
void print_bounded_param(const Node& n, Out& out) {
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
    put_elem(e, out);
  }
}

template <class Out>
void print_to(const Node& n, Out& out) {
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

void print(const Node& n, TokenStream& out) { print_to(n, out); }

void print(const Node& n, TokRefs& out) { print_to(n, out); }

size_t printed_size(const Node& n) {
  TokCount count;
  print_to(n, count);
  return count.n;
}

}  // namespace quorvel
