// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_path(PathStyle)  { return fail_here("not implemented"); }
Node* Parser::parse_generic_args() { return fail_here("not implemented"); }

}  // namespace quorvel
