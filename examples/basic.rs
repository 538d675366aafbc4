//! A trait annotated with `#[quorvel]`, implemented twice and used through
//! `Box<dyn Trait>`.

use quorvel::quorvel;

#[quorvel]
trait Greeter {
    fn name(&self) -> String;

    fn greet(&self, whom: &str) -> String {
        format!("{} says hello to {whom}", self.name())
    }
}

struct English;
struct Shouter {
    volume: usize,
}

#[quorvel]
impl Greeter for English {
    fn name(&self) -> String {
        "English".to_string()
    }
}

#[quorvel]
impl Greeter for Shouter {
    fn name(&self) -> String {
        "SHOUTER".to_string()
    }

    fn greet(&self, whom: &str) -> String {
        format!("HELLO {}{}", whom.to_uppercase(), "!".repeat(self.volume))
    }
}

fn main() {
    let greeters: Vec<Box<dyn Greeter>> = vec![Box::new(English), Box::new(Shouter { volume: 3 })];
    for greeter in &greeters {
        println!("{}", greeter.greet("world"));
    }
}
