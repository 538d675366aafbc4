impl Store for Memory {
    async fn get(&self, key: u32) -> Option<String> {
        self.map.get(&key).cloned()
    }
    async fn put(&mut self, key: u32, value: String) {
        self.map.insert(key, value);
    }
    fn len(&self) -> usize {
        self.map.len()
    }
}
