use quorvel::quorvel;

#[quorvel]
pub trait Store {
    async fn get(&self) -> u32;
}

pub struct Mem;

#[quorvel]
impl Store for Mem {
    async fn get(&self) -> u32;
}
