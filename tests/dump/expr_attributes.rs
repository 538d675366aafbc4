// Attributes on expressions.

// Attributes on expressions

#[cfg(x)] a

// Outer attributes go to the first operand, as in rustc.
#[a] x + y

#[a] f()

#[a] -x

#[a] || 1

#[a] #[b] { }

f(#[a] x, y)

[#[a] 1]

{ #![inner] 1 }

// In front of a forwarded expression: the Forwarded node holds them, and
// stands for what its group holds.
#[a] $[x + y] * z
