// Traits and impls: headers, bodies of every item kind, and bodiless impl
// methods, which keep their tokens raw.

// Traits

trait A: B + 'a {}

pub unsafe auto trait A {}

const trait A {}

trait A<T> = B + C where T: D;

// Bodiless methods, anonymous parameters (edition 2015), GATs, consts
// with and without defaults, and macro invocations in a trait body.
trait T { fn f(&self); fn g(u8, &'a T) -> u8; fn h() {} type Item<'a> where Self: 'a;
    type A: B = u8; const C: u8; const D: u8 = 1; m!{} m!(); }

// Impls

impl<T> Tr for X<T> {}

impl X {}

impl !Send for X {}

unsafe impl Sync for X {}

const unsafe impl Tr for X {}

impl<T> const Tr for T {}

default unsafe impl<T> Tr for T {}

impl<T> dyn Tr<T> + Send {}

// `<` after `impl` is a qualified self type unless parameters follow.
impl <T as Tr>::A {}

impl <'a + Tr>::A {}

impl<'a> X<'a> {}

impl T for X { type Item<'a> = &'a u8 where Self: 'a; default const C: u8 = 1; }

// In an impl, a method without a body keeps all its tokens raw, from its
// first attribute to the `;`; with a body it is an ordinary function.

impl X { fn f(&self); #[a] pub default async unsafe fn g(&self) -> u8 where Self: Sized;
    fn h() {} default fn i() {} }

// Elsewhere a bodiless function is an ItemFn ending in `;`.
extern { fn f(); } fn g();
