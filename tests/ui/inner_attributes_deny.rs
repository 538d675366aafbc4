// A deny written at the start of an annotated trait or impl body still
// fires, also through `cfg_attr`.
use quorvel::quorvel;

#[quorvel]
pub trait Store {
    #![deny(unused_variables)]

    async fn get(&self) -> u32 {
        let in_trait = 1;
        2
    }
}

pub struct Memory;

#[quorvel]
impl Store for Memory {
    #![cfg_attr(all(), deny(unused_variables))]

    async fn get(&self) -> u32 {
        let in_impl = 3;
        4
    }
}
