// Inner attributes of an annotated trait or impl stay in force: each allow
// here silences a lint that the crate denies (no diagnostics expected).
#![deny(non_snake_case, unused_variables)]

use quorvel::quorvel;

#[quorvel]
pub trait Store {
    #![allow(non_snake_case)]

    async fn GetValue(&self) -> u32;
}

pub struct Memory;

#[quorvel]
impl Store for Memory {
    #![allow(unused_variables)]
    //! Inner doc comments stay too.

    async fn GetValue(&self) -> u32 {
        let unused = 1;
        2
    }
}
