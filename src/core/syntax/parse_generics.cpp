// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_generics_opt() { return fail_here("not implemented"); }
Node* Parser::parse_generic_param() { return fail_here("not implemented"); }
Node* Parser::parse_where_clause_opt() { return fail_here("not implemented"); }
Node* Parser::parse_where_pred() { return fail_here("not implemented"); }

}  // namespace quorvel
