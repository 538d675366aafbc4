impl r#Trait for r#Type {
    async fn r#match(&self, r#in: u8, _unused: u8) -> u8 { r#in }
    async fn r#async(&self) {}
}
