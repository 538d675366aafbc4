// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_block() { return fail_here("not implemented"); }
Node* Parser::parse_stmt() { return fail_here("not implemented"); }
Node* Parser::parse_stmt_list() { return fail_here("not implemented"); }

}  // namespace quorvel
