//! `#[synx]` and `#[synx(?Send)]`: the expansion quorvel performs (every
//! `async fn` of a trait or trait impl becomes a method returning a pinned,
//! boxed future), written the way such a macro is usually written: parsed
//! into a full `syn` tree, rewritten with mutable visitors and
//! `parse_quote!`, printed with `quote!`.
//!
//! A baseline for quorvel's benchmarks, never a dependency of quorvel. Its
//! output is token for token quorvel's on the benchmark items (the benchmark
//! checks this before it times anything). The expansion itself lives in
//! `expansion/`, which the in-process benchmark program compiles too.

mod expansion;

#[proc_macro_attribute]
pub fn synx(
    args: proc_macro::TokenStream,
    item: proc_macro::TokenStream,
) -> proc_macro::TokenStream {
    expansion::attribute(args.into(), item.into()).into()
}
