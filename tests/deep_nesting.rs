//! Deep nesting through the compiler: 500 nested parentheses in an
//! annotated method expand, compile and run; 2000 levels end in the macro's
//! one clear error, never a compiler crash.
//!
//! rustc 1.95's own parser overflows its stack on 2000 nested parentheses
//! (in `rustc_parse::parser::expr::Parser::parse_expr_assoc_with`) while it
//! reads the item, before any macro runs. With a larger stack
//! (`RUST_MIN_STACK`) it gets through and hands the item to the macro, which
//! is what the 2000-level case checks. Nested generic types need no such
//! help: rustc parses them far deeper than the macro's bound.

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

#[test]
fn two_thousand_levels_end_in_the_macros_error() {
    let dir = work_dir("deep-nesting");
    let dylib = macro_dylib();
    let big_stack = [("RUST_MIN_STACK", "268435456")];
    let cases = [
        (
            "parens2000",
            program(&nested("(", "self.0", ")", 2000)),
            &big_stack[..],
        ),
        (
            "types2000",
            format!(
                "use quorvel::quorvel;\n#[quorvel]\npub trait Deep {{\n    async fn f(&self, v: {}) -> usize;\n}}\n",
                nested("Vec<", "u8", ">", 2000)
            ),
            &[][..],
        ),
    ];
    for (name, source, envs) in cases {
        let out = rustc(&dir, name, &source, "lib", &dylib, envs);
        let stderr = String::from_utf8_lossy(&out.stderr);
        assert_eq!(out.status.code(), Some(1), "{name}:\n{stderr}");
        assert_eq!(stderr.matches(TOO_DEEP).count(), 1, "{name}:\n{stderr}");
        assert!(!stderr.contains("panicked"), "{name}:\n{stderr}");
        assert_no_compiler_fault(&stderr);
    }
}
