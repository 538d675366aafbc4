trait Store {
    async fn get(&self, key: u32) -> Option<String>;
    async fn put(&mut self, key: u32, value: String);
    fn len(&self) -> usize;
}
