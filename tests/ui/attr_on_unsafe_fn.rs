use quorvel::quorvel;

#[quorvel]
unsafe fn get() -> u32 {
    1
}
