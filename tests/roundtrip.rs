//! Items rich in every kind of token go through `#[quorvel]` and must come
//! back as the same program: every literal form, raw identifiers, lifetimes,
//! labels, doc comments, nested and invisible groups. The items have no
//! `async fn`, so they stay valid however the macro rewrites async methods.

#![allow(clippy::all, clippy::pedantic)]

use quorvel::quorvel;

/// Literals of every kind, with and without suffixes.
#[quorvel]
pub trait Literals {
    /// Integers in every base with suffixes.
    fn integers(&self) -> [u64; 6] {
        [
            1u64,
            0xffu8 as u64,
            0o17,
            0b1010_1010u64,
            1_000_000usize as u64,
            42i64 as u64,
        ]
    }

    fn floats(&self) -> (f32, f64, f64) {
        (1.5f32, 2e3, 1.25e-2_f64)
    }

    fn chars(&self) -> [char; 4] {
        ['x', '\'', '\u{1F600}', '\n']
    }

    fn strings(&self) -> [&'static str; 4] {
        [
            "a\"b\\c",
            r"raw \n",
            r#"hash "quoted""#,
            "multi\
                                                  line",
        ]
    }

    fn bytes(&self) -> (u8, &'static [u8], &'static [u8]) {
        (b'a', b"by\x7fte", br#"raw "bytes""#)
    }

    fn c_strings(&self) -> (&'static core::ffi::CStr, &'static core::ffi::CStr) {
        (c"hello", cr#"raw "c""#)
    }
}

struct Sample;

#[quorvel]
impl Literals for Sample {}

#[test]
fn literals_keep_their_values() {
    let s: Box<dyn Literals> = Box::new(Sample);
    assert_eq!(s.integers(), [1, 255, 15, 170, 1_000_000, 42]);
    assert_eq!(s.floats(), (1.5, 2000.0, 0.0125));
    assert_eq!(s.chars(), ['x', '\'', '😀', '\n']);
    assert_eq!(
        s.strings(),
        ["a\"b\\c", "raw \\n", "hash \"quoted\"", "multiline"]
    );
    assert_eq!(s.bytes(), (97, &b"by\x7fte"[..], &b"raw \"bytes\""[..]));
    let (plain, raw) = s.c_strings();
    assert_eq!(plain.to_bytes(), b"hello");
    assert_eq!(raw.to_bytes(), b"raw \"c\"");
}

/// Raw identifiers, lifetimes, labels and punctuation that must stay joined.
#[quorvel]
pub trait Shapes<'a> {
    type r#Type: Clone;

    fn r#match(&self, r#in: &'a [i32]) -> Option<&'a i32> {
        let mut r#loop = None;
        'outer: for x in r#in.iter() {
            'inner: loop {
                if *x > 2 {
                    r#loop = Some(x);
                    break 'outer;
                }
                break 'inner;
            }
        }
        r#loop
    }

    fn operators(&self, a: i32, b: i32) -> (bool, i32, i32) {
        let mut c = a;
        c <<= 1;
        c >>= 1;
        c += b;
        (a != b && a <= b || a >= b, c, (a..=b).sum::<i32>())
    }

    /// A non-ASCII name goes through the compiler's lexer on the way back.
    fn größe(&self) -> usize {
        "größe".chars().count()
    }
}

#[derive(Clone)]
struct Unit;

#[quorvel]
impl<'a> Shapes<'a> for Unit {
    type r#Type = Unit;
}

#[test]
fn raw_idents_lifetimes_and_joint_punctuation_survive() {
    let u = Unit;
    let data = [1, 2, 3, 4];
    assert_eq!(u.r#match(&data), Some(&3));
    assert_eq!(u.operators(1, 3), (true, 4, 6));
    assert_eq!(u.größe(), 5);
    let _clone: <Unit as Shapes<'_>>::r#Type = Unit;
}

/// Doc comments turn into `#[doc = "..."]` attributes; they must still be
/// attributes after the trip (a broken one would not compile).
#[quorvel]
pub trait Documented {
    //! Inner doc on the trait body.

    /// Outer doc with "quotes" and a \ backslash.
    #[doc = "explicit doc"]
    /** block doc */
    fn nested(&self) -> usize {
        let v = vec![(1, [2, 3]), (4, [5, 6])];
        v.iter().map(|(a, [b, c])| a + b + c).sum()
    }
}

struct Docs;

#[quorvel(?Send)]
impl Documented for Docs {}

#[test]
fn nested_groups_survive() {
    assert_eq!(Docs.nested(), 21);
}

/// Fragments substituted by `macro_rules!` arrive as invisible groups
/// (`Delimiter::None`); they must come back as groups the compiler accepts
/// in type, expression and pattern position.
macro_rules! fragment_trait {
    ($name:ident, $t:ty, $e:expr, $p:pat) => {
        #[quorvel]
        pub trait $name {
            fn fragment(&self) -> $t {
                let value: $t = $e;
                match value {
                    $p => value,
                    _ => 0,
                }
            }
        }
    };
}

fragment_trait!(Fragments, u16, 40 + 2, 1..=100);

struct F;

#[quorvel]
impl Fragments for F {}

#[test]
fn invisible_groups_survive() {
    assert_eq!(F.fragment(), 42);
}

/// `$crate` from a `macro_rules!` expansion is an identifier of its own and
/// must still name this crate.
pub struct Answer(pub u8);

macro_rules! crate_path_trait {
    () => {
        #[quorvel]
        pub trait CratePath {
            fn answer(&self) -> $crate::Answer {
                $crate::Answer(42)
            }
        }
    };
}

crate_path_trait!();

#[quorvel]
impl CratePath for F {}

#[test]
fn dollar_crate_survives() {
    assert_eq!(F.answer().0, 42);
}

/// Both accepted argument forms, on traits and impls, used as trait objects.
mod accepted_arguments {
    use super::quorvel;

    #[quorvel]
    pub trait Plain {
        fn id(&self) -> u8;
    }

    #[quorvel(?Send)]
    pub trait NotSend {
        fn id(&self) -> u8;
    }

    pub struct S;

    #[quorvel]
    impl Plain for S {
        fn id(&self) -> u8 {
            1
        }
    }

    #[quorvel(?Send)]
    impl NotSend for S {
        fn id(&self) -> u8 {
            2
        }
    }

    #[test]
    fn both_forms_are_accepted() {
        let plain: Box<dyn Plain> = Box::new(S);
        let not_send: Box<dyn NotSend> = Box::new(S);
        assert_eq!((plain.id(), not_send.id()), (1, 2));
    }
}
