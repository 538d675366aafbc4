// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_type() { return fail_here("not implemented"); }
Node* Parser::parse_type_no_bounds() { return fail_here("not implemented"); }
Node* Parser::parse_bounds() { return fail_here("not implemented"); }
Node* Parser::parse_bound() { return fail_here("not implemented"); }
Node* Parser::parse_lifetime() { return fail_here("not implemented"); }
Node* Parser::parse_ret_type_opt() { return fail_here("not implemented"); }

}  // namespace quorvel
