use quorvel::quorvel;

#[quorvel(forward, forward)]
pub trait Twice {}

#[quorvel(?Send forward)]
pub trait NoComma {}

#[quorvel(forward, Sync)]
pub trait Unknown {}

#[quorvel(?Send, ?Send)]
pub trait SendTwice {}
