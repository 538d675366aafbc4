// A trait without async methods comes back as it was written: attributes,
// supertraits, inner attributes, constants, types, ordinary methods and
// macro invocations.

#[quorvel]
#[doc = "x"]
pub trait Plain: Send {
    #![allow(dead_code)]
    const N: u8;
    type A;
    fn f(&self) -> u8 {
        1
    }
    m!();
}
