/// A documented trait.
#[allow(dead_code)]
pub(crate) unsafe trait Documented: Send + Sync + 'static {
    /// Method docs.
    #[must_use]
    async fn doc(&self, #[allow(unused)] n: u8) -> Result<(), Box<dyn std::error::Error + Send + Sync>>;
    #[cfg(feature = "x")]
    async fn gated(&self);
}
