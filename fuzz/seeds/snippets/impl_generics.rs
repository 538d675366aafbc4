impl<'a, T: Clone + Send + Sync + 'a, const N: usize> Source<T> for Buffer<'a, T, N>
where
    T: Default,
{
    async fn fetch<U>(&self, index: usize, extra: &'a U) -> Result<T, Error>
    where
        U: AsRef<str> + Sync,
    {
        let _ = extra.as_ref();
        self.items.get(index).cloned().ok_or(Error::Missing)
    }
}
