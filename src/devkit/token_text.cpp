/*
 * Copies the view of a Text into a string or stream; to_text first renders the tokens into a
 * temporary Text.
 */
#include "devkit/token_text.h"

#include <ostream>

namespace quorvel {

std::string to_text(const TokenStream& toks) {
  Text out;
  append_text(toks, out);
  return to_string(out);
}

std::string to_string(const Text& text) { return std::string(text.view()); }

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

}  // namespace quorvel
