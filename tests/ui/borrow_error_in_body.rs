use quorvel::quorvel;

#[quorvel]
pub trait Store {
    async fn grow(&mut self) -> usize;
}

pub struct Mem {
    pub items: Vec<u32>,
}

// The twin of forward_borrow_error_in_body.rs in the default form.
#[quorvel]
impl Store for Mem {
    async fn grow(&mut self) -> usize {
        let first = &self.items[0];
        self.items.clear();
        *first as usize
    }
}
