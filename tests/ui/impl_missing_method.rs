use quorvel::quorvel;

#[quorvel]
pub trait Store {
    async fn get(&self, key: &str) -> Option<u32>;
    async fn put(&mut self, key: String, value: u32);
}

pub struct Mem;

#[quorvel]
impl Store for Mem {
    async fn get(&self, _key: &str) -> Option<u32> {
        None
    }
}
