// Methods without a body: a trait's declared method gets `#[must_use]` and
// the short lint list, an impl's bodiless method the long one; without
// parameters there is no `where` clause, and under `?Send` the future has no
// `Send` bound.

#[quorvel]
trait Store {
    async fn get(&self, key: &str) -> Option<u8>;
}

#[quorvel(?Send)]
trait NoParameters {
    async fn f();
}

#[quorvel]
impl Bodiless for X {
    async fn f(&self);
}
