// Items with pieces forwarded in invisible groups (`$[...]`), the way a
// declarative macro forwards `$vis`, `$item`, `$meta` and `$l:lifetime`
// fragments.

// Visibility, attributes and whole items
//
// `$[...]` stands for an invisible group, the way a declarative macro
// forwards `$vis`, `$item` and `$meta` fragments.

$[pub] fn f() {}

$[] struct S;

$[$[pub(crate)]] const X: u8 = 1;

#[a] $[#[b] struct S;]

impl X { $[fn f(&self);] $[pub] fn g(&self); }

#[$[doc = "x"]] #[$[a::b](x)] fn f() {}

#[$[$[allow(x)]]] #[$[unsafe(no_mangle)]] fn f() {}

struct S { $[pub] a: u8, $[] b: u8 } struct T($[u8], $[pub] $[u8]);

fn g() { $[pub] fn f() {} $[fn h() {}] }

// A forwarded type is no item.
$[u8]

// A `$l:lifetime` fragment arrives as an invisible group around `'l`: it is
// a lifetime wherever one may stand, one token tree wide.

fn f<$['a], $['b]: $['a]>(&$['a] mut self) {}

fn f(x: &$['a] u8, y: Foo<$['_], u8>, z: Box<dyn A + $['static]>) {}

fn f() -> &$['a] u8 where T: $['a], $['a]: $['b] + $['c] {}

impl<$['a]> T<$['a]> for S<$['a]> {}

type A = Box<$['a] + Send>;

fn f() { $['l]: loop { break $['l]; continue $['l] } }

// A group holding more than a lifetime is not one.
fn f(x: &$['a u8]) {}

// Lifetimes in groups inside groups, as macros forwarding to macros make them.
fn f(x: &$[$['a]] u8) {}

// A `$b:block` fragment: the body of a function, the branches of an `if`.

fn f() $[{ 1 }]

fn f() { if c $[$[{ }]] else $[{ }] }
