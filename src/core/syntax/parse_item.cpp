// Placeholder: replaced by the real grammar.
#include "syntax/parser.h"

namespace quorvel {

Node* Parser::parse_file() { return fail_here("not implemented"); }
Node* Parser::parse_item(ItemContext) { return fail_here("not implemented"); }
Node* Parser::parse_signature() { return fail_here("not implemented"); }

}  // namespace quorvel
