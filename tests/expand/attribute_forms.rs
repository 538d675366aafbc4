// Every form of the attribute that reaches the macro, and items where the
// expansion must find them: in modules, in a function body, inside another
// annotated item. Between them, items that do not end at their first `}`.
#![allow(dead_code)]

#[quorvel]
trait Bare {
    async fn f(&self);
}

#[quorvel(?Send)]
trait Parens {
    async fn f(&self);
}

#[quorvel[?Send]]
trait Brackets {
    async fn f(&self);
}

#[quorvel{?Send}]
trait Braces {
    async fn f(&self);
}

#[quorvel()]
trait EmptyParens {
    async fn f(&self);
}

#[quorvel::quorvel]
trait CratePath {
    async fn f(&self);
}

#[::quorvel::quorvel(?Send)]
trait RootPath {
    async fn f(&self);
}

#[r#quorvel]
trait RawName {
    async fn f(&self);
}

const AFTER_BLOCK: u8 = { 1 } + { 2 };

static LITERAL: Point = Point { x: 1 };

fn const_argument() -> Array<{ 1 }> where [(); { 3 }]: Sized { todo!() }

mod outer {
    mod inner {
        #[quorvel]
        impl super::Bare for u8 {
            async fn f(&self) {}
        }
    }
}

fn body() {
    #[quorvel]
    trait InBody {
        async fn f(&self);
    }
}

#[quorvel]
impl Bare for u16 {
    async fn f(&self) {
        #[quorvel]
        trait Nested {
            async fn g(&self);
        }
    }
}

// Not the macro: other paths ending in the same name, and the key-value form.
#[other::quorvel]
trait OtherPath {
    async fn f(&self);
}

#[quorvel = "x"]
trait KeyValue {
    async fn f(&self);
}
