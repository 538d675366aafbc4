// Path, struct and tuple-struct patterns; or-patterns; macros and
// attributes in patterns.

// Paths, structs and tuple structs

Enum::A

<T>::C

Self

Some(ref mut x)

Some(A | B)

S(a, .., z,)

Point { x, y: 0, .. }

S { 0: x, ref mut y, box z, }

Foo::Bar { .. }

Self { x }

Vec::<u8> { .. }

// Or-patterns

A | B

| A | B

| A

1 | 2..=3 | _

(Ok(x) | Err(x),)

// Macros and attributes

m!(a, b)

S { #[cfg(x)] a, #[cfg(y)] .. }

(#[a] x, y)
