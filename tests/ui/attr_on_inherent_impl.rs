use quorvel::quorvel;

pub struct S;

#[quorvel]
impl S {
    async fn get(&self) -> u32 {
        1
    }
}
