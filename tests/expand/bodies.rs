// Methods with a body: the receiver rebound as `__self`, parameters moved
// into the future (patterns under a positional name), the early-return
// guard before a body with a return type, `Sync` or `Send` on `Self` where a
// default body uses it.

// An impl method whose reference parameter needs no statement.
#[quorvel]
impl Store for Mem {
    async fn get(&self, key: &str) -> Option<u8> {
        self.map.get(key).copied()
    }
}

// A generic default method: the type parameter outlives 'quorvel, the
// tuple pattern gets a positional name.
#[quorvel]
trait Tuple {
    async fn run<T: Clone>(&self, (a, b): (T, u8)) {}
}

// `mut` binding, tuple pattern, wildcard and reference in one method.
#[quorvel]
trait Calc {
    async fn add(&self, mut n: u32, (a, b): (u32, u32), _: u8, s: &str) -> u32 {
        self.base + n + a + b
    }
}

// A by-value receiver and a unit body.
#[quorvel]
impl ByValue for X {
    async fn run(self) {
        work().await
    }
}

// An associated function: no receiver, no where clause.
#[quorvel]
impl Associated for X {
    async fn tick() {}
}

// Return types naming an associated `impl Trait` type: the body is not
// wrapped in the return-type guard.
#[quorvel]
impl Opaque for X {
    type Out = impl Send;
    async fn make() -> Self::Out {
        7
    }
    async fn get(&self) -> Self::Out {
        self.v
    }
}

// Patterns whose bindings take the whole argument bind it from a block that
// moves it in; patterns that leave a part unbound (`_`, `..`, at any depth)
// bind from the moved argument, which keeps that part until the future
// completes (`mut` on it for a `ref mut` binding).
#[quorvel]
impl Patterns for X {
    async fn whole(
        &self,
        (mut a, b): (u8, u8),
        Point { x, y: height }: Point,
        [first, rest @ ..]: [u8; 3],
        (ref mut c, d): (u8, u8),
        #[cfg(all())] Wrapped(inner): Wrapped,
    ) {
    }
    async fn partial(
        &self,
        (a, _): (u8, u8),
        Point { x, .. }: Point,
        [first, .., last]: [u8; 3],
        ((b, _), [c, d]): ((u8, u8), [u8; 2]),
        (ref mut e, _): (u8, u8),
        #[cfg(all())] Wrapped(..): Wrapped,
    ) {
    }
}
