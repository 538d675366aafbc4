// Expression statements that start with a block-like expression, and
// statement macros.

// A block-like expression starting a statement ends it: binary operators,
// `(`, `[` and `as` start the next statement; `.` and `?` continue it.

match x {} - 1

if a {} else {} *x = 1;

loop {} (a, b)

{ 1 } [2]

unsafe { f() } &x

while a {} for x in y {} 'a: loop {}

const { 1 } - 1

try { 1 } - 1

match x {}.foo()

if a {} else {}.b() + 1;

match x {}?;

match x {};

// Not block-like: an async block and a closure need their `;`.
async {} x

|| {} x

// Inside an expression a block is an ordinary operand.
x = { 1 } - 1;

// Statement macros

m!(x);

m![x];

m! { x }

m! { x };

m! {} - 1

#[a] m!();

// Continued by an operator or a postfix, a macro call is an expression.
m!(x) - 1;

m! {}.f();

vec![1]

a::m!(x);

m!(x) y
