pub trait Greeter: Sync {
    async fn name(&self) -> String;
    async fn greet(&self, other: &str) -> String {
        let me = self.name().await;
        format!("{me} greets {other}")
    }
}
