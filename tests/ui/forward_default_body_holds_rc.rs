use quorvel::quorvel;
use std::rc::Rc;

pub async fn tick() {}

// The twin of default_body_holds_rc.rs in the forwarding form.
#[quorvel(forward)]
pub trait Store: Sync {
    async fn get(&self) -> u32 {
        let counter = Rc::new(1);
        tick().await;
        *counter
    }
}
