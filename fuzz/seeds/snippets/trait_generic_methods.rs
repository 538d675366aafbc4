pub trait Service<Request>: Send + Sync where Request: Send {
    type Response;
    type Error: std::fmt::Debug;
    async fn call<'life, F: FnOnce(&'life Request) -> u8 + Send>(&'life self, req: Request, f: F) -> Result<Self::Response, Self::Error>;
    async fn ready(&mut self) -> bool where Self: Sized { true }
}
