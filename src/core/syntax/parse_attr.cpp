// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_attr() { return fail_here("not implemented"); }
Node* Parser::parse_inner_attr() { return fail_here("not implemented"); }
Node* Parser::parse_vis_opt() { return fail_here("not implemented"); }
Node* Parser::parse_macro_call(Node*) { return fail_here("not implemented"); }

}  // namespace quorvel
namespace quorvel {
bool Parser::parse_outer_attrs(Node*) { return true; }
bool Parser::parse_inner_attrs(Node*) { return true; }
bool Parser::peek_inner_attr() const { return false; }
bool Parser::peek_item_start() const { return false; }
}  // namespace quorvel
