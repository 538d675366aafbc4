use quorvel::quorvel;

#[quorvel]
pub trait Store {
    async fn grow(&mut self) -> usize;
}

pub struct Mem {
    pub items: Vec<u32>,
}

// The twin of borrow_error_in_body.rs in the forwarding form.
#[quorvel(forward)]
impl Store for Mem {
    async fn grow(&mut self) -> usize {
        let first = &self.items[0];
        self.items.clear();
        *first as usize
    }
}
