// Struct literals, and the restriction that keeps them out of conditions.

// Struct literals

S { a, b: 1, ..base }

S {}

S { a: 1, }

S { 0: x, 1: y }

S { .. }

S { a, ..Default::default() }

S { #[cfg(x)] a: 1 }

S { a: b::c }

Self { x }

a::S { x: 1 }.x

S { a: 1 b: 2 }

S { ..a, b }

// In `if`, `while`, `match` and `for` heads a `{` after a path opens the
// block; inside parentheses, brackets and calls struct literals work again.

if x == S {}

match S {}

for x in y {}

while a < b { }

if (S {}) == x {}

if f(S { a }) {}

match [S {}] {}

for i in 0.. {}

if let Some(x) = y {}

while x.f() { }

if { a } { }

if x {} else {}
