impl Convert for Wrapper {
    async fn make(&self) -> Self {
        let copy = Self { inner: self.inner.clone() };
        let f = |s: &Self| s.inner.len();
        let _ = f(&copy);
        macro_rules! me { () => { self } }
        let _m = me!();
        Self::new(self.inner.clone())
    }
}
