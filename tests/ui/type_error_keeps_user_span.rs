use quorvel::quorvel;

#[quorvel]
pub trait Store {
    fn get(&self) -> u32 {
        let x: u32 = "s";
        x
    }
}
