use quorvel::quorvel;
use std::rc::Rc;

pub async fn tick() {}

#[quorvel]
pub trait Store {
    async fn get(&self) -> u32;
}

pub struct Mem;

#[quorvel(forward)]
impl Store for Mem {
    async fn get(&self) -> u32 {
        let counter = Rc::new(1);
        tick().await;
        *counter
    }
}
