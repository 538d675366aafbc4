#![deny(unused_must_use)]

use quorvel::quorvel;

#[quorvel]
pub trait Store {
    async fn get(&self) -> u32;
}

pub fn forget(store: &dyn Store) {
    store.get();
}
