impl Streams for Source {
    type Iter = std::vec::IntoIter<u8>;
    async fn iter(&self) -> impl Iterator<Item = u8> + Send { vec![1, 2, 3].into_iter() }
    async fn boxed(&self) -> Box<dyn Fn(u8) -> u8 + Send + '_> { Box::new(move |x| x + self.k) }
    async fn never(&self) -> ! { loop {} }
    async fn unit(&self) -> () {}
    async fn assoc(&self) -> Self::Iter { Vec::new().into_iter() }
}
