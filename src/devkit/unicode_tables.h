// Unicode properties the lexer needs for non-ASCII code points (>= 0x80).
// The tables are generated (tools/gen_unicode_tables.py, from the Unicode
// version its UNICODE_VERSION names; scripts/unicode_tables_check.sh checks
// them); lookups are binary searches, used only off the ASCII fast paths.
#pragma once

#include <cstdint>

namespace quorvel {
namespace unicode {

bool is_xid_start(uint32_t cp);
bool is_xid_continue(uint32_t cp);
// Whether `char::escape_debug` writes the code point as `\u{..}`: it is not
// printable or it extends a grapheme.
bool is_debug_escaped(uint32_t cp);

}  // namespace unicode
}  // namespace quorvel
