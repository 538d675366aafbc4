/*
 * Renders a node as nested parentheses by recursing into child nodes, with all calls appending to
 * one string and each token turned into text separately.
 */
#include "devkit/dump.h"

#include "devkit/token_text.h"

namespace quorvel {

namespace {

void dump_into(const Node& n, std::string& out) {
  out += '(';
  out += kind_name(n.kind);
  for (const Elem& e : n.elems()) {
    out += ' ';
    if (e.is_node()) {
      dump_into(*e.node(), out);
    } else {
      out += to_text(TokenStream{e.tok()});
    }
  }
  out += ')';
}

}  // namespace

std::string dump(const Node& n) {
  std::string out;
  dump_into(n, out);
  return out;
}

}  // namespace quorvel
