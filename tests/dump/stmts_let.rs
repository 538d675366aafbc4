// `let` and let-else statements; `try` as a name in edition 2015 code.

// `let` statements

let x;

let x: u8 = 1;

let (a, b) = t;

let Some(x) = a else { return };

// The `else` of an `if` initializer belongs to the `if`.
let x = if a { 1 } else { 2 };

// The initializer is a whole expression, block-like start or not.
let x = match y {} - 1;

let x = S { a: 1 };

#[cfg(a)] let x = 1;

let x = 1

let x = 1 let y = 2;

let x = a else { };

let x = a else b;

// Edition 2015 code uses `try` as a name (a function, a variable, a module);
// only `try {` starts a try block.

try(&mut a, b);

let try = 1; try + try::f()

let (ref try, b) = x; match v { try => try.f() }

try { 1 }
