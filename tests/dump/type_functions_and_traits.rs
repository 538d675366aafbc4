// Function pointers, `impl Trait`, `dyn Trait` and bare trait objects.

// Function pointers

fn(u8) -> !

for<'a> unsafe extern "C" fn(x: &'a u8, _: u8, ...) -> u8

extern fn()

fn() -> fn() -> u8

// `impl`, `dyn` and bare trait objects

impl A + B

dyn for<'a> Fn(&'a u8) -> u8 + Send

Box<dyn Fn() + Send + 'static>

Box<Trait + Send>

&(Trait + 'a)

for<'a> Fn(&'a u8) + Send

Box<'a + Trait>

&dyn A

impl Fn() -> u8 + Send

// Edition 2015 code may use `dyn` as a name.
dyn::X
