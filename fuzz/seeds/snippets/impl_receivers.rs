impl Receivers for Thing {
    async fn by_ref(&self) {}
    async fn by_mut(&mut self) {}
    async fn by_value(self) {}
    async fn by_mut_value(mut self) { self.n += 1; }
    async fn boxed(self: Box<Self>) {}
    async fn arc(self: std::sync::Arc<Self>) -> usize { std::sync::Arc::strong_count(&self) }
    async fn pinned(self: std::pin::Pin<&mut Self>) {}
    async fn no_receiver(n: u8) -> u8 { n }
}
