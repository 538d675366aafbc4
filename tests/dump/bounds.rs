// Bound lists: `?`, `~const`, `const`, `async`, `!` and `[const]` modifiers,
// parenthesized bounds, higher-ranked bounds, precise captures.

// ---- Bounds, generics, where clauses ---------------------------------------

?Sized + 'a

use<'a, T>

Clone +

~const Tr + const Tr2 + async Fn() + !Send + [const] Tr3

(Send) + (?Sized) + (for<'a> Fn(&'a u8))

for<'a> Fn(&'a u8) -> u8 + Send

::std::fmt::Debug
