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


def trait_item(i, attr):
    """A trait with required and provided async methods."""
    return f"""{attr}
pub trait Store{i}<K: Clone + Debug + Send + Sync + 'static>: Send + Sync {{
    async fn get(&self, key: &K) -> Option<Vec<u8>>;
    async fn put<V>(&mut self, key: K, value: V) -> Result<usize, String>
    where
        V: AsRef<[u8]> + Send + 'static;
    async fn scan<'a>(&'a self, prefix: &'a str, limit: usize) -> Vec<String> {{
        let mut out = Vec::with_capacity(limit);
        let keep = |s: &String| s.starts_with(prefix) && s.len() > {i % 7};
        for n in 0..limit {{
            let name = format!("{{}}-{{}}-{i}", prefix, n);
            match n % 3 {{
                0 => out.push(name),
                1 if keep(&name) => out.push(name.to_uppercase()),
                _ => {{}}
            }}
        }}
        out
    }}
}}
"""


def impl_item(i, attr):
    """An impl of the trait above: bodies use self, fields and macros."""
    return f"""{attr}
impl Store{i}<String> for Memory{i} {{
    async fn get(&self, key: &String) -> Option<Vec<u8>> {{
        let found = self.map.get(key).cloned();
        if found.is_none() {{
            eprintln!("miss {{:?}} in {{}}", key, self.name);
        }}
        found
    }}
    async fn put<V>(&mut self, key: String, value: V) -> Result<usize, String>
    where
        V: AsRef<[u8]> + Send + 'static,
    {{
        if key.is_empty() {{
            return Err(format!("empty key for {{}} ({i})", self.name));
        }}
        let bytes = value.as_ref().iter().map(|b| b ^ {i % 251}u8).collect::<Vec<_>>();
        let len = bytes.len();
        self.map.insert(key, bytes);
        Ok(len)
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
    else:
        sys.exit(__doc__)
    with open(argv[-1], "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main(sys.argv)
