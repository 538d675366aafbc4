// Function signatures: receivers, parameter patterns, qualifiers, ABIs;
// extern blocks.

// Function signatures

fn f(self, mut self, &self, &mut self, &'a self, &'a mut self, self: Box<Self>,
    mut self: Pin<&mut Self>) {}

fn f(#[cfg(x)] a: u8, (x, y): (u8, u8), S { f, .. }: S, mut z: u8, _: u8, &w: &u8, #[a] self) {}

// `self::X` is a path pattern, not a receiver.
fn f(self::X: u8) {}

const async unsafe extern "C" fn f<T>() -> T where T: A {}

unsafe extern fn g() {} safe fn h() {}

unsafe extern "C" fn f(x: u8, mut args: ...) {}

// Names that edition 2015 code may use.
fn try() {} mod async {}

// Extern blocks and extern crates

unsafe extern "C" { safe fn f(); unsafe fn g(x: i32, ...); pub safe static X: u8;
    unsafe static mut Y: u8; type T; }

extern { fn printf(fmt: *const u8, args: ...); }

extern crate a as b; extern crate self as x; pub extern crate c as _;
