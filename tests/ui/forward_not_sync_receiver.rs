use quorvel::quorvel;
use std::cell::Cell;

pub async fn tick() {}

#[quorvel]
pub trait Store {
    async fn get(&self) -> u32;
}

pub struct Unshared(pub Cell<u32>);

// A future holding `&Self` of a type that is not `Sync` is not `Send`.
#[quorvel(forward)]
impl Store for Unshared {
    async fn get(&self) -> u32 {
        tick().await;
        self.0.get()
    }
}
