// Items that exercise the whole expansion: every receiver, parameter
// pattern, lifetime and impl-Trait form, return types, generics, supertraits,
// `?Send`, macros and nested items in bodies. bench.py expands this file with
// quorvel and with synx (ATTR stands for the attribute) and stops on any
// difference in the output tokens. It is only expanded, never type-checked
// (each item becomes a constant listing its tokens).
#![allow(dead_code, unused_variables, unused_mut, async_fn_in_trait)]
use std::collections::HashMap;
use std::fmt::Display;
use std::pin::Pin;
use std::sync::Arc;

macro_rules! m {
    ($($t:tt)*) => {};
}
macro_rules! n {
    ($($t:tt)*) => {};
}
macro_rules! untouched {
    ($($t:tt)*) => {};
}
mod inner {
    pub fn get() {}
}
pub trait Lazily {}
pub trait Macros {}
mod tokio {
    macro_rules! select {
        ($($t:tt)*) => {};
    }
    pub(crate) use select;
}

#[ATTR]
pub trait Receivers: Send {
    async fn shared(&self) -> u8;
    async fn shared_default(&self) -> u8 {
        self.shared().await
    }
    async fn exclusive(&mut self) -> u8 {
        self.shared().await
    }
    async fn owned(self) {
        drop(self)
    }
    async fn owned_mut(mut self) -> Self where Self: Sized {
        self
    }
    async fn boxed(self: Box<Self>) -> u8 {
        7
    }
    async fn boxed_mut(mut self: Box<Self>) -> u8 {
        7
    }
    async fn arc(self: Arc<Self>) -> u8 {
        self.shared().await
    }
    async fn arc_path(self: std::sync::Arc<Self>) -> u8 {
        self.shared().await
    }
    async fn typed_ref(self: &Self) -> u8 {
        self.shared().await
    }
    async fn pinned(self: Pin<&mut Self>) {}
    async fn named<'a>(&'a self, x: &'a str) -> &'a str {
        x
    }
    async fn named_mut<'a>(&'a mut self) {}
    async fn no_receiver(x: u8) -> Self where Self: Sized {
        Self::make(x)
    }
    async fn mentions_self_in_body() -> u8 {
        let v: Option<Self> = None;
        0
    }
    async fn mentions_nothing() {}
    async fn self_in_brace_macro() {
        n! { Self }
    }
    async fn self_in_macro_rules() {
        macro_rules! make {
            () => {
                Self::make(1)
            };
        }
    }
    async fn tick() {}
    async fn unit(&self) -> () {}
    fn make(x: u8) -> Self where Self: Sized;
    const LIMIT: usize = 3;
    type Out;
}

#[ATTR]
pub trait Sharing: Sync + core::marker::Send {
    async fn shared(&self) -> u8 {
        0
    }
    async fn exclusive(&mut self) {}
    async fn arc(self: Arc<Self>) {}
}

#[ATTR]
pub unsafe trait Unsafe: ::std::marker::Sync {
    async fn f(&self) {}
}

#[ATTR(?Send)]
pub trait Local {
    async fn shared(&self) -> u8 {
        self.x()
    }
    async fn owned(self) where Self: Sized {}
    fn x(&self) -> u8;
}

#[ATTR]
trait Patterns {
    async fn add(&self, mut n: u32, (a, b): (u32, u32), _: u8, s: &str) -> u32 {
        self.base() + n + a + b
    }
    async fn binds(&self, ref v: String, ref mut w: String, v2 @ Some(x): Option<u8>) {}
    async fn partial(&self, (conn, _): (u8, u16), Point { x, .. }: Point, [first, ..]: [u8; 4]) {}
    async fn mutable((mut a, b): (u8, u8), (ref mut c, d): (u8, u8), mut e @ Some(mut f): Option<u8>) {}
    async fn refs((a, b): &(u8, u8), mut r: &u8, &x: &u8, (c, d): (&(u8, u8))) {}
    async fn attrs(#[cfg(feature = "x")] mut v: Vec<u8>, #[allow(unused)] w: u8, #[cfg(test)] r: &u8, #[cfg(test)] (a, b): (u8, u8), #[cfg(test)] _: u8) {}
    fn base(&self) -> u32;
}

#[ATTR]
pub trait Lifetimes<'a, 'b, T> {
    async fn elided(&self, a: &str, b: &'_ u8, c: std::borrow::Cow<'_, str>) {}
    async fn nested(&self, x: &&u8, y: &Vec<&u8>) {}
    async fn callbacks(&self, f: Box<dyn Fn(&u8) -> &u8>, g: Box<dyn for<'x> Fn(&'x u8) -> &'x u8>) {}
    async fn bounded(&self, x: Box<dyn Display + '_>, y: &'static str) {}
    async fn outer(&self, x: &'a str, y: &'b str, z: &'a u8) {}
    async fn returned(&self) -> &'b str;
    async fn fn_pointer(&self, f: fn(&u8) -> &u8) {}
    async fn array(&self, a: [&u8; 2]) {}
}

#[ATTR]
pub trait ImplTraits {
    async fn into(&self, x: impl Into<String>) {}
    async fn refs(&self, x: &impl Display, y: &'static mut impl Display, z: &(impl Display + Send)) {}
    async fn pointers(&self, x: *const impl Display, f: fn() -> impl Display) {}
    async fn nested(&self, x: Vec<impl Iterator<Item = impl Display>>) {}
    async fn ret(&self) -> impl Iterator<Item = u8> {
        vec![1].into_iter()
    }
    async fn ret_nested(&self) -> Vec<impl Display> {
        Vec::<u8>::new()
    }
    async fn boxed(&self) -> Box<dyn Fn() + Send> {
        Box::new(|| {})
    }
}

#[ATTR]
pub trait Generics {
    async fn plain<T>(&self, t: T) {}
    async fn bounded<T: Clone + Default, U: Into<String>,>(&self, t: T, u: U) {}
    async fn lifetimes<'a: 'b, 'b, 'c>(&self, a: &'a u8, b: &'b u8, c: &'c u8) {}
    async fn attributed<#[cfg(all())] T: Clone, #[cfg(all())] 'a>(&self, t: T, a: &'a u8) {}
    async fn consts<const N: usize>(&self, a: [u8; N]) {}
    async fn where_comma<T>(&self, t: T) where T: Clone, {}
    async fn where_plain<T>(&self, t: T) where T: Clone {}
    async fn trailing_plus<T: Clone +>(&self, t: T) {}
}

pub struct Point {
    x: u8,
    y: u8,
}

pub struct Memory {
    map: HashMap<String, Vec<u8>>,
    base: u32,
}

#[ATTR]
impl Receivers for Memory {
    async fn shared(&self) -> u8 {
        self.base as u8
    }
    async fn exclusive(&mut self) -> u8 {
        self.base += 1;
        self.shared().await
    }
    async fn owned(self) {
        let this = self;
    }
    async fn owned_mut(mut self) -> Self {
        self.base = 3;
        self
    }
    async fn boxed(self: Box<Self>) -> u8 {
        self.base as u8
    }
    async fn boxed_mut(mut self: Box<Self>) -> u8 {
        self.base = 2;
        self.base as u8
    }
    async fn arc(self: Arc<Self>) -> u8 {
        7
    }
    async fn no_receiver(x: u8) -> Self {
        Self::make(x)
    }
    async fn unit(&self) -> () {}
    async fn named<'a>(&'a self, x: &'a str) -> &'a str;
    #[inline]
    pub default async fn bodiless(&mut self, (a, b): (u8, u8)) -> u8;
    fn make(x: u8) -> Self {
        Memory { map: HashMap::new(), base: x as u32 }
    }
    type Out = u8;
}

#[ATTR]
impl Sharing for Memory {
    #![allow(unused_braces)]
    async fn shared(&self) -> u8 {
        #![allow(unused_variables)]
        self.base as u8
    }
}

#[ATTR]
unsafe impl Unsafe for Memory {
    async fn f(&self) {}
}

#[ATTR(?Send)]
impl Local for Memory {
    async fn shared(&self) -> u8 {
        self.x()
    }
    fn x(&self) -> u8 {
        1
    }
}

pub struct Lazy;

#[ATTR]
impl Lazily for Lazy {
    type Out = impl Send;
    type Boxed = Box<impl Send>;
    async fn make() -> Self::Out {
        7
    }
    async fn get(&self) -> Self::Out {
        self.v
    }
    async fn all_refs(&self, x: &u8) -> Self::Out {
        *x
    }
    async fn boxed(&self) -> Self::Boxed {
        Box::new(7)
    }
    async fn wrapped(&self) -> Box<Self::Later> {
        Box::new(self.v)
    }
    async fn qualified(&self) -> <Self as Lazily>::Out {
        self.v
    }
    type Later = impl Send;
}

#[ATTR]
impl<'a, T: Clone + 'static> Lifetimes<'a, 'static, T> for Memory {
    async fn outer(&self, x: &'a str, y: &'static str, z: &'a u8) {
        let s = self;
    }
    async fn elided(&self, a: &str, b: &'_ u8, c: std::borrow::Cow<'_, str>) {
        println!("{} {} {}", a, b, self.base);
    }
}

#[ATTR]
impl Macros for Memory {
    async fn formats(&self) -> String {
        format!("{} {self:?}", self.base)
    }
    async fn with_fn(&self) {
        m!(self, fn);
        m!({ (fn) } self);
        n!(self.base, [self, (self)]);
        n! { self }
        tokio::select! { _ = self.a() => {}, _ = self.b() => {} }
        untouched!(x, y);
    }
    async fn paths(&self) {
        self::inner::get();
        let x = Self::from(self);
        let y = Self { a: self.a };
        let z = <Self as Clone>::clone(self);
    }
    async fn nested_items(&self) {
        fn inner(x: &Memory) -> u32 {
            x.base
        }
        impl Memory {
            fn other(&self) -> u32 {
                self.base
            }
        }
        macro_rules! get {
            () => {
                self.base
            };
        }
        macro_rules! fn_like {
            () => {
                fn f(&self) {}
            };
        }
        struct Inner<'a>(&'a Memory);
        let v = inner(self) + get!();
    }
    async fn closures(&self, v: Vec<u8>) -> usize {
        let f = |x: &u8| -> usize { *x as usize + self.base as usize };
        let g = async move { self.base };
        v.iter().map(f).sum()
    }
    async fn control(&self, v: Option<u8>) -> u8 {
        'outer: loop {
            match v {
                Some(x) if x > self.base as u8 => break 'outer x,
                Some(_) | None => return 0,
            }
        }
    }
}

#[ATTR]
impl Generics for Memory {
    async fn plain<T>(&self, t: T) {}
    async fn bounded<T: Clone + Default, U: Into<String>>(&self, t: T, u: U) {}
    async fn where_comma<T>(&self, t: T)
    where
        T: Clone,
    {
        let c = t.clone();
    }
}
