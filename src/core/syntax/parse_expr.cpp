// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_expr() { return fail_here("not implemented"); }
Node* Parser::parse_expr_no_struct() { return fail_here("not implemented"); }
Node* Parser::parse_literal_expr() { return fail_here("not implemented"); }
Node* Parser::parse_block_expr() { return fail_here("not implemented"); }

}  // namespace quorvel
