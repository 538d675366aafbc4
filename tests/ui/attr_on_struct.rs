use quorvel::quorvel;

#[quorvel]
struct S;
