// A signature by itself, as the parser re-reads a bodiless impl method.

async fn f<'a>(&'a self, x: u8) -> u8 where Self: Sized
