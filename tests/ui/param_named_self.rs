// A parameter that binds `__self` in a method with a receiver and a body
// would be shadowed by the receiver, which the rewritten body names
// `__self`: it is refused at its name, wherever the pattern binds it.
use quorvel::quorvel;

pub struct Point {
    pub __self: u8,
    pub y: u8,
}

#[quorvel]
pub trait Plain {
    async fn f(&self, __self: u8, __ret: u8) -> u8 {
        __self + __ret
    }
}

#[quorvel]
pub trait Nested {
    async fn f(&self, (x, (__self, _)): (u8, (u8, u8))) -> u8 {
        x + __self
    }
}

#[quorvel]
pub trait FieldShorthand {
    async fn f(&mut self, Point { __self, .. }: Point) -> u8 {
        __self
    }
}

#[quorvel]
pub trait RawAndBorrowed {
    async fn f(self: Box<Self>, r#__self: &u8) -> u8 {
        *__self
    }
}

#[quorvel]
pub trait Store {
    async fn get(&self, pair: (u8, u8)) -> u8;
}

pub struct Mem;

#[quorvel]
impl Store for Mem {
    async fn get(&self, all @ (__self, _): (u8, u8)) -> u8 {
        all.0 + __self
    }
}
