use quorvel::quorvel;
use std::rc::Rc;

pub async fn tick() {}

// The twin of forward_default_body_holds_rc.rs in the default form.
#[quorvel]
pub trait Store: Sync {
    async fn get(&self) -> u32 {
        let counter = Rc::new(1);
        tick().await;
        *counter
    }
}
