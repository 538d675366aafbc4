//! Bodies with closures, macros, nested items, early exits and recursion;
//! `unsafe` traits; explicit return types.

use crate::YieldOnce;
use quorvel::quorvel;

/// An account with an owner and a balance.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Account {
    /// Who owns it.
    pub owner: String,
    /// Balance in cents.
    pub cents: u64,
}

/// Operations on accounts.
#[quorvel]
pub trait Bank {
    /// Charged on every operation.
    const FEE: u64;

    /// A new, empty account.
    fn fresh(owner: &str) -> Self
    where
        Self: Sized;

    /// The balance.
    fn cents(&self) -> u64;

    /// Opens an account: an associated function without receiver.
    async fn open(owner: String) -> Self
    where
        Self: Sized,
    {
        YieldOnce::default().await;
        Self::fresh(&owner)
    }

    /// `self` and `Self` in closures.
    async fn after_fees(&self, charges: Vec<u64>) -> Vec<u64> {
        let fee = || Self::FEE;
        charges
            .iter()
            .map(|c| self.cents().saturating_sub(c + fee()))
            .collect()
    }

    /// `self` in `format!`, `vec!` and a local macro.
    async fn report(&self) -> (String, Vec<u64>);

    /// `self` as a macro argument under `&mut self`.
    async fn deposit(&mut self, cents: u64) -> String;

    /// Consumes the account.
    async fn close(self) -> String
    where
        Self: Sized;
}

#[quorvel]
impl Bank for Account {
    const FEE: u64 = 5;

    fn fresh(owner: &str) -> Self {
        Self {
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
        let text = format!("{}:{}:{self:?}", self.owner, field!(cents));
        (text, vec![self.cents, Self::FEE, field!(cents) * 2])
    }

    async fn deposit(&mut self, cents: u64) -> String {
        macro_rules! add {
            ($target:expr, $amount:expr) => {
                $target.cents += $amount
            };
        }
        add!(self, cents);
        YieldOnce::default().await;
        format!("{} has {}", self.owner, self.cents)
    }

    async fn close(mut self) -> String {
        self.cents = 0;
        let describe = move || format!("{} closed with {}", self.owner, self.cents);
        describe()
    }
}

/// Nested items and control flow.
#[quorvel]
pub trait Flow {
    /// A base value.
    fn base(&self) -> u32;

    /// Nested items with their own `self`.
    async fn compute(&self) -> u32 {
        fn triple(x: u32) -> u32 {
            x * 3
        }

        struct Local(u32);

        impl Local {
            fn get(&self) -> u32 {
                self.0 + 1
            }
        }

        triple(Local(self.base()).get())
    }

    /// `?` and an early `return`.
    ///
    /// # Errors
    ///
    /// When `text` is not a number or is zero.
    async fn parse(&self, text: &str) -> Result<u8, String> {
        let x: u8 = text.parse().map_err(|_| "bad".to_string())?;
        if x == 0 {
            return Err("zero".into());
        }
        Ok(x)
    }

    /// Recursion through the boxed future.
    async fn fact(&self, n: u64) -> u64 {
        if n == 0 {
            return 1;
        }
        n * self.fact(n - 1).await
    }

    /// Records a value.
    async fn record(&mut self, value: u32);

    /// A loop that breaks with a value.
    async fn loop_value(&self) -> u32 {
        let mut i = 0;
        loop {
            i += 1;
            YieldOnce::default().await;
            if i == 4 {
                break i * 2;
            }
        }
    }
}

/// Records values.
#[derive(Debug, Default)]
pub struct Recorder {
    /// What was recorded.
    pub seen: Vec<u32>,
}

#[quorvel]
impl Flow for Recorder {
    fn base(&self) -> u32 {
        u32::try_from(self.seen.len()).unwrap_or(u32::MAX)
    }

    async fn record(&mut self, value: u32) {
        if value == 0 {
            return;
        }
        self.seen.push(value);
    }
}

/// Output types that are `impl Trait`.
#[quorvel]
pub trait Digits {
    /// The decimal digits.
    async fn digits(&self) -> impl Iterator<Item = u8> + Send;
}

/// A number.
#[derive(Debug)]
pub struct Number(pub u32);

#[quorvel]
impl Digits for Number {
    async fn digits(&self) -> impl Iterator<Item = u8> + Send {
        let text = self.0.to_string();
        YieldOnce::default().await;
        text.into_bytes().into_iter().map(|b| b - b'0')
    }
}

/// A buffer whose implementors promise that `len` bytes are readable.
///
/// # Safety
///
/// `as_ptr` must point to at least `len` readable bytes.
#[quorvel]
pub unsafe trait RawBuffer {
    /// The first byte.
    fn as_ptr(&self) -> *const u8;

    /// The number of readable bytes.
    async fn len(&self) -> usize;

    /// Whether there is nothing to read.
    async fn is_empty(&self) -> bool {
        self.len().await == 0
    }

    /// The first byte, if any.
    async fn first(&self) -> Option<u8> {
        if self.is_empty().await {
            return None;
        }
        // SAFETY: the implementor guarantees at least `len` readable bytes.
        Some(unsafe { *self.as_ptr() })
    }
}

/// Bytes in a vector.
#[derive(Debug)]
pub struct Bytes(pub Vec<u8>);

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
