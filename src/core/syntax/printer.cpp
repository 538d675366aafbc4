#include "syntax/printer.h"

#include "syntax/access.h"

namespace quorvel {

namespace {

bool is_separator(const Elem& e, char c) { return e.is_tok() && e.tok.is_punct(c); }

// A parameter with the comma that followed it, if any.
struct ParamSlot {
  const Node* param;
  const Elem* comma;
};

void print_generics(const Node& n, TokenStream& out) {
  std::vector<ParamSlot> params;
  const Elem* open = nullptr;
  const Elem* close = nullptr;
  for (const Elem& e : n.elems) {
    if (is_generic_param(e)) {
      params.push_back(ParamSlot{e.node, nullptr});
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
    for (const Elem& e : n.elems) {
      if (e.is_node()) {
        print(*e.node, out);
      } else {
        out.push_back(e.tok);
      }
    }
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

  out.push_back(open ? open->tok : Tok::punct('<', false, span::call_site()));
  bool trailing = params.back().comma != nullptr;
  for (size_t i = 0; i < order.size(); ++i) {
    print(*order[i]->param, out);
    bool last = i + 1 == order.size();
    if (last && !trailing) break;
    if (order[i]->comma) {
      out.push_back(order[i]->comma->tok);
    } else {
      out.push_back(Tok::punct(',', false, span::call_site()));
    }
  }
  out.push_back(close ? close->tok : Tok::punct('>', false, span::call_site()));
}

// A type or lifetime parameter: a bound list that an edit made non-empty
// gets a `:` if it has none. A written `:` stays, even before an empty list
// (`T:` is valid and prints back as written).
void print_bounded_param(const Node& n, TokenStream& out) {
  const Node* bounds = nullptr;
  for (const Elem& e : n.elems) {
    if (e.is_node() && e.node->kind == NodeKind::Bounds) bounds = e.node;
  }
  bool has_bounds = bounds && !bounds->elems.empty();
  bool colon_printed = false;
  for (const Elem& e : n.elems) {
    if (e.is_tok() && e.tok.is_punct(':') && !colon_printed) {
      colon_printed = true;
      out.push_back(e.tok);
      continue;
    }
    if (e.is_node() && e.node == bounds) {
      if (has_bounds && !colon_printed) {
        out.push_back(Tok::punct(':', false, span::call_site()));
        colon_printed = true;
      }
      print(*e.node, out);
      continue;
    }
    if (e.is_node()) {
      print(*e.node, out);
    } else {
      out.push_back(e.tok);
    }
  }
}

}  // namespace

void print(const Node& n, TokenStream& out) {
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
  for (const Elem& e : n.elems) {
    if (e.is_node()) {
      print(*e.node, out);
    } else {
      out.push_back(e.tok);
    }
  }
}

}  // namespace quorvel
