trait Parser<'src> {
    type Output;
    async fn parse<'a>(&'a self, input: &'src str, rest: &mut &'a str) -> Self::Output;
    async fn elided(&self, a: &str, b: &[u8]) -> &str;
    async fn impl_arg(&self, it: impl Iterator<Item = u8> + Send) -> Vec<u8>;
}
