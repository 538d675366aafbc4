// Use trees, macros, data types, constants, statics, type aliases and
// modules.

// Use trees

use a::{b, c::*, d as e, self, f::{g, h as _}};

use ::a;

use a::{};

pub(crate) use {a, b,};

// Macro definitions and invocations

macro_rules! m { () => {} }

m! { x } m!(x); path::m![x]; a::b! name { }

macro m($x:expr) { $x } pub macro n { () => {} }

// In a block, `macro_rules!` definitions are items.
fn f() { macro_rules! m {} struct S; }

// Structs, enums and unions

struct U; struct W<A> where A: X;

// The where clause of a tuple struct follows its fields. Only
// `(crate)`, `(self)`, `(super)` and `(in ..)` restrict `pub`.
struct T<A>(pub A, pub(crate) u8, pub (crate::B), crate::C) where A: X;

struct N<A> where A: X { pub a: A, b: u8 = 1 }

enum E<T> where T: X { A, pub B(u8), C { x: u8 } = 2, D = 1 << 3, #[a] F, }

struct D(u8 = 1, #[a] pub u8);

union U { a: u8, unsafe b: u16 }

// Constants, statics, type aliases and modules

const _: () = (); const X<T>: u8 = 1 where T: A; pub const Y: u8;

static mut X: u8 = 0; static Y: &str = "";

type A<T> where T: X = Vec<T>; type B = impl Tr; type C: D;

mod m; unsafe mod n {} mod o { fn p() {} }
