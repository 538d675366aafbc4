// Visibility, outer attributes, and where inner attributes may stand.

// Visibility and outer attributes

pub(self) fn a() {} pub(super) fn b() {} pub(in crate::m) fn c() {} crate fn d() {}

// After the path an attribute's tokens stay raw; `unsafe(..)` keeps its
// whole group raw.
#[unsafe(no_mangle)] #[doc = "x"] #[cfg_attr(a, b)] #[path::to::attr(x, y)]
    #[a = 1 + 2] fn f() {}

// A doc comment arrives as an attribute.
/// Doc.
struct S;

// Inner attributes open a file and every braced item body.

#![a] #![b] fn f() { #![c] } mod m { #![d] } trait T { #![e] } impl X { #![f] } extern { #![g] }
