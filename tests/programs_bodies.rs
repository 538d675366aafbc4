//! What bodies may contain: `self` and `Self` in closures and macros, nested
//! items with their own `self`, early `return` and `?`, recursion, explicit
//! return types; `unsafe` traits and impls; several impls of one trait.
// The bodies `return` explicitly on purpose: the expansion must keep it working.
#![allow(clippy::needless_return)]

mod common;

use common::{block_on, yield_now};
use quorvel::quorvel;

#[derive(Debug, Clone, PartialEq)]
struct Account {
    owner: String,
    cents: u64,
}

#[quorvel]
trait Bank {
    const FEE: u64;

    fn fresh(owner: &str) -> Self
    where
        Self: Sized;

    fn cents(&self) -> u64;

    /// An associated function without receiver.
    async fn open(owner: String) -> Self
    where
        Self: Sized,
    {
        yield_now().await;
        Self::fresh(&owner)
    }

    /// `self` and `Self` inside closures.
    async fn after_fees(&self, charges: Vec<u64>) -> Vec<u64> {
        let fee = || Self::FEE;
        charges
            .iter()
            .map(|c| self.cents().saturating_sub(c + fee()))
            .collect()
    }

    /// `self` inside `format!`, `vec!` and a local `macro_rules!`.
    async fn report(&self) -> (String, Vec<u64>);

    /// `self` given to a local macro as an argument, under `&mut self`.
    async fn deposit(&mut self, cents: u64) -> String;

    async fn close(self) -> String
    where
        Self: Sized;
}

#[quorvel]
impl Bank for Account {
    const FEE: u64 = 5;

    fn fresh(owner: &str) -> Self {
        Account {
            owner: owner.to_string(),
            cents: 0,
        }
    }

    fn cents(&self) -> u64 {
        self.cents
    }

    async fn report(&self) -> (String, Vec<u64>) {
        macro_rules! field {
            ($name:ident) => {
                self.$name
            };
        }
        // `{self:?}` names `self` inside the string, where the macro cannot
        // see it; the shared receiver is still there to be read.
        let text = format!("{}:{}:{self:?}", self.owner, field!(cents));
        (text, vec![self.cents, Self::FEE, field!(cents) * 2])
    }

    // `self` stays a macro argument, where the expansion renames it: inside
    // the string the macro cannot see it.
    #[allow(clippy::uninlined_format_args)]
    async fn deposit(&mut self, cents: u64) -> String {
        macro_rules! add {
            ($target:expr, $amount:expr) => {
                $target.cents += $amount
            };
        }
        add!(self, cents);
        yield_now().await;
        assert!(self.cents >= cents, "{} lost money", self.owner);
        format!("{:?}", self)
    }

    async fn close(mut self) -> String {
        self.cents = 0;
        let describe = move || format!("{} closed with {}", self.owner, self.cents);
        describe()
    }
}

#[test]
fn self_and_self_type_in_closures_and_macros() {
    let mut account = block_on(Account::open("ann".to_string()));
    assert_eq!(account, Account::fresh("ann"));
    assert_eq!(
        block_on(account.deposit(50)),
        r#"Account { owner: "ann", cents: 50 }"#
    );
    assert_eq!(block_on(account.after_fees(vec![10, 60])), [35, 0]);
    assert_eq!(
        block_on(account.report()),
        (
            r#"ann:50:Account { owner: "ann", cents: 50 }"#.to_string(),
            vec![50, 5, 100]
        )
    );
    assert_eq!(block_on(account.close()), "ann closed with 0");
}

// ---- Nested items keep their own `self` ------------------------------------------

#[quorvel]
trait Nested {
    fn base(&self) -> u32;

    async fn compute(&self) -> u32 {
        // A nested fn: no `self` of the method is visible in it.
        fn triple(x: u32) -> u32 {
            x * 3
        }

        // A nested type whose impl has its own `self`.
        struct Local(u32);

        impl Local {
            fn get(&self) -> u32 {
                self.0 + 1
            }
        }

        trait Halve {
            fn halve(self) -> Self;
        }

        impl Halve for u32 {
            fn halve(self) -> Self {
                self / 2
            }
        }

        triple(Local(self.base()).get()).halve()
    }
}

struct Seven;

#[quorvel]
impl Nested for Seven {
    fn base(&self) -> u32 {
        7
    }
}

#[test]
fn nested_items_in_bodies() {
    let n: Box<dyn Nested + Send + Sync> = Box::new(Seven);
    assert_eq!(block_on(n.compute()), 12);
}

// ---- Control flow: `return`, `?`, recursion, explicit return types ---------------

#[quorvel]
trait Flow {
    async fn parse(&self, text: &str) -> Result<u8, String> {
        let x: u8 = text.parse().map_err(|_| "bad".to_string())?;
        if x == 0 {
            return Err("zero".into());
        }
        return Ok(x);
    }

    async fn first_even(&self, items: &[u32]) -> Option<u32> {
        let found = items.iter().copied().find(|i| {
            // A `return` inside a closure returns from the closure only.
            return i % 2 == 0;
        })?;
        Some(found * 10)
    }

    async fn fact(&self, n: u64) -> u64 {
        if n == 0 {
            return 1;
        }
        n * self.fact(n - 1).await
    }

    async fn record(&mut self, value: u32) -> ();

    async fn loop_value(&self) -> u32 {
        let mut i = 0;
        let found = loop {
            i += 1;
            yield_now().await;
            if i == 4 {
                break i * 2;
            }
        };
        'block: {
            if found > 5 {
                break 'block found;
            }
            0
        }
    }
}

#[derive(Default)]
struct Recorder {
    seen: Vec<u32>,
}

#[quorvel]
impl Flow for Recorder {
    async fn record(&mut self, value: u32) -> () {
        if value == 0 {
            return;
        }
        self.seen.push(value);
    }
}

/// Overrides the recursive default with its own recursion.
struct Fib;

#[quorvel]
impl Flow for Fib {
    async fn fact(&self, n: u64) -> u64 {
        match n {
            0 | 1 => n,
            _ => self.fact(n - 1).await + self.fact(n - 2).await,
        }
    }

    async fn record(&mut self, _value: u32) {}
}

#[test]
fn early_return_question_mark_and_recursion() {
    let mut recorder = Recorder::default();
    let flow: &(dyn Flow + Sync) = &recorder;
    assert_eq!(block_on(flow.parse("7")), Ok(7));
    assert_eq!(block_on(flow.parse("x")), Err("bad".to_string()));
    assert_eq!(block_on(flow.parse("0")), Err("zero".to_string()));
    assert_eq!(block_on(flow.first_even(&[1, 3, 4, 6])), Some(40));
    assert_eq!(block_on(flow.first_even(&[1, 3])), None);
    assert_eq!(block_on(flow.fact(10)), 3_628_800);
    assert_eq!(block_on(flow.loop_value()), 8);

    let unit: () = block_on(recorder.record(3));
    block_on(recorder.record(0));
    block_on(recorder.record(4));
    assert_eq!((unit, recorder.seen), ((), vec![3, 4]));

    let fib: Box<dyn Flow + Send + Sync> = Box::new(Fib);
    assert_eq!(block_on(fib.fact(10)), 55);
}

#[quorvel]
trait Digits {
    /// The output type is an `impl Trait`, named in the future's type as
    /// written; such a method is called with static dispatch.
    async fn digits(&self) -> impl Iterator<Item = u8> + Send;

    async fn doubled(&self) -> impl Iterator<Item = u8> + Send {
        let digits: Vec<u8> = self.digits().await.collect();
        digits.into_iter().map(|d| d * 2)
    }
}

struct Number(u32);

#[quorvel]
impl Digits for Number {
    async fn digits(&self) -> impl Iterator<Item = u8> + Send {
        let text = self.0.to_string();
        yield_now().await;
        text.into_bytes().into_iter().map(|b| b - b'0')
    }
}

#[test]
fn impl_trait_return_types() {
    let n = Number(305);
    assert_eq!(block_on(n.digits()).collect::<Vec<_>>(), [3, 0, 5]);
    assert_eq!(block_on(n.doubled()).collect::<Vec<_>>(), [6, 0, 10]);
}

// ---- `unsafe trait` and `unsafe impl` --------------------------------------------

/// A buffer read through its raw pointer.
///
/// # Safety
///
/// Implementors promise that `len` never exceeds the buffer.
#[quorvel]
unsafe trait RawBuffer {
    fn as_ptr(&self) -> *const u8;

    async fn len(&self) -> usize;

    async fn first(&self) -> Option<u8> {
        if self.len().await == 0 {
            return None;
        }
        // SAFETY: the implementor guarantees at least `len` readable bytes.
        Some(unsafe { *self.as_ptr() })
    }
}

struct Bytes(Vec<u8>);

// SAFETY: `len` is the vector's own length.
#[quorvel]
unsafe impl RawBuffer for Bytes {
    fn as_ptr(&self) -> *const u8 {
        self.0.as_ptr()
    }

    async fn len(&self) -> usize {
        self.0.len()
    }
}

#[test]
fn unsafe_traits_and_impls() {
    let raw: Box<dyn RawBuffer + Send + Sync> = Box::new(Bytes(vec![9, 8]));
    assert_eq!(block_on(raw.first()), Some(9));
    let empty: &(dyn RawBuffer + Sync) = &Bytes(Vec::new());
    assert_eq!(block_on(empty.first()), None);
}

// ---- Several impls of one trait, bodiless declarations ---------------------------

#[quorvel]
trait Shape {
    async fn area(&self) -> f64;
    async fn name(&self) -> String;
}

struct Square(f64);
struct Rect(f64, f64);

#[quorvel]
impl Shape for Square {
    async fn area(&self) -> f64 {
        self.0 * self.0
    }

    async fn name(&self) -> String {
        "square".into()
    }
}

#[quorvel]
impl Shape for Rect {
    async fn area(&self) -> f64 {
        self.0 * self.1
    }

    async fn name(&self) -> String {
        format!("{}x{}", self.0, self.1)
    }
}

#[test]
fn several_impls_of_one_trait() {
    let shapes: Vec<Box<dyn Shape>> = vec![Box::new(Square(3.0)), Box::new(Rect(2.0, 5.0))];
    let described: Vec<(String, f64)> = shapes
        .iter()
        .map(|s| block_on(async { (s.name().await, s.area().await) }))
        .collect();
    assert_eq!(
        described,
        [("square".to_string(), 9.0), ("2x5".to_string(), 10.0)]
    );
}

/// The same body in an annotated method and in a plain function.
macro_rules! annotated_and_plain {
    ($($body:tt)*) => {
        #[quorvel]
        trait Literals {
            async fn forms(&self) -> String;
        }

        struct Forms;

        #[quorvel]
        impl Literals for Forms {
            async fn forms(&self) -> String {
                $($body)*
            }
        }

        fn plain_forms() -> String {
            $($body)*
        }
    };
}

annotated_and_plain! {
    format!(
        "{:?}",
        (
            (1u8, 0xffu8, 0o17, 0b1010_i8, 1_000u64, -7i32, 1.5f32, 2.5e10, 1E-3_f64, 1e_5, 1.),
            ('a', '\'', '"', '\u{1F600}', 'é', '\\', b'\xff', b'"', b'\0'),
            ("", "a \"quoted\" word\n", "line\
              continued", "tab\there", "été \u{200b}", b"\x00\xff"),
            (r"raw \", r#"a "quote" inside"#, r##""#"##, br#"a "byte" string"#, "{}"),
        )
    )
}

// Every form of literal goes through the shim's checks and comes back as
// written.
#[test]
fn every_literal_form_passes_through_unchanged() {
    let through_the_macro = block_on(Forms.forms());
    assert_eq!(through_the_macro, plain_forms());
    assert!(
        through_the_macro.contains("a \\\"quote\\\" inside"),
        "{through_the_macro}"
    );
}
