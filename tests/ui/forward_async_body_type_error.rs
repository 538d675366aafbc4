use quorvel::quorvel;

#[quorvel]
pub trait Store {
    async fn get(&self) -> u32;

    async fn name(&self) -> String {
        self.get().await
    }
}

pub struct Mem;

#[quorvel(forward)]
impl Store for Mem {
    async fn get(&self) -> u32 {
        let x: u32 = "s";
        x
    }
}
