// The forwarding form (`#[quorvel(forward)]`): each method keeps the
// signature and attributes of the default form; its body calls a nested
// function without where clause, with `Self` spelled out as the self type,
// the receiver as `__self`, elided reference lifetimes as the future's own,
// and the other lifetimes outliving it through a phantom argument.

#[quorvel(forward)]
impl Store for Mem {
    type Item = u8;

    // The common case: two references.
    async fn get(&self, key: &str) -> Option<u8> {
        self.map.get(key).copied()
    }

    // Every argument form that forwards: `mut`, patterns, `_`, `ref`, a
    // by-value type with a lifetime, a reference to a type with one.
    async fn put(
        &mut self,
        mut n: u32,
        (a, b): (u32, u32),
        _: u8,
        ref r: String,
        s: &str,
        c: Cow<'_, str>,
        v: &mut Vec<&str>,
    ) -> Self::Item {
        v.push(s);
        self.base + n + a + b
    }

    // `Self` as the type, its constructor, its own items.
    async fn make(n: u8) -> Self {
        let all: Vec<Self> = Vec::new();
        Self { map: Self::fresh(), n: Self::LIMIT.min(n) }
    }

    // By-value receivers and an explicit lifetime.
    async fn consume(mut self: Box<Self>) {
        self.n += 1;
    }
    async fn pinned(self: Pin<&mut Self>) -> u8 {
        self.n
    }
    async fn named<'a>(&'a self, s: &'a str) -> &'a str {
        s
    }
}

// Methods that keep the default form: a `Self` value (the self type may be
// an alias), `Self` in macro tokens, a borrowed argument bound by a pattern,
// an `impl Trait` argument whose bounds hold a lifetime, a `cfg` argument,
// a return type with an elided lifetime.
#[quorvel(forward)]
impl Store for Unit {
    async fn value(&self) -> Self {
        Self
    }
    async fn in_macro(&self) -> String {
        format!("{}", Self::NAME)
    }
    async fn borrowed_pattern(&self, (a, b): &(u8, u8)) -> u8 {
        a + b
    }
    async fn impl_arg(&self, t: impl Fn(&u8) + Send) {}
    async fn config(&self, #[cfg(test)] t: u8) {}
    async fn elided(&self) -> &str {
        "s"
    }
}

// A generic impl: the nested function has the impl's parameters and where
// clause and the method's own; the call names the type and const ones;
// `impl Trait` arguments become type parameters; the future's lifetime
// comes from arguments, never from a bound.
#[quorvel(forward)]
impl<'a, T: Send + Sync, const N: usize> Store for Wrapper<'a, T, N>
where
    T: Clone,
{
    async fn get(&self, key: &str) -> Option<T> {
        Self::first(self)
    }
    async fn into_label(self, c: Cow<'a, str>) -> &'a str {
        self.label
    }
    async fn apply<F: Fn(usize) -> usize + Send>(&self, f: F, g: impl Fn(u8) + Send) -> usize
    where
        F: Sync,
    {
        f(N)
    }
    // `Self: Sized` needs no copy; `Self { .. }` with generic arguments
    // keeps the default form.
    async fn sized(&self) where Self: Sized {}
    async fn rebuilt(&self) -> Self {
        Self { label: self.label, items: self.items.clone() }
    }
}

// `?Send`, in either order; an enum's variants in patterns.
#[quorvel(?Send, forward)]
impl Local for Kind {
    async fn name(&self) -> u8 {
        match self {
            Self::One => 1,
            Self::Two(n) => *n,
        }
    }
}

#[quorvel(forward, ?Send)]
impl Local for path::Other {
    async fn name(&self) -> u8 {
        Self::helper()
    }
}

// On a trait, default bodies forward to a function generic over `Self`,
// bounded by the trait, `?Sized` unless the method says `Self: Sized`, and
// by the auto traits the signature requires of `Self`; declared methods are
// as without `forward`.
#[quorvel(forward)]
pub trait Defaults<'a, X: Clone> {
    type Item;
    fn helper(&self) -> u8;
    async fn declared(&self) -> u8;
    async fn shared(&self, x: &'a str) -> Option<Self::Item> {
        let _ = Self::helper(self);
        None
    }
    async fn boxed(self: Box<Self>, v: X) -> usize
    where
        Self: Sized,
    {
        let me: Box<Self> = self;
        me.helper().into()
    }
    async fn plain() -> u8 {
        3
    }
}
