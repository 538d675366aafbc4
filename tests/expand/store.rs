mod storage {
    #[quorvel]
    pub trait Store: Send + Sync {
        async fn get(&self, key: &str) -> Option<u8>;
        async fn get_or(&self, key: &str, default: u8) -> u8 {
            self.get(key).await.unwrap_or(default)
        }
    }

    #[quorvel(?Send)]
    impl Store for Mem {
        async fn get(&self, key: &str) -> Option<u8> {
            self.map.get(key).copied()
        }
    }
}
