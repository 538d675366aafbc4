//! Deep nesting through the compiler. The macro's bound follows the stack of
//! the thread it runs on, so what rustc parses on its default stack expands:
//! 500 nested parentheses in an annotated method expand, compile and run,
//! and 1000 and 2000 levels of nested types, parenthesised patterns and
//! tuple patterns expand and compile. Nesting far past what the stack holds
//! ends in the macro's one clear error, never a compiler crash.
//!
//! rustc 1.95's own parser overflows its default stack on 2000 nested
//! parentheses in an expression (in
//! `rustc_parse::parser::expr::Parser::parse_expr_assoc_with`) and on 2500
//! nested patterns, before any macro runs; with a larger stack
//! (`RUST_MIN_STACK`) it gets through, and so does the macro. A chain of
//! 50,000 additions, which rustc parses without recursion, nests the tree
//! further than the macro's walks may go on that stack.

mod rustc_harness;

use rustc_harness::{assert_no_compiler_fault, macro_dylib, rustc, work_dir};

const TOO_DEEP: &str = "error: nesting too deep: the macro cannot parse this item";

fn nested(open: &str, inner: &str, close: &str, n: usize) -> String {
    format!("{}{inner}{}", open.repeat(n), close.repeat(n))
}

/// A program whose annotated method returns `body`, run to completion.
fn program(body: &str) -> String {
    format!(
        r#"#![allow(unused_parens)]
use quorvel::quorvel;

#[quorvel]
trait Deep {{
    async fn value(&self) -> u32;
}}

struct S(u32);

#[quorvel]
impl Deep for S {{
    async fn value(&self) -> u32 {{
        {body}
    }}
}}

fn main() {{
    let s = S(41);
    let d: &dyn Deep = &s;
    let mut future = d.value();
    let mut cx = std::task::Context::from_waker(std::task::Waker::noop());
    match future.as_mut().poll(&mut cx) {{
        std::task::Poll::Ready(v) => println!("{{v}}"),
        std::task::Poll::Pending => println!("pending"),
    }}
}}
"#
    )
}

#[test]
fn five_hundred_nested_parentheses_expand_compile_and_run() {
    let dir = work_dir("deep-nesting");
    let out = rustc(
        &dir,
        "parens500",
        &program(&nested("(", "self.0 + 1", ")", 500)),
        "bin",
        &macro_dylib(),
        &[],
    );
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert!(out.status.success(), "{stderr}");
    let run = std::process::Command::new(dir.join("parens500"))
        .output()
        .expect("run the program");
    assert_eq!(String::from_utf8_lossy(&run.stdout), "42\n");
}

/// A trait with a method taking a parameter of type `ty`.
fn trait_taking(ty: &str) -> String {
    format!(
        "use quorvel::quorvel;\n#[quorvel]\npub trait Deep {{\n    async fn f(&self, v: {ty}) -> usize;\n}}\n"
    )
}

/// A trait and its impl, whose method binds `x` through `pat` of type `ty`.
/// The trait solver checks a tuple type this deep for `Copy` past its
/// default recursion limit where a future holds the value (a native
/// `async fn` already at 100 levels), with or without the attribute.
fn impl_binding(pat: &str, ty: &str) -> String {
    format!(
        r#"#![recursion_limit = "8192"]
use quorvel::quorvel;

#[quorvel]
pub trait Deep {{
    async fn f(&self, v: {ty}) -> u8;
}}

pub struct S;

#[quorvel]
impl Deep for S {{
    async fn f(&self, {pat}: {ty}) -> u8 {{
        x
    }}
}}
"#
    )
}

/// The same kinds forwarded through `macro_rules!` fragments, which reach
/// the macro in invisible groups: a type, a pattern and an expression of
/// `expr_depth` levels.
fn forwarded(n: usize, expr_depth: usize) -> String {
    format!(
        r#"#![recursion_limit = "8192"]
#![allow(unused_parens)]
use quorvel::quorvel;

macro_rules! make {{
    ($t:ty, $p:pat, $e:expr) => {{
        #[quorvel]
        pub trait Deep {{
            async fn f(&self, v: $t, w: u8) -> u8;
        }}

        pub struct S;

        #[quorvel]
        impl Deep for S {{
            async fn f(&self, v: $t, $p: u8) -> u8 {{
                let _ = v;
                $e
            }}
        }}
    }};
}}

make!({}, {}, {});
"#,
        nested("Option<", "u8", ">", n),
        nested("(", "x", ")", n),
        nested("(", "x", ")", expr_depth)
    )
}

#[test]
fn a_thousand_and_two_thousand_levels_of_each_kind_expand_and_compile() {
    let dir = work_dir("deep-nesting");
    let dylib = macro_dylib();
    let big_stack = [("RUST_MIN_STACK", "268435456")];
    let mut cases = Vec::new();
    for n in [1000, 2000] {
        cases.push((
            format!("types{n}"),
            trait_taking(&nested("Option<", "u8", ">", n)),
            &[][..],
        ));
        cases.push((
            format!("paren_patterns{n}"),
            impl_binding(&nested("(", "x", ")", n), "u8"),
            &[][..],
        ));
        cases.push((
            format!("tuple_patterns{n}"),
            impl_binding(&nested("(", "x", ",)", n), &nested("(", "u8", ",)", n)),
            &[][..],
        ));
        // rustc's own parser takes expressions 1000 deep on its stack.
        cases.push((format!("forwarded{n}"), forwarded(n, 1000), &[][..]));
    }
    cases.push((
        "parens1000".to_string(),
        program(&nested("(", "self.0", ")", 1000)),
        &[][..],
    ));
    // Past what rustc's own parser takes on its default stack.
    cases.push((
        "parens2000".to_string(),
        program(&nested("(", "self.0", ")", 2000)),
        &big_stack[..],
    ));
    for (name, source, envs) in cases {
        let out = rustc(&dir, &name, &source, "lib", &dylib, envs);
        let stderr = String::from_utf8_lossy(&out.stderr);
        assert!(out.status.success(), "{name}:\n{stderr}");
    }
}

#[test]
fn nesting_far_past_the_stack_ends_in_the_macros_error() {
    let dir = work_dir("deep-nesting");
    let dylib = macro_dylib();
    let cases = [(
        "additions50000",
        program(&format!("self.0{}", " + 1".repeat(50_000))),
        &[][..],
    )];
    for (name, source, envs) in cases {
        let out = rustc(&dir, name, &source, "lib", &dylib, envs);
        let stderr = String::from_utf8_lossy(&out.stderr);
        assert_eq!(out.status.code(), Some(1), "{name}:\n{stderr}");
        assert_eq!(stderr.matches(TOO_DEEP).count(), 1, "{name}:\n{stderr}");
        assert!(!stderr.contains("panicked"), "{name}:\n{stderr}");
        assert_no_compiler_fault(&stderr);
    }
}
