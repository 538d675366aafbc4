// Token streams and the core's texts as std::string, for the tests, tools
// and fuzzers (the core itself writes its texts into a Text), and Text
// compared and printed as the tests' assertions do with strings.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "syntax/text.h"
#include "syntax/token.h"

namespace quorvel {

// The Rust-like text of a flat stream, as append_text writes it.
std::string to_text(const TokenStream& toks);

// The contents of `text`.
std::string to_string(const Text& text);

inline bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
inline bool operator==(std::string_view a, const Text& b) { return a == b.view(); }
inline bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
inline bool operator!=(const Text& a, std::string_view b) { return !(a == b); }
inline bool operator!=(std::string_view a, const Text& b) { return !(a == b); }
inline bool operator!=(const Text& a, const Text& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& out, const Text& text);

}  // namespace quorvel
