use quorvel::quorvel;

#[quorvel]
pub struct S;
