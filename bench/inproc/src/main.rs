//! bench_inproc FILE [MIN_SECONDS]: synx's expansion outside the compiler.
//!
//! FILE holds items (traits and impls). They are lexed once by proc-macro2
//! (which, outside a macro call, uses its own token implementation) and split
//! at every top-level brace group; then each item is expanded by synx as the
//! attribute `#[synx]` would expand it. Passes over all items repeat until
//! MIN_SECONDS (default 1) have gone by; the fastest pass is reported as
//! `key=value` lines.

use std::str::FromStr;
use std::time::{Duration, Instant};

use proc_macro2::{Delimiter, TokenStream, TokenTree};

// The macro's own expansion code, compiled here on proc-macro2's tokens.
#[path = "../../macros/synx/src/expansion/mod.rs"]
mod expansion;

/// Splits the file's tokens after each top-level brace group.
fn split_items(all: TokenStream) -> Vec<TokenStream> {
    let mut items = Vec::new();
    let mut current = Vec::new();
    for tree in all {
        let ends_item = matches!(&tree, TokenTree::Group(g) if g.delimiter() == Delimiter::Brace);
        current.push(tree);
        if ends_item {
            items.push(current.drain(..).collect());
        }
    }
    items
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let path = args.get(1).expect("usage: bench_inproc FILE [MIN_SECONDS]");
    let min_seconds: f64 = args.get(2).map_or(1.0, |s| s.parse().expect("seconds"));
    let source = std::fs::read_to_string(path).expect("readable file");
    let items = split_items(TokenStream::from_str(&source).expect("file lexes"));

    let mut output_trees = 0usize;
    for item in &items {
        output_trees += expansion::attribute(TokenStream::new(), item.clone())
            .into_iter()
            .count();
    }
    let mut best = Duration::MAX;
    let started = Instant::now();
    let mut passes = 0u32;
    while passes < 3 || started.elapsed().as_secs_f64() < min_seconds {
        let pass = Instant::now();
        for item in &items {
            std::hint::black_box(expansion::attribute(TokenStream::new(), item.clone()));
        }
        best = best.min(pass.elapsed());
        passes += 1;
    }
    let seconds = best.as_secs_f64();
    println!("items={}", items.len());
    println!("bytes={}", source.len());
    println!("passes={passes}");
    println!("output_top_trees={output_trees}");
    println!("us_per_item={:.3}", seconds * 1e6 / items.len() as f64);
    println!("items_per_s={:.1}", items.len() as f64 / seconds);
    println!("mb_per_s={:.3}", source.len() as f64 / seconds / 1e6);
}
