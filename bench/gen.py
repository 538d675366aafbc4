#!/usr/bin/env python3
"""Generates the Rust sources the benchmarks feed to the macros.

    gen.py crate N MACRO OUT    a crate of N traits and N impls (2N macro
                                calls), each item annotated with MACRO:
                                quorvel | synx | identity | token_walk
                                | none (no attribute)
    gen.py items N OUT          the same items without attributes, for the
                                in-process benchmarks
    gen.py body K OUT           one trait impl whose async method body is K
                                times the basic body
    gen.py methods M OUT        one trait impl with M async methods
    gen.py tiny MACRO OUT       the small crate of the cold-build benchmark
    gen.py tokio MACRO OUT      the main.rs of the dependency-graph benchmark:
                                the same trait and impl in a program that
                                uses tokio's runtime and its attributes
    gen.py program N MACRO tokio|alone OUT
                                the main.rs of the two-core build benchmark:
                                N structs with a trait and an impl each, on
                                tokio and serde or on the macro alone; for
                                "none" the futures are boxed by hand

The items are realistic rather than minimal: references and lifetimes,
generic parameters with bounds, where clauses, default method bodies with
closures, matches, loops and macro calls. Names carry the item's number, so
no two items are the same text.
"""

import sys

# Each macro: the `use` line that brings it in, and its attribute.
MACROS = {
    "quorvel": ("use quorvel::quorvel;", "#[quorvel]"),
    "identity": ("use bench_floor::identity;", "#[identity]"),
    "token_walk": ("use bench_floor::token_walk;", "#[token_walk]"),
    "synx": ("use bench_synx::synx;", "#[synx]"),
    "none": ("", ""),
}

PRELUDE = """\
#![allow(dead_code, unused_variables, unused_mut, async_fn_in_trait)]
use std::collections::HashMap;
use std::fmt::Debug;
"""


def scan_body(i, indent):
    """The default body of the trait's `scan`, its lines indented by
    `indent` spaces."""
    lines = [
        "let mut out = Vec::with_capacity(limit);",
        f"let keep = |s: &String| s.starts_with(prefix) && s.len() > {i % 7};",
        "for n in 0..limit {",
        f'    let name = format!("{{}}-{{}}-{i}", prefix, n);',
        "    match n % 3 {",
        "        0 => out.push(name),",
        "        1 if keep(&name) => out.push(name.to_uppercase()),",
        "        _ => {}",
        "    }",
        "}",
        "out",
    ]
    return "".join(" " * indent + line + "\n" for line in lines)


def get_body(indent):
    """The body of the impl's `get`."""
    lines = [
        "let found = self.map.get(key).cloned();",
        "if found.is_none() {",
        '    eprintln!("miss {:?} in {}", key, self.name);',
        "}",
        "found",
    ]
    return "".join(" " * indent + line + "\n" for line in lines)


def put_body(i, indent):
    """The body of the impl's `put`."""
    lines = [
        "if key.is_empty() {",
        f'    return Err(format!("empty key for {{}} ({i})", self.name));',
        "}",
        f"let bytes = value.as_ref().iter().map(|b| b ^ {i % 251}u8).collect::<Vec<_>>();",
        "let len = bytes.len();",
        "self.map.insert(key, bytes);",
        "Ok(len)",
    ]
    return "".join(" " * indent + line + "\n" for line in lines)


def trait_item(i, attr):
    """A trait with required and provided async methods."""
    return f"""{attr}
pub trait Store{i}<K: Clone + Debug + Send + Sync + 'static>: Send + Sync {{
    async fn get(&self, key: &K) -> Option<Vec<u8>>;
    async fn put<V>(&mut self, key: K, value: V) -> Result<usize, String>
    where
        V: AsRef<[u8]> + Send + 'static;
    async fn scan<'a>(&'a self, prefix: &'a str, limit: usize) -> Vec<String> {{
{scan_body(i, 8)}    }}
}}
"""


def impl_item(i, attr):
    """An impl of the trait above: bodies use self, fields and macros."""
    return f"""{attr}
impl Store{i}<String> for Memory{i} {{
    async fn get(&self, key: &String) -> Option<Vec<u8>> {{
{get_body(8)}    }}
    async fn put<V>(&mut self, key: String, value: V) -> Result<usize, String>
    where
        V: AsRef<[u8]> + Send + 'static,
    {{
{put_body(i, 8)}    }}
}}
"""


def boxed(output):
    """The return type of a method written with boxed futures by hand."""
    return f"Pin<Box<dyn Future<Output = {output}> + Send + 'a>>"


def handwritten_trait_item(i):
    """The trait of `trait_item` written by hand: each method returns a
    pinned boxed future, as the macro's expansion does."""
    return f"""pub trait Store{i}<K: Clone + Debug + Send + Sync + 'static>: Send + Sync {{
    fn get<'a>(&'a self, key: &'a K) -> {boxed("Option<Vec<u8>>")};
    fn put<'a, V>(&'a mut self, key: K, value: V) -> {boxed("Result<usize, String>")}
    where
        V: AsRef<[u8]> + Send + 'static;
    fn scan<'a>(&'a self, prefix: &'a str, limit: usize) -> {boxed("Vec<String>")} {{
        Box::pin(async move {{
{scan_body(i, 12)}        }})
    }}
}}
"""


def handwritten_impl_item(i):
    """The impl of `impl_item` written by hand with boxed futures."""
    return f"""impl Store{i}<String> for Memory{i} {{
    fn get<'a>(&'a self, key: &'a String) -> {boxed("Option<Vec<u8>>")} {{
        Box::pin(async move {{
{get_body(12)}        }})
    }}
    fn put<'a, V>(&'a mut self, key: String, value: V) -> {boxed("Result<usize, String>")}
    where
        V: AsRef<[u8]> + Send + 'static,
    {{
        Box::pin(async move {{
{put_body(i, 12)}        }})
    }}
}}
"""


def struct_item(i):
    return f"""pub struct Memory{i} {{
    map: HashMap<String, Vec<u8>>,
    name: String,
}}
"""


def crate_source(n, macro):
    use, attr = MACROS[macro]
    parts = [PRELUDE + use + "\n"]
    for i in range(n):
        parts.append(struct_item(i))
        parts.append(trait_item(i, attr))
        parts.append(impl_item(i, attr))
    return "\n".join(parts)


def items_source(n):
    parts = []
    for i in range(n):
        parts.append(trait_item(i, "").lstrip("\n"))
        parts.append(impl_item(i, "").lstrip("\n"))
    return "".join(parts)


def body_statements(k):
    """K copies of a block of statements, each copy with its own names."""
    lines = []
    for j in range(k):
        lines.append(f"""        let part{j} = self.map.get(&key).map(|v| v.len()).unwrap_or({j});
        match part{j} % 4 {{
            0 => total += part{j},
            1 | 2 => total = total.saturating_sub(part{j} / 2),
            _ => println!("part {{}} of {{}}: {{}}", {j}, self.name, part{j}),
        }}
        for (n, byte) in value.as_ref().iter().enumerate().take({j % 5 + 1}) {{
            total = total.wrapping_add((*byte as usize) << (n % 8));
        }}
""")
    return "".join(lines)


def body_source(k):
    return f"""impl Sink for Memory {{
    async fn feed<V>(&mut self, key: String, value: V) -> usize
    where
        V: AsRef<[u8]> + Send + 'static,
    {{
        let mut total = 0usize;
{body_statements(k)}        total
    }}
}}
"""


def methods_source(m):
    methods = []
    for j in range(m):
        methods.append(f"""    async fn get{j}(&self, key: &str, limit: usize) -> Option<Vec<u8>> {{
        let found = self.map.get(key).filter(|v| v.len() <= limit + {j}).cloned();
        found
    }}
""")
    return "impl Lookup for Memory {\n" + "".join(methods) + "}\n"


def greeter_items(attr):
    """One trait with a default method and one impl of it."""
    return f"""{attr}
pub trait Greeter: Send + Sync {{
    async fn name(&self) -> String;
    async fn greet(&self, whom: &str) -> String {{
        format!("{{}} greets {{whom}}", self.name().await)
    }}
}}

pub struct English;

{attr}
impl Greeter for English {{
    async fn name(&self) -> String {{
        "English".to_string()
    }}
}}
"""


def tiny_source(macro):
    use, attr = MACROS[macro]
    return f"""//! A small crate that uses one attribute macro on a trait and an impl.
#![allow(async_fn_in_trait)]
{use}

{greeter_items(attr)}"""


def tokio_source(macro):
    use, attr = MACROS[macro]
    return f"""//! A program on tokio's runtime and attributes that uses one attribute
//! macro on a trait and an impl.
#![allow(async_fn_in_trait)]
{use}

{greeter_items(attr)}
#[tokio::main(flavor = "current_thread")]
async fn main() {{
    let english = English;
    println!("{{}}", english.greet("you").await);
}}

#[cfg(test)]
mod tests {{
    use super::*;

    #[tokio::test]
    async fn greets() {{
        assert_eq!(English.greet("you").await, "English greets you");
    }}
}}
"""


PROGRAM_PRELUDE = """\
#![allow(dead_code, unused_imports, unused_variables, unused_mut, async_fn_in_trait)]
use std::collections::HashMap;
use std::fmt::Debug;
use std::future::Future;
use std::pin::Pin;
"""

# The executor of the program without tokio: polls a future to its end on
# the current thread (the futures of the program never wait on anything).
BLOCK_ON = """
fn block_on<F: Future>(future: F) -> F::Output {
    struct Noop;
    impl std::task::Wake for Noop {
        fn wake(self: std::sync::Arc<Self>) {}
    }
    let waker = std::task::Waker::from(std::sync::Arc::new(Noop));
    let mut context = std::task::Context::from_waker(&waker);
    let mut future = std::pin::pin!(future);
    loop {
        if let std::task::Poll::Ready(value) = future.as_mut().poll(&mut context) {
            return value;
        }
    }
}
"""


def pair_use(i):
    """An async function that fills the store of pair `i` through its
    trait and reads it back."""
    return f"""async fn use{i}() -> usize {{
    let mut store = Memory{i} {{ map: HashMap::new(), name: "m{i}".to_string() }};
    let written = store.put("k{i}".to_string(), vec![{i % 251}u8; 3]).await.unwrap_or(0);
    let read = store.get(&"k{i}".to_string()).await.map_or(0, |v| v.len());
    written + read + store.scan("k", 4).await.len()
}}
"""


def program_source(n, macro, with_tokio):
    """The main.rs of the two-core build benchmark: N structs, each with a
    trait and an impl (annotated with MACRO, or written with boxed futures
    by hand for "none"), and a main that uses every pair. With tokio, main
    runs on tokio's multi-threaded runtime, spawns each pair's work as a
    task (which needs the futures to be Send) and the structs derive
    serde's traits; without, a small executor runs the same work."""
    use, attr = MACROS[macro]
    parts = [PROGRAM_PRELUDE + use + "\n"]
    if with_tokio:
        parts.append("use serde::{Deserialize, Serialize};\n\n"
                     "fn serde_both<T: Serialize + for<'de> Deserialize<'de>>() {}\n")
    for i in range(n):
        derive = "#[derive(Serialize, Deserialize)]\n" if with_tokio else ""
        parts.append(derive + struct_item(i))
        if macro == "none":
            parts.append(handwritten_trait_item(i))
            parts.append(handwritten_impl_item(i))
        else:
            parts.append(trait_item(i, attr))
            parts.append(impl_item(i, attr))
        parts.append(pair_use(i))
    if with_tokio:
        body = "".join(f"    serde_both::<Memory{i}>();\n" for i in range(n))
        body += "    let tasks = vec![\n"
        body += "".join(f"        tokio::spawn(use{i}()),\n" for i in range(n))
        body += "    ];\n    let mut total = 0;\n"
        body += "    for task in tasks {\n        total += task.await.unwrap();\n    }\n"
        parts.append(f"#[tokio::main]\nasync fn main() {{\n{body}    println!(\"{{total}}\");\n}}\n")
    else:
        body = "    let mut total = 0;\n"
        body += "".join(f"    total += block_on(use{i}());\n" for i in range(n))
        parts.append(BLOCK_ON + f"\nfn main() {{\n{body}    println!(\"{{total}}\");\n}}\n")
    return "\n".join(parts)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    what = argv[1]
    if what == "crate" and len(argv) == 5:
        text = crate_source(int(argv[2]), argv[3])
    elif what == "items" and len(argv) == 4:
        text = items_source(int(argv[2]))
    elif what == "body" and len(argv) == 4:
        text = body_source(int(argv[2]))
    elif what == "methods" and len(argv) == 4:
        text = methods_source(int(argv[2]))
    elif what == "tiny" and len(argv) == 4:
        text = tiny_source(argv[2])
    elif what == "tokio" and len(argv) == 4:
        text = tokio_source(argv[2])
    elif what == "program" and len(argv) == 6:
        text = program_source(int(argv[2]), argv[3], argv[4] == "tokio")
    else:
        sys.exit(__doc__)
    with open(argv[-1], "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main(sys.argv)
