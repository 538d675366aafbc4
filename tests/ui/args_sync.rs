use quorvel::quorvel;

#[quorvel(Sync)]
pub trait Store {
    fn get(&self) -> u32;
}
