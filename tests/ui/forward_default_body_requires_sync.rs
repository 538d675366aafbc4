use quorvel::quorvel;
use std::cell::Cell;

#[quorvel(forward)]
pub trait Store {
    async fn get(&self) -> u32 {
        1
    }
}

pub struct Unshared(pub Cell<u32>);

#[quorvel]
impl Store for Unshared {}

pub fn call(store: &Unshared) {
    let _ = store.get();
}
