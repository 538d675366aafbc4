//! Items built by `macro_rules!`. rustc hands every fragment that a
//! declarative macro substitutes to the attribute wrapped in an invisible
//! group; a fragment must behave exactly as its contents written in place.
//!
//! Each case is one template expanded twice from the same pieces: `direct`
//! gets them as plain tokens (`tt`s, which arrive as written), `fragment`
//! gets them through a macro that matches each piece as its fragment kind
//! first. Both must compile, run and give the same result. Each section
//! takes one fragment kind through the places of a trait or impl where it
//! can stand.
//!
//! Where a fragment's grouping decides the meaning (`$e * 3` with `$e` =
//! `1 + 2`, `&$t` with a bound list), the code written in place would mean
//! something else, so those cases compare against the same fragments in a
//! trait with native `async fn`s instead.
// The generated code must not trip these; the inner `allow` of the meta
// case must reach the impl it is written in.
#![deny(unused_parens, unused_mut, unused_variables)]

mod common;

/// `twins!(name: template / forward { pieces })`: `mod name` holding
/// `direct`, the template given the pieces as written, and `fragment`, the
/// pieces given to `forward`, which matches them as fragments and passes
/// them on to the same template. Attributes written before `name` go on
/// `mod name`.
macro_rules! twins {
    ($(#[$attr:meta])* $name:ident: $template:ident / $forward:ident { $($pieces:tt)* }) => {
        $(#[$attr])*
        mod $name {
            pub mod direct {
                use crate::common::block_on;
                $template! { $($pieces)* }
            }
            pub mod fragment {
                use crate::common::block_on;
                $forward! { $($pieces)* }
            }
        }
    };
}

// ---- vis: before the trait, `unsafe trait`, impl and method ----------------------

macro_rules! vis_template {
    (($($trait_vis:tt)*) ($($item_vis:tt)*)) => {
        #[quorvel::quorvel]
        $($trait_vis)* trait Tr: Sync {
            $($item_vis)* async fn declared(&self) -> u32;
            $($item_vis)* async fn provided(&self) -> u32 {
                self.declared().await + 1
            }
        }

        /// # Safety
        ///
        /// Nothing to uphold: the case is about where `unsafe` stands.
        #[quorvel::quorvel]
        $($trait_vis)* unsafe trait Marked {
            async fn mark(&self) -> u32;
        }

        pub struct S;

        #[quorvel::quorvel]
        $($item_vis)* impl Tr for S {
            $($item_vis)* async fn declared(&self) -> u32 {
                1
            }
        }

        #[quorvel::quorvel]
        $($item_vis)* unsafe impl Marked for S {
            $($item_vis)* async fn mark(&self) -> u32 {
                3
            }
        }

        pub fn run() -> String {
            let (tr, marked): (&dyn Tr, &dyn Marked) = (&S, &S);
            let values = (block_on(tr.declared()), block_on(tr.provided()), block_on(marked.mark()));
            format!("{values:?}")
        }
    };
}

// An empty `$v:vis` must be followed by something, so the pieces are first
// laid out with commas.
macro_rules! vis_forward {
    (($($trait_vis:tt)*) ($($item_vis:tt)*)) => {
        vis_match! { $($trait_vis)* , $($item_vis)* , }
    };
}

macro_rules! vis_match {
    ($trait_vis:vis , $item_vis:vis ,) => {
        vis_template! { ($trait_vis) ($item_vis) }
    };
}

twins!(vis_pub: vis_template / vis_forward { (pub) () });
twins!(vis_crate: vis_template / vis_forward { (pub(crate)) () });
twins!(vis_empty: vis_template / vis_forward { () () });

// ---- lifetime: trait, impl and method generics, receivers, references, bounds,
// ---- where clauses, generic arguments, `'_`, `'static`, labels ---------------------

macro_rules! lifetime_template {
    (($a:tt) ($b:tt) ($anon:tt) ($stat:tt) ($label:tt)) => {
        #[quorvel::quorvel]
        pub trait Tr<$a>: Sync {
            async fn pick<$b>(&$b self, x: &$a str, y: &$b str, z: &$anon str, w: &$stat str)
                -> String;

            async fn borrowed<$b>(&$b self, s: &$b str) -> &$b str {
                s
            }

            async fn bounded<T: Send + Sync + $a>(&self, t: T, f: Box<dyn Fn(T) -> usize + Send + $stat>)
                -> usize
            where
                Self: Sized,
            {
                f(t)
            }

            async fn labelled(&self, n: u32) -> u32 {
                let mut i = 0;
                $label: loop {
                    i += 1;
                    if i == n {
                        break $label i * 10;
                    }
                }
            }

            async fn cow(&self, c: std::borrow::Cow<$a, str>) -> usize
            where
                Self: $a,
            {
                c.len()
            }
        }

        pub struct Holder<$a>(pub &$a str);

        #[quorvel::quorvel]
        impl<$a> Tr<$a> for Holder<$a> {
            async fn pick<$b>(&$b self, x: &$a str, y: &$b str, z: &$anon str, w: &$stat str)
                -> String {
                format!("{}{}{}{}{}", self.0, x, y, z, w)
            }
        }

        pub fn run() -> String {
            let text = String::from("h");
            let holder = Holder(&text);
            let tr: &dyn Tr<'_> = &holder;
            let picked = block_on(tr.pick("x", "y", "z", "w"));
            let borrowed = block_on(tr.borrowed("b"));
            let bounded = block_on(holder.bounded(5u8, Box::new(|v: u8| usize::from(v))));
            let labelled = block_on(tr.labelled(3));
            let cow = block_on(holder.cow("cow".into()));
            format!("{picked} {borrowed} {bounded} {labelled} {cow}")
        }
    };
}

macro_rules! lifetime_forward {
    (($a:lifetime) ($b:lifetime) ($anon:lifetime) ($stat:lifetime) ($label:lifetime)) => {
        lifetime_template! { ($a) ($b) ($anon) ($stat) ($label) }
    };
}

twins!(lifetimes: lifetime_template / lifetime_forward { ('a) ('b) ('_) ('static) ('outer) });

// ---- ident: trait, method, parameter and type names, `self`, `async` -----------------

macro_rules! ident_template {
    (($tr:tt) ($method:tt) ($param:tt) ($this:tt) ($asyncness:tt) ($ty:tt)) => {
        pub struct $ty(pub u32);

        #[quorvel::quorvel]
        pub trait $tr: Sync {
            fn base(&$this) -> u32;

            $asyncness fn $method(&$this, $param: u32) -> u32 {
                $this.base() + $param
            }

            $asyncness fn twice(&$this, $param: u32) -> u32;
        }

        #[quorvel::quorvel]
        impl $tr for $ty {
            fn base(&$this) -> u32 {
                $this.0
            }

            $asyncness fn twice(&$this, $param: u32) -> u32 {
                $this.0 * 2 + $param
            }
        }

        pub fn run() -> String {
            let value: &dyn $tr = &$ty(10);
            format!("{} {}", block_on(value.$method(1)), block_on(value.twice(1)))
        }
    };
}

macro_rules! ident_forward {
    (($tr:ident) ($method:ident) ($param:ident) ($this:ident) ($asyncness:ident) ($ty:ident)) => {
        ident_template! { ($tr) ($method) ($param) ($this) ($asyncness) ($ty) }
    };
}

twins!(idents: ident_template / ident_forward { (Named) (compute) (value) (self) (async) (Local) });

// ---- ty: parameters, return types, receivers `self: $t`, impl self type, generic
// ---- arguments, associated types, where clauses, `impl Trait` arguments ------------

macro_rules! ty_template {
    (($($num:tt)*) ($($text:tt)*) ($($by_ref:tt)*) ($($boxed:tt)*) ($($shared:tt)*)
     ($($list:tt)*) ($($into:tt)*) ($($this:tt)*)) => {
        // No `Sync` or `Send` among the supertraits: the default bodies need
        // the `Self` bounds that their receivers call for.
        #[quorvel::quorvel]
        pub trait Tr {
            type Out;

            fn base(&self) -> $($num)*;

            async fn by_ref(self: $($by_ref)*) -> $($num)* {
                crate::common::yield_now().await;
                self.base() + 1
            }

            async fn boxed(self: $($boxed)*) -> $($num)* {
                crate::common::yield_now().await;
                self.base() + 2
            }

            async fn shared(self: $($shared)*) -> $($num)* {
                crate::common::yield_now().await;
                self.base() + 3
            }

            async fn typed(&self, n: $($num)*, s: $($text)*) -> $($list)*;

            async fn joined<T: Into<String> + Send>(&self, t: T, u: $($into)*) -> String
            where
                $($num)*: Copy,
                Self: Sized,
            {
                let (t, u): (String, String) = (t.into(), u.into());
                t + &u
            }

            async fn output(&self) -> Option<Self::Out>;
        }

        pub struct S(pub u32);

        #[quorvel::quorvel]
        impl Tr for $($this)* {
            type Out = Vec<$($num)*>;

            fn base(&self) -> $($num)* {
                self.0
            }

            async fn typed(&self, n: $($num)*, s: $($text)*) -> $($list)* {
                vec![n, u32::try_from(s.len()).unwrap()]
            }

            async fn output(&self) -> Option<Vec<$($num)*>> {
                Some(vec![self.0])
            }
        }

        pub fn run() -> String {
            let s = S(10);
            let by_ref = block_on(s.by_ref());
            let boxed = block_on(Box::new(S(20)).boxed());
            let shared = block_on(std::sync::Arc::new(S(30)).shared());
            let typed = block_on(s.typed(1, "four"));
            let text = block_on(s.joined("a", "b"));
            let output = block_on(s.output());
            format!("{by_ref} {boxed} {shared} {typed:?} {text} {output:?}")
        }
    };
}

macro_rules! ty_forward {
    (($num:ty) ($text:ty) ($by_ref:ty) ($boxed:ty) ($shared:ty) ($list:ty) ($into:ty) ($this:ty)) => {
        ty_template! { ($num) ($text) ($by_ref) ($boxed) ($shared) ($list) ($into) ($this) }
    };
}

twins!(types: ty_template / ty_forward {
    (u32) (&str) (&Self) (Box<Self>) (std::sync::Arc<Self>) (Vec<u32>)
    (impl Into<String> + Send) (S)
});

// ---- path: supertraits, bounds, the implemented trait, the self type, parameter
// ---- types, qualified `Self`, constructors in expressions and patterns ------------

macro_rules! path_template {
    (($($auto:tt)*) ($($tr:tt)*) ($($ty:tt)*) ($($text:tt)*) ($($this:tt)*) ($($bound:tt)*)
     ($($ctor:tt)*)) => {
        #[quorvel::quorvel]
        pub trait Tr: $($auto)* + Default {
            fn value(&self) -> u32;

            /// Holds a `Self` across an await: needs `Self: Send`, which
            /// only a body that is seen to name `Self` gets (the signature
            /// does not).
            async fn make() -> u32 {
                let made = <$($this)* as Default>::default();
                crate::common::yield_now().await;
                made.value()
            }

            async fn measured(&self, s: $($text)*) -> usize {
                crate::common::yield_now().await;
                s.len() + self.value() as usize
            }

            async fn bounded<T: $($bound)*>(&self, t: T) -> u32
            where
                T: $($bound)* + Send,
            {
                match $($ctor)*(t.clone()) {
                    $($ctor)*(_) => self.value() + 1,
                    _ => 0,
                }
            }
        }

        #[derive(Default)]
        pub struct S;

        #[quorvel::quorvel]
        impl $($tr)* for $($ty)* {
            fn value(&self) -> u32 {
                4
            }
        }

        pub fn run() -> String {
            let made = block_on(S::make());
            let measured = block_on(S.measured("abc".to_string()));
            let bounded = block_on(S.bounded(1u8));
            format!("{made} {measured} {bounded}")
        }
    };
}

macro_rules! path_forward {
    (($auto:path) ($tr:path) ($ty:path) ($text:path) ($this:path) ($bound:path) ($ctor:path)) => {
        path_template! { ($auto) ($tr) ($ty) ($text) ($this) ($bound) ($ctor) }
    };
}

twins!(
    // The paths are qualified on purpose, to forward paths of several segments.
    #[allow(unused_qualifications)]
    paths: path_template / path_forward {
    (Sync) (self::Tr) (S) (std::string::String) (Self) (Clone) (Some)
});

// ---- pat and pat_param: every parameter pattern, in trait and impl bodies --------

macro_rules! pat_template {
    (($($wild:tt)*) ($($name:tt)*) ($($muted:tt)*) ($($tuple:tt)*) ($($fields:tt)*)
     ($($by_ref:tt)*) ($($body:tt)*) ($($declared_body:tt)*)) => {
        use crate::common::{Guard, Log};

        #[derive(Clone, Copy)]
        pub struct Point {
            pub x: u32,
            pub y: u32,
        }

        #[quorvel::quorvel]
        pub trait Tr: Sync {
            fn log(&self) -> &Log;

            async fn all(
                &self,
                $($wild)*: Guard,
                $($name)*: u32,
                $($muted)*: String,
                $($tuple)*: (u32, Guard),
                $($fields)*: Point,
                $($by_ref)*: String,
            ) -> String {
                self.log().push("body");
                crate::common::yield_now().await;
                $($body)*
            }

            async fn declared(&self, $($wild)*: Guard, $($tuple)*: (u32, Guard)) -> u32;
        }

        pub struct S(pub Log);

        #[quorvel::quorvel]
        impl Tr for S {
            fn log(&self) -> &Log {
                &self.0
            }

            async fn declared(&self, $($wild)*: Guard, $($tuple)*: (u32, Guard)) -> u32 {
                self.0.push("declared");
                crate::common::yield_now().await;
                $($declared_body)*
            }
        }

        pub fn run() -> String {
            let log = Log::new();
            let s = S(log.clone());
            let tr: &dyn Tr = &s;
            let point = Point { x: 3, y: 4 };
            let all = tr.all(log.guard("w"), 1, "s".into(), (2, log.guard("t")), point, "r".into());
            let all = block_on(all);
            let declared = block_on(tr.declared(log.guard("w2"), (5, log.guard("t2"))));
            format!("{all} {declared} {:?} {}", log.events(), point.y)
        }
    };
}

macro_rules! pat_forward {
    (($wild:pat) ($name:pat) ($muted:pat) ($tuple:pat) ($fields:pat) ($by_ref:pat)
     ($($body:tt)*) ($($declared_body:tt)*)) => {
        pat_template! {
            ($wild) ($name) ($muted) ($tuple) ($fields) ($by_ref) ($($body)*) ($($declared_body)*)
        }
    };
}

macro_rules! pat_param_forward {
    (($wild:pat_param) ($name:pat_param) ($muted:pat_param) ($tuple:pat_param)
     ($fields:pat_param) ($by_ref:pat_param) ($($body:tt)*) ($($declared_body:tt)*)) => {
        pat_template! {
            ($wild) ($name) ($muted) ($tuple) ($fields) ($by_ref) ($($body)*) ($($declared_body)*)
        }
    };
}

twins!(patterns: pat_template / pat_forward {
    (_) (x) (mut s) ((a, _)) (Point { x: px, .. }) (ref r)
    ({ s.push('!'); format!("{x} {s} {a} {px} {r}") }) (a)
});
twins!(param_patterns: pat_template / pat_param_forward {
    (_) (x) (mut s) ((a, _)) (Point { x: px, .. }) (ref r)
    ({ s.push('!'); format!("{x} {s} {a} {px} {r}") }) (a)
});

// ---- expr: body tails, initializers, arguments, conditions, scrutinees, array
// ---- lengths, const arguments, associated const defaults ---------------------------

macro_rules! expr_template {
    (($($num:tt)*) ($($len:tt)*) ($($cond:tt)*) ($($call:tt)*)) => {
        pub struct Fixed<const N: usize>;

        #[quorvel::quorvel]
        pub trait Tr: Sync {
            const N: u32 = $($num)*;

            async fn tail(&self) -> u32 {
                $($num)*
            }

            async fn uses(&self, bytes: [u8; $($len)*], _fixed: Fixed<{ $($len)* }>) -> u32 {
                let from_let = $($num)*;
                let chosen = if $($cond)* { 1 } else { 2 };
                let matched = match $($num)* {
                    42 => 10,
                    _ => 20,
                };
                let called = u32::from(std::cmp::max(u8::try_from(bytes.len()).unwrap(), $($call)*));
                crate::common::yield_now().await;
                from_let + chosen + matched + called + Self::N
            }
        }

        pub struct S;

        #[quorvel::quorvel]
        impl Tr for S {}

        pub fn run() -> String {
            let tail = block_on(S.tail());
            let uses = block_on(S.uses([0; $($len)*], Fixed));
            format!("{tail} {uses}")
        }
    };
}

macro_rules! expr_forward {
    (($num:expr) ($len:expr) ($cond:expr) ($call:expr)) => {
        expr_template! { ($num) ($len) ($cond) ($call) }
    };
}

twins!(exprs: expr_template / expr_forward { (42) (3) (1 < 2) (u8::MAX / 51) });

// ---- block: the method body itself, in traits and impls, with and without a
// ---- return type; blocks inside a body --------------------------------------------

macro_rules! block_template {
    (($($value:tt)*) ($($unit:tt)*) ($($inner:tt)*)) => {
        #[quorvel::quorvel]
        pub trait Tr: Sync {
            async fn provided(&self) -> u32 $($value)*

            async fn unit(&self) $($unit)*

            async fn declared(&self) -> u32;

            async fn nested(&self, flag: bool) -> u32 {
                let v = $($inner)*;
                if flag $($inner)* else { v + 1 }
            }
        }

        pub struct S;

        #[quorvel::quorvel]
        impl Tr for S {
            async fn declared(&self) -> u32 $($value)*
        }

        pub fn run() -> String {
            let tr: &dyn Tr = &S;
            block_on(tr.unit());
            let values = (
                block_on(tr.provided()),
                block_on(tr.declared()),
                block_on(tr.nested(true)),
                block_on(tr.nested(false)),
            );
            format!("{values:?}")
        }
    };
}

macro_rules! block_forward {
    (($value:block) ($unit:block) ($inner:block)) => {
        block_template! { ($value) ($unit) ($inner) }
    };
}

twins!(blocks: block_template / block_forward {
    ({ 7 + 1 }) ({ let _ = 0; }) ({ crate::common::yield_now().await; 5 })
});

// ---- stmt: `let`, expression and item statements in a body -----------------------

macro_rules! stmt_template {
    (($($bind:tt)*) ($($effect:tt)*) ($($item:tt)*) ($($tail:tt)*)) => {
        #[quorvel::quorvel]
        pub trait Tr: Sync {
            // A `stmt` fragment is a whole statement, so rustc finds the `;`
            // after it redundant; the twin written in place needs it.
            #[allow(redundant_semicolons)]
            async fn provided(&self) -> u32 {
                $($bind)*;
                $($effect)*;
                $($item)*
                crate::common::yield_now().await;
                $($tail)*
            }
        }

        pub struct S;

        #[quorvel::quorvel]
        impl Tr for S {}

        pub fn run() -> String {
            let tr: &dyn Tr = &S;
            block_on(tr.provided()).to_string()
        }
    };
}

macro_rules! stmt_forward {
    (($bind:stmt) ($effect:stmt) ($item:stmt) ($($tail:tt)*)) => {
        stmt_template! { ($bind) ($effect) ($item) ($($tail)*) }
    };
}

twins!(stmts: stmt_template / stmt_forward {
    (let mut v = 40) (v += 1) (fn helper() -> u32 { 1 }) (v + helper())
});

// ---- tt: single trees (a body, a type, a bound) and forwarded fragments ----------

macro_rules! tt_template {
    (($($body:tt)*) ($($ret:tt)*) ($($bound:tt)*)) => {
        #[quorvel::quorvel]
        pub trait Tr: $($bound)* {
            async fn provided(&self) -> $($ret)* $($body)*
        }

        pub struct S;

        #[quorvel::quorvel]
        impl Tr for S {}

        pub fn run() -> String {
            let tr: &dyn Tr = &S;
            format!("{:?}", block_on(tr.provided()))
        }
    };
}

// Each piece is one token tree; the return type is forwarded as a `ty`
// fragment first and then as a `tt`, which keeps it one group.
macro_rules! tt_forward {
    (($body:tt) ($ret:ty) ($bound:tt)) => {
        tt_again! { ($body) ($ret) ($bound) }
    };
}

macro_rules! tt_again {
    (($body:tt) ($ret:tt) ($bound:tt)) => {
        tt_template! { ($body) ($ret) ($bound) }
    };
}

twins!(token_trees: tt_template / tt_forward { ({ (1, "one") }) ((u8, &'static str)) (Sync) });

// ---- literal: expressions, array lengths, const arguments, attributes, patterns ---

macro_rules! literal_template {
    (($($num:tt)*) ($($len:tt)*) ($($doc:tt)*)) => {
        pub struct Fixed<const N: usize>;

        #[quorvel::quorvel]
        #[doc = $($doc)*]
        pub trait Tr: Sync {
            #[doc = $($doc)*]
            async fn provided(&self, bytes: [u8; $($len)*], _fixed: Fixed<$($len)*>) -> u32 {
                let class = match bytes.len() {
                    $($len)* => 1,
                    0..=$($num)* => 2,
                    _ => 3,
                };
                crate::common::yield_now().await;
                $($num)* + class
            }
        }

        pub struct S;

        #[quorvel::quorvel]
        impl Tr for S {}

        pub fn run() -> String {
            let tr: &dyn Tr = &S;
            block_on(tr.provided([0; $($len)*], Fixed)).to_string()
        }
    };
}

macro_rules! literal_forward {
    (($num:literal) ($len:literal) ($doc:literal)) => {
        literal_template! { ($num) ($len) ($doc) }
    };
}

twins!(literals: literal_template / literal_forward { (5) (2) ("documented") });

// ---- meta: outer attributes of the trait, the impl, methods and parameters
// ---- (`#[cfg]` keeps or removes a parameter); inner attributes ---------------------

macro_rules! meta_template {
    (($($doc:tt)*) ($($allow:tt)*) ($($keep:tt)*) ($($drop:tt)*) ($($inline:tt)*)) => {
        use crate::common::{Guard, Log};

        #[quorvel::quorvel]
        #[$($doc)*]
        pub trait Tr: Sync {
            #![$($allow)*]

            fn log(&self) -> &Log;

            #[$($allow)*]
            async fn provided(&self, #[$($keep)*] kept: Guard, #[$($drop)*] dropped: Guard) -> String {
                let unused = 1;
                self.log().push("body");
                crate::common::yield_now().await;
                kept.name().to_string()
            }

            async fn declared(&self, #[$($keep)*] kept: Guard, #[$($drop)*] dropped: Guard) -> String;
        }

        pub struct S(pub Log);

        #[quorvel::quorvel]
        #[$($doc)*]
        impl Tr for S {
            #![$($allow)*]

            fn log(&self) -> &Log {
                &self.0
            }

            #[$($inline)*]
            async fn declared(&self, #[$($keep)*] kept: Guard, #[$($drop)*] dropped: Guard) -> String {
                let unused = 2;
                format!("{}!", kept.name())
            }
        }

        pub fn run() -> String {
            let log = Log::new();
            let s = S(log.clone());
            let tr: &dyn Tr = &s;
            let provided = block_on(tr.provided(log.guard("k")));
            let declared = block_on(tr.declared(log.guard("d")));
            format!("{provided} {declared} {:?}", log.events())
        }
    };
}

macro_rules! meta_forward {
    (($doc:meta) ($allow:meta) ($keep:meta) ($drop:meta) ($inline:meta)) => {
        meta_template! { ($doc) ($allow) ($keep) ($drop) ($inline) }
    };
}

twins!(metas: meta_template / meta_forward {
    (doc = "documented") (allow(unused_variables)) (cfg(all())) (cfg(any())) (inline)
});

// ---- item: the whole annotated item, and methods and constants as items of a
// ---- trait or impl body ----------------------------------------------------------

macro_rules! item_template {
    (($($whole:tt)*) ($($provided:tt)*) ($($declared:tt)*) ($($constant:tt)*) ($($defined:tt)*)
     ($($free:tt)*)) => {
        #[quorvel::quorvel]
        $($whole)*

        #[quorvel::quorvel]
        pub trait Tr: Sync {
            $($constant)*
            $($provided)*
            $($declared)*
        }

        pub struct S;

        #[quorvel::quorvel]
        impl Whole for S {}

        #[quorvel::quorvel]
        impl Tr for S {
            $($defined)*
        }

        $($free)*

        pub fn run() -> String {
            let whole: &dyn Whole = &S;
            let values = (block_on(whole.whole()), block_on(S.provided()), block_on(S.declared()));
            format!("{values:?} {}", free())
        }
    };
}

macro_rules! item_forward {
    (($whole:item) ($provided:item) ($declared:item) ($constant:item) ($defined:item)
     ($free:item)) => {
        item_template! { ($whole) ($provided) ($declared) ($constant) ($defined) ($free) }
    };
}

twins!(items: item_template / item_forward {
    (pub trait Whole: Sync { async fn whole(&self) -> u32 { 1 } })
    (async fn provided(&self) -> u32 { Self::K + self.declared().await })
    (async fn declared(&self) -> u32;)
    (const K: u32 = 10;)
    (async fn declared(&self) -> u32 { 2 })
    (fn free() -> u32 { 3 })
});

#[test]
fn each_fragment_behaves_as_its_contents_written_in_place() {
    type Run = fn() -> String;
    let cases: &[(&str, Run, Run, &str)] = &[
        ("vis pub", vis_pub::direct::run, vis_pub::fragment::run, "(1, 2, 3)"),
        ("vis pub(crate)", vis_crate::direct::run, vis_crate::fragment::run, "(1, 2, 3)"),
        ("vis empty", vis_empty::direct::run, vis_empty::fragment::run, "(1, 2, 3)"),
        ("lifetime", lifetimes::direct::run, lifetimes::fragment::run, "hxyzw b 5 30 3"),
        ("ident", idents::direct::run, idents::fragment::run, "11 21"),
        (
            "ty",
            types::direct::run,
            types::fragment::run,
            "11 22 33 [1, 4] ab Some([10])",
        ),
        ("path", paths::direct::run, paths::fragment::run, "4 7 5"),
        (
            "pat",
            patterns::direct::run,
            patterns::fragment::run,
            "1 s! 2 3 r 5 [\"body\", \"drop t\", \"drop w\", \"declared\", \"drop t2\", \"drop w2\"] 4",
        ),
        (
            "pat_param",
            param_patterns::direct::run,
            param_patterns::fragment::run,
            "1 s! 2 3 r 5 [\"body\", \"drop t\", \"drop w\", \"declared\", \"drop t2\", \"drop w2\"] 4",
        ),
        ("expr", exprs::direct::run, exprs::fragment::run, "42 100"),
        ("block", blocks::direct::run, blocks::fragment::run, "(8, 8, 5, 6)"),
        ("stmt", stmts::direct::run, stmts::fragment::run, "42"),
        ("tt", token_trees::direct::run, token_trees::fragment::run, "(1, \"one\")"),
        ("literal", literals::direct::run, literals::fragment::run, "6"),
        (
            "meta",
            metas::direct::run,
            metas::fragment::run,
            "k d! [\"body\", \"drop k\", \"drop d\"]",
        ),
        ("item", items::direct::run, items::fragment::run, "(1, 12, 2) 3"),
    ];
    let mut failures = Vec::new();
    for &(name, direct, fragment, expected) in cases {
        let (direct, fragment) = (direct(), fragment());
        if direct != expected || fragment != expected {
            failures.push(format!(
                "{name}: direct `{direct}`, fragment `{fragment}`, expected `{expected}`"
            ));
        }
    }
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}

// ---- Grouping: a fragment is one operand, one type, one pattern ------------------

/// The same methods built from the same fragments twice: once under the
/// attribute, once as a plain trait with native `async fn`s, which rustc
/// builds with the fragments' grouping intact.
macro_rules! grouping_template {
    ($sum:expr, $negative:expr, $point:expr, $func:ty, $range:pat) => {
        grouping_traits! {
            #[quorvel::quorvel] ours
            $sum, $negative, $point, $func, $range
        }
        grouping_traits! {
            native
            $sum, $negative, $point, $func, $range
        }
    };
}

macro_rules! grouping_traits {
    ($(#[$attr:meta])* $name:ident $sum:expr, $negative:expr, $point:expr, $func:ty, $range:pat) => {
        pub mod $name {
            #[derive(Clone, Copy)]
            pub struct Point {
                pub x: u32,
                pub y: u32,
            }

            $(#[$attr])*
            pub trait Tr: Sync {
                const SCALED: i32 = $sum * 2;

                fn base(&self) -> i32;

                // Each body names `self`, so that it is rebuilt around the
                // new name rather than handed back as it came.
                async fn times(&self) -> i32 {
                    self.base() + $sum * 3
                }

                async fn method_on(&self) -> i32 {
                    $negative.pow(2) + -$sum + self.base() - 100
                }

                async fn scrutinee(&self) -> u32 {
                    let _ = self.base();
                    match $point {
                        Point { x, y } if x < y => x + y,
                        Point { x, .. } => x,
                    }
                }

                async fn call(&self, f: &$func) -> u32 {
                    let _ = self.base();
                    f(2)
                }

                async fn classify(&self, n: &u32) -> u32 {
                    let _ = self.base();
                    match n {
                        &$range => 1,
                        _ => 0,
                    }
                }
            }

            pub struct S;

            $(#[$attr])*
            impl Tr for S {
                fn base(&self) -> i32 {
                    100
                }
            }

            pub fn run() -> String {
                use crate::common::block_on;
                // Native `async fn`s make a trait that is not dyn compatible.
                let tr = &S;
                let double = |n: u32| n * 2;
                let values = (
                    S::SCALED,
                    block_on(tr.times()),
                    block_on(tr.method_on()),
                    block_on(tr.scrutinee()),
                    block_on(tr.call(&double)),
                    block_on(tr.classify(&3)),
                    block_on(tr.classify(&9)),
                );
                format!("{values:?}")
            }
        }
    };
}

mod grouping {
    grouping_template!(
        1 + 2,
        -3i32,
        Point { x: 1, y: 2 },
        dyn Fn(u32) -> u32 + Send + Sync,
        1..=5
    );
}

#[test]
fn a_fragment_keeps_its_grouping() {
    let ours = grouping::ours::run();
    assert_eq!(ours, grouping::native::run());
    assert_eq!(ours, "(6, 109, 6, 3, 4, 1, 0)");
}
