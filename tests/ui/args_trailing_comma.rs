use quorvel::quorvel;

#[quorvel(?Send, )]
pub trait Store {
    fn get(&self) -> u32;
}
