// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_pat() { return fail_here("not implemented"); }
Node* Parser::parse_pat_no_top_alt() { return fail_here("not implemented"); }

}  // namespace quorvel
