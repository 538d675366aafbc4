// Blocks, labels, `if` and `let` chains, `match`.

// Blocks and labels

{ 1 }

'a: { 1 }

'outer: loop { break 'outer; }

'a: while x {}

'a: for x in y {}

unsafe { f() }

async { 1 }

async move { 1 }

async gen { }

gen { yield 1; }

gen move { }

const { 1 }

try { a? }

loop {}

// `gen` stays a name where it is not a block.
gen

rng.gen()

match gen {}

'a: x

unsafe x

// `if`, `while` and `let` chains

if let Some(x) = a && b && let Ok(y) = c {}

if let A | B = x {}

// The scrutinee binds tighter than `&&` and `||` but takes comparisons.
if let x = a == b || c {}

if a {} else if b {} else {}

while let Some(x) = it.next() {}

if a {} else b

if a

// `match`

match x { A => 1, B => {} C => 2 }

match x { _ if a > b => 1, }

match x { Some(y) if let Ok(z) = y => z, _ => 0 }

match x { #![allow(x)] #[cfg(a)] A => 1 }

// A block-like arm body is complete: `-1` starts the next arm.
match x { A => {} -1 => 2 }

match x { A => if a { 1 } else { 2 } B => 3 }

match x { A => return, B => break }

match x { A => 1 B => 2 }

match x { A }
