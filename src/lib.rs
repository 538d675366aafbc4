//! Async functions in traits that still work as trait objects.
//!
//! A trait with an `async fn` cannot be used as `dyn Trait`: each impl's
//! future is a different type. Put `#[quorvel]` on the trait and on each of
//! its impls, and every `async fn` method becomes an ordinary method that
//! returns a pinned, boxed future,
//! `Pin<Box<dyn Future<Output = T> + Send + 'quorvel>>`, so `Box<dyn Trait>`,
//! `&dyn Trait` and `Arc<dyn Trait + Send + Sync>` all work.
//! `#[quorvel(?Send)]` leaves out the `Send` bound for futures that hold
//! values that are not `Send`.
//!
//! ```toml
//! [dependencies]
//! quorvel = "0.1"
//! ```
//!
//! The examples below run their futures on a small executor hidden from
//! view (`block_on`, a dozen lines of the standard library); in a program
//! any executor does.
//!
//! # A trait object
//!
//! ```
//! # use std::future::Future;
//! # use std::pin::pin;
//! # use std::sync::Arc;
//! # use std::task::{Context, Poll, Wake, Waker};
//! # struct Unpark(std::thread::Thread);
//! # impl Wake for Unpark { fn wake(self: Arc<Self>) { self.0.unpark(); } }
//! # fn block_on<F: Future>(future: F) -> F::Output {
//! #     let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = pin!(future);
//! #     loop {
//! #         if let Poll::Ready(out) = future.as_mut().poll(&mut cx) { return out; }
//! #         std::thread::park();
//! #     }
//! # }
//! use std::collections::HashMap;
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Store {
//!     async fn get(&self, key: u32) -> Option<String>;
//!     async fn put(&mut self, key: u32, value: String);
//! }
//!
//! #[derive(Default)]
//! struct Memory {
//!     map: HashMap<u32, String>,
//! }
//!
//! #[quorvel]
//! impl Store for Memory {
//!     async fn get(&self, key: u32) -> Option<String> {
//!         self.map.get(&key).cloned()
//!     }
//!
//!     async fn put(&mut self, key: u32, value: String) {
//!         self.map.insert(key, value);
//!     }
//! }
//!
//! async fn lookup(store: &dyn Store, key: u32) -> Option<String> {
//!     store.get(key).await
//! }
//!
//! let mut store: Box<dyn Store> = Box::new(Memory::default());
//! block_on(store.put(1, "one".to_string()));
//! assert_eq!(block_on(lookup(&*store, 1)).as_deref(), Some("one"));
//! assert_eq!(block_on(lookup(&*store, 2)), None);
//! ```
//!
//! # Across threads
//!
//! Futures are `Send` by default, so they can move to another thread, and
//! with `Send + Sync` supertraits `dyn Greeter` is shared with `Arc`:
//!
//! ```
//! # use std::future::Future;
//! # use std::pin::pin;
//! # use std::task::{Context, Poll, Wake, Waker};
//! # struct Unpark(std::thread::Thread);
//! # impl Wake for Unpark { fn wake(self: Arc<Self>) { self.0.unpark(); } }
//! # fn block_on<F: Future>(future: F) -> F::Output {
//! #     let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = pin!(future);
//! #     loop {
//! #         if let Poll::Ready(out) = future.as_mut().poll(&mut cx) { return out; }
//! #         std::thread::park();
//! #     }
//! # }
//! use std::sync::Arc;
//! use std::thread;
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Greeter: Send + Sync {
//!     async fn greet(&self, name: &str) -> String;
//! }
//!
//! struct Hello;
//!
//! #[quorvel]
//! impl Greeter for Hello {
//!     async fn greet(&self, name: &str) -> String {
//!         format!("hello, {name}")
//!     }
//! }
//!
//! let greeter: Arc<dyn Greeter + Send + Sync> = Arc::new(Hello);
//! let workers: Vec<_> = ["ann", "bo"]
//!     .into_iter()
//!     .map(|name| {
//!         let greeter = Arc::clone(&greeter);
//!         thread::spawn(move || block_on(greeter.greet(name)))
//!     })
//!     .collect();
//! let greetings: Vec<String> = workers.into_iter().map(|w| w.join().unwrap()).collect();
//! assert_eq!(greetings, ["hello, ann", "hello, bo"]);
//!
//! // The future itself is `Send`: made here, run on another thread.
//! let future = greeter.greet("cy");
//! let greeting = thread::scope(|s| s.spawn(move || block_on(future)).join().unwrap());
//! assert_eq!(greeting, "hello, cy");
//! ```
//!
//! # Default methods need `Sync` or `Send`
//!
//! A default body that uses `self` across an `.await` keeps `&Self` (for
//! `&self`) or `Self` itself (for `&mut self`, `self`, `Box<Self>`) in its
//! future, which is `Send` only if `Self: Sync` or `Self: Send`. quorvel adds
//! that bound to the method unless the supertraits already say it. On a
//! trait object the bound has to be part of the type: declare the trait
//! with `Send + Sync` supertraits, as `Greeter` above does, or call the
//! method on `dyn Trait + Sync`:
//!
//! ```
//! # use std::future::Future;
//! # use std::pin::pin;
//! # use std::sync::Arc;
//! # use std::task::{Context, Poll, Wake, Waker};
//! # struct Unpark(std::thread::Thread);
//! # impl Wake for Unpark { fn wake(self: Arc<Self>) { self.0.unpark(); } }
//! # fn block_on<F: Future>(future: F) -> F::Output {
//! #     let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = pin!(future);
//! #     loop {
//! #         if let Poll::Ready(out) = future.as_mut().poll(&mut cx) { return out; }
//! #         std::thread::park();
//! #     }
//! # }
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Source {
//!     async fn next(&self) -> u32;
//!
//!     // Gets `where Self: Sync`.
//!     async fn next_two(&self) -> (u32, u32) {
//!         (self.next().await, self.next().await)
//!     }
//! }
//!
//! struct Seven;
//!
//! #[quorvel]
//! impl Source for Seven {
//!     async fn next(&self) -> u32 {
//!         7
//!     }
//! }
//!
//! let source: Box<dyn Source + Sync> = Box::new(Seven);
//! assert_eq!(block_on(source.next_two()), (7, 7));
//! ```
//!
//! The same call on a plain `dyn Source` does not compile:
//!
//! ```compile_fail,E0277
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Source {
//!     async fn next(&self) -> u32;
//!
//!     async fn next_two(&self) -> (u32, u32) {
//!         (self.next().await, self.next().await)
//!     }
//! }
//!
//! fn pair(source: &dyn Source) {
//!     // error[E0277]: `dyn Source` cannot be shared between threads safely
//!     let _ = source.next_two();
//! }
//! ```
//!
//! # Generic methods
//!
//! A generic method has one body per type argument, so a trait object's
//! table of methods cannot hold it, and a trait with one is not
//! dyn-compatible. Keep the trait usable as `dyn Trait` by excluding the
//! generic method from trait objects with `where Self: Sized`; it is then
//! callable on concrete types only:
//!
//! ```
//! # use std::future::Future;
//! # use std::pin::pin;
//! # use std::sync::Arc;
//! # use std::task::{Context, Poll, Wake, Waker};
//! # struct Unpark(std::thread::Thread);
//! # impl Wake for Unpark { fn wake(self: Arc<Self>) { self.0.unpark(); } }
//! # fn block_on<F: Future>(future: F) -> F::Output {
//! #     let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = pin!(future);
//! #     loop {
//! #         if let Poll::Ready(out) = future.as_mut().poll(&mut cx) { return out; }
//! #         std::thread::park();
//! #     }
//! # }
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Sink: Sync {
//!     async fn write(&self, bytes: &[u8]) -> usize;
//!
//!     async fn write_all<T: AsRef<[u8]> + Send + Sync>(&self, parts: Vec<T>) -> usize
//!     where
//!         Self: Sized,
//!     {
//!         let mut total = 0;
//!         for part in &parts {
//!             total += self.write(part.as_ref()).await;
//!         }
//!         total
//!     }
//! }
//!
//! struct Count;
//!
//! #[quorvel]
//! impl Sink for Count {
//!     async fn write(&self, bytes: &[u8]) -> usize {
//!         bytes.len()
//!     }
//! }
//!
//! assert_eq!(block_on(Count.write_all(vec!["ab", "cde"])), 5);
//! let sink: &dyn Sink = &Count;
//! assert_eq!(block_on(sink.write(b"xy")), 2);
//! ```
//!
//! Without `where Self: Sized` the trait cannot be made into an object:
//!
//! ```compile_fail,E0038
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Sink {
//!     async fn write_all<T: AsRef<[u8]> + Send>(&self, parts: Vec<T>) -> usize;
//! }
//!
//! // error[E0038]: the trait `Sink` is not dyn compatible
//! fn take(_: Box<dyn Sink>) {}
//! ```
//!
//! # Futures that are not `Send`
//!
//! `#[quorvel(?Send)]`, on the trait and on its impls, makes the futures
//! `Pin<Box<dyn Future<Output = T> + 'quorvel>>`, so a method may hold an
//! `Rc` or a `RefCell` borrow across an `.await`, and no `Send` or `Sync`
//! bound is put on `Self`:
//!
//! ```
//! # use std::future::Future;
//! # use std::pin::pin;
//! # use std::sync::Arc;
//! # use std::task::{Context, Poll, Wake, Waker};
//! # struct Unpark(std::thread::Thread);
//! # impl Wake for Unpark { fn wake(self: Arc<Self>) { self.0.unpark(); } }
//! # fn block_on<F: Future>(future: F) -> F::Output {
//! #     let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = pin!(future);
//! #     loop {
//! #         if let Poll::Ready(out) = future.as_mut().poll(&mut cx) { return out; }
//! #         std::thread::park();
//! #     }
//! # }
//! use std::rc::Rc;
//! use quorvel::quorvel;
//!
//! #[quorvel(?Send)]
//! trait Local {
//!     async fn total(&self) -> usize;
//! }
//!
//! struct Words(Rc<Vec<String>>);
//!
//! #[quorvel(?Send)]
//! impl Local for Words {
//!     async fn total(&self) -> usize {
//!         let words = Rc::clone(&self.0);
//!         std::future::ready(()).await;
//!         words.iter().map(|w| w.len()).sum()
//!     }
//! }
//!
//! let local: Box<dyn Local> = Box::new(Words(Rc::new(vec!["ab".into(), "c".into()])));
//! assert_eq!(block_on(local.total()), 3);
//! ```
//!
//! Under a plain `#[quorvel]` the same body is an error, because its future
//! would not be `Send`:
//!
//! ```compile_fail
//! use std::rc::Rc;
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Local {
//!     async fn total(&self) -> usize;
//! }
//!
//! struct Words(Vec<String>);
//!
//! #[quorvel]
//! impl Local for Words {
//!     async fn total(&self) -> usize {
//!         // error: future cannot be sent between threads safely
//!         let count = Rc::new(self.0.len());
//!         std::future::ready(()).await;
//!         *count
//!     }
//! }
//! ```
//!
//! # Faster checking of heavy impls: `forward`
//!
//! `#[quorvel(forward)]` (or `#[quorvel(?Send, forward)]`, in either order)
//! on an impl keeps every method's signature and attributes as they are and
//! changes only its body: the body calls a function declared inside it that
//! takes the receiver and the arguments as ordinary parameters, has no where
//! clause, and builds the same boxed future from the same statements. The
//! compiler proves a future `Send` once per set of bounds a function is
//! checked under; each method's own `'life0: 'quorvel, Self: 'quorvel`
//! where clause makes that set different for every method, while the
//! forwarding functions, which have none, share their proofs. Where the
//! futures hold references into large types (a big expression tree, structs
//! of many fields) and must be `Send`, `cargo check` gets several times
//! faster; in lighter crates, whose futures capture little, the gain is
//! smaller (1.6 times in the table's lighter case; forwarding written by
//! hand saved about 15 % of a real connection-pool crate's check time and
//! under 10 % of a database client's).
//!
//! Since the signatures are the same, a trait and its impls may mix both
//! forms: the trait may keep `#[quorvel]`, and `forward` goes on the impls
//! that are worth it. On a trait, `forward` changes only the default
//! bodies, which forward to a function generic over `Self`
//! (`__QuorvelSelf: Trait + ?Sized`, plus the `Sync` or `Send` that the
//! signature requires of `Self`); it gains less there (about twice as fast
//! in the measurements below, against eight to ten times for impls), since
//! each trait's bound makes a set of its own.
//!
//! ```
//! # use std::future::Future;
//! # use std::pin::pin;
//! # use std::sync::Arc;
//! # use std::task::{Context, Poll, Wake, Waker};
//! # struct Unpark(std::thread::Thread);
//! # impl Wake for Unpark { fn wake(self: Arc<Self>) { self.0.unpark(); } }
//! # fn block_on<F: Future>(future: F) -> F::Output {
//! #     let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = pin!(future);
//! #     loop {
//! #         if let Poll::Ready(out) = future.as_mut().poll(&mut cx) { return out; }
//! #         std::thread::park();
//! #     }
//! # }
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Store: Send + Sync {
//!     async fn get(&self, key: &str) -> Option<usize>;
//!     async fn make(size: usize) -> Self
//!     where
//!         Self: Sized;
//! }
//!
//! struct Memory {
//!     size: usize,
//! }
//!
//! #[quorvel(forward)]
//! impl Store for Memory {
//!     async fn get(&self, key: &str) -> Option<usize> {
//!         (key.len() < self.size).then(|| key.len())
//!     }
//!
//!     // `Self` is spelled out as `Memory` in the forwarding function.
//!     async fn make(size: usize) -> Self {
//!         Self { size }
//!     }
//! }
//!
//! let store: Box<dyn Store> = Box::new(block_on(Memory::make(4)));
//! assert_eq!(block_on(store.get("abc")), Some(3));
//! assert_eq!(block_on(store.get("abcd")), None);
//! ```
//!
//! A nested function cannot name `Self` or the impl's generics, so the
//! forwarding function repeats the impl's and the method's generic
//! parameters and where clauses, writes the self type for `Self` (`Self`,
//! `Self::Item` as `<Type as Trait>::Item`, `Self::new()`, `Self { .. }`),
//! and takes one extra `PhantomData` argument where an argument's lifetimes
//! or type parameters must outlive the future. A method whose body it
//! cannot say with the same meaning keeps the default form, without a
//! warning: one that uses `Self` as a value or a tuple constructor
//! (`Self`, `Self(..)`, as the self type may be an alias) or inside a macro
//! (`format!("{}", Self::NAME)`), whose nested items name `Self`, with a
//! `cfg` attribute on an argument, a borrowed argument bound by a pattern
//! (`(a, b): &(u8, u8)`), a return type with an elided lifetime (`-> &str`),
//! an `impl Trait` argument whose bounds hold a lifetime, or an attribute
//! other than lint levels, `doc`, `inline`, `cold`, `must_use`,
//! `deprecated`, `track_caller`, `cfg` and rustfmt's and clippy's (another
//! attribute may be a macro that reads the body: tracing's `#[instrument]`
//! treats a body that builds a boxed future apart); so does every
//! method of an impl whose self type is not a path (`impl Tr for &'a X`,
//! `impl Tr for dyn Other`) or whose generics name `Self`. Move the `Self`
//! out of the macro (`let name = Self::NAME;`) or name the lifetime to let
//! such a method forward. A path type that hides a lifetime parameter in the
//! return type (`-> Ref` for `Ref<'a>`; write `Ref<'_>`) can make a
//! forwarded body fail to compile. The names `__quorvel` (the nested
//! function), `__QuorvelSelf` and `__QuorvelImpl0`, `__QuorvelImpl1`, ...
//! (its type parameters for `Self` on a trait and for `impl Trait`
//! arguments) are the macro's: do not give your own items these names.
//!
//! Measured with `cargo check` of generated crates whose 8 async methods per
//! impl hold references into a recursive type graph across several
//! `.await`s (`bash scripts/bench.sh checktime --reps 5`: medians of 5
//! interleaved rounds after a touch, incremental off, rustc 1.95):
//!
//! | impls (methods) | `#[quorvel]` | `#[quorvel(forward)]` | native `async fn` |
//! |---|---|---|---|
//! | 10 concrete + 3 generic (104) | 5.70 s | 0.80 s | 0.64 s |
//! | 30 concrete + 3 generic (264) | 14.79 s | 1.66 s | 1.33 s |
//! | 10 generic (80) | 4.03 s | 0.65 s | 0.54 s |
//! | 10 concrete, method generics and `impl Trait` arguments (80) | 5.42 s | 0.74 s | 0.54 s |
//! | 10 traits with default bodies (70) | 2.05 s | 1.02 s | 0.52 s |
//! | 10 concrete, `?Send` (80) | 0.58 s | 0.59 s | - |
//! | 10 concrete + 3 generic, futures that capture little (104) | 1.03 s | 0.65 s | 0.52 s |
//!
//! # The impl needs the attribute too
//!
//! The trait's methods return boxed futures, so an impl written with plain
//! `async fn` does not match them:
//!
//! ```compile_fail,E0195
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Store {
//!     async fn get(&self, key: u32) -> Option<String>;
//! }
//!
//! struct Memory;
//!
//! // error[E0195]: lifetime parameters or bounds on method `get` do not
//! // match the trait declaration
//! impl Store for Memory {
//!     async fn get(&self, key: u32) -> Option<String> {
//!         None
//!     }
//! }
//! ```
//!
//! # What the expansion looks like
//!
//! For `async fn get(&self, key: u32) -> Option<String>`, the trait gets
//!
//! ```text
//! fn get<'life0, 'quorvel>(
//!     &'life0 self,
//!     key: u32,
//! ) -> ::core::pin::Pin<Box<
//!     dyn ::core::future::Future<Output = Option<String>> + ::core::marker::Send + 'quorvel,
//! >>
//! where
//!     'life0: 'quorvel,
//!     Self: 'quorvel;
//! ```
//!
//! (with `#[must_use]` and a few `#[allow]`s), and an impl's body becomes
//! `Box::pin(async move { ... })`, whose first statements move each
//! argument into the future and rebind the receiver as `__self`. Every
//! elided lifetime gets a name (`'life0`, `'life1`, ...), and `'quorvel` is
//! the lifetime every borrowed input outlives. The trait can be implemented
//! by hand with exactly that signature:
//!
//! ```
//! use std::future::Future;
//! use std::pin::Pin;
//! use quorvel::quorvel;
//!
//! #[quorvel]
//! trait Store {
//!     async fn get(&self, key: u32) -> Option<String>;
//! }
//!
//! struct ByHand;
//!
//! impl Store for ByHand {
//!     fn get<'life0, 'quorvel>(
//!         &'life0 self,
//!         key: u32,
//!     ) -> Pin<Box<dyn Future<Output = Option<String>> + Send + 'quorvel>>
//!     where
//!         'life0: 'quorvel,
//!         Self: 'quorvel,
//!     {
//!         Box::pin(async move { Some(key.to_string()) })
//!     }
//! }
//! # let _: &dyn Store = &ByHand;
//! ```
//!
//! # Caveats
//!
//! - **`ref` bindings are by value.** Arguments are moved into the future,
//!   so a `ref` binding in a parameter (`ref s: String`) binds the moved
//!   value, not a reference to it:
//!
//!   ```
//!   # use quorvel::quorvel;
//!   #[quorvel]
//!   trait Echo {
//!       async fn echo(&self, text: String) -> String;
//!   }
//!   struct Plain;
//!   #[quorvel]
//!   impl Echo for Plain {
//!       async fn echo(&self, ref text: String) -> String {
//!           text // a `String` here, not a `&String`
//!       }
//!   }
//!   ```
//!
//! - **Elided lifetimes in `Fn` types get fixed names.** In
//!   `Box<dyn Fn(&u8) -> &u8>` the two elided lifetimes become `'life1` and
//!   `'life2`, lifetimes of the caller. A callback that the body calls with
//!   references to its own locals must be higher-ranked, so say so:
//!   `for<'a>`:
//!
//!   ```
//!   # use quorvel::quorvel;
//!   #[quorvel]
//!   trait Apply {
//!       async fn apply(&self, f: Box<dyn for<'a> Fn(&'a u8) -> &'a u8 + Send>) -> u8;
//!   }
//!   struct Local;
//!   #[quorvel]
//!   impl Apply for Local {
//!       async fn apply(&self, f: Box<dyn for<'a> Fn(&'a u8) -> &'a u8 + Send>) -> u8 {
//!           let mine = 7;
//!           *f(&mine)
//!       }
//!   }
//!   ```
//!
//! - **Generated names.** The macro introduces the lifetimes `'life0`,
//!   `'life1`, ... and `'quorvel`, renames the receiver `__self` inside the
//!   future, binds the body's result as `__ret` after the body, and names
//!   parameters written as patterns `__arg0`, `__arg1`, ... (resolved at the
//!   macro's own site, apart from your names). Your own lifetimes with the
//!   generated names are refused by the compiler. A parameter that binds
//!   `__self` in a method with a receiver and a body is refused with an
//!   error at its name, since the receiver would hide it; a local named
//!   `__self` is not checked, and after it `self` means that local. Names
//!   `__ret` and `__arg0`, ... of your own work as written.
//!
//! - **`self: &Arc<Self>` and other borrowed smart pointers.** quorvel infers
//!   `Self: Sync` for `&self` and `Self: Send` for receivers that own
//!   `Self`. A receiver such as `self: &Arc<Self>` puts `&Arc<Self>` in the
//!   future, which is `Send` only when `Self: Send + Sync`; write that bound
//!   yourself (on the method or as supertraits):
//!
//!   ```
//!   # use std::sync::Arc;
//!   # use quorvel::quorvel;
//!   #[quorvel]
//!   trait Shared {
//!       async fn id(&self) -> u32;
//!       async fn id_shared(self: &Arc<Self>) -> u32
//!       where
//!           Self: Send + Sync,
//!       {
//!           self.id().await
//!       }
//!   }
//!   ```
//!
//! - **Type parameters of the trait or impl** that the future holds must
//!   outlive `'quorvel`, which the macro cannot know for a parameter it does
//!   not own: bound them with `'static` (or `Send + Sync + 'static` where
//!   the future holds them across threads):
//!
//!   ```
//!   # use quorvel::quorvel;
//!   #[quorvel]
//!   trait Handler<T: Send + 'static> {
//!       async fn handle(&self, value: T) -> usize;
//!   }
//!   struct Sizes;
//!   #[quorvel]
//!   impl<T: AsRef<str> + Send + 'static> Handler<T> for Sizes {
//!       async fn handle(&self, value: T) -> usize {
//!           value.as_ref().len()
//!       }
//!   }
//!   ```
//!
//! - **`no_std` crates** need `Box` in scope where the attribute is used,
//!   since the expansion names it unqualified (everything else is
//!   `::core::...`):
//!
//!   ```
//!   extern crate alloc;
//!
//!   mod no_std_module {
//!       use alloc::boxed::Box;
//!       use quorvel::quorvel;
//!
//!       #[quorvel]
//!       pub trait Store {
//!           async fn get(&self) -> u32;
//!       }
//!   }
//!   ```
//!
//! # Building
//!
//! The expansion is done by a C++17 core that the build script compiles, so
//! building the macro needs a C++ compiler beside the Rust toolchain: g++ or
//! clang++ on Linux and the BSDs, Xcode's command line tools on macOS, and
//! on Windows MSVC's build tools (which `*-windows-msvc` targets need for
//! linking anyway) or MinGW's g++. The build follows the usual variables
//! (`CXX`, `CXXFLAGS`, `AR` and their `HOST_` and per-target forms) and
//! cargo's job limit. This crate only moves tokens across to the core and
//! back.

mod bridge;
mod lexical;

use proc_macro::TokenStream;

/// Makes the `async fn` methods of a trait or of a trait impl return pinned,
/// boxed futures, so that the trait can be used as `dyn Trait`.
///
/// Write it on the trait and on every impl of it. It takes no argument,
/// `?Send`, `forward`, or `?Send, forward` (either order):
///
/// - `#[quorvel]`: each future is
///   `Pin<Box<dyn Future<Output = T> + Send + 'quorvel>>`, and a default
///   method gets the `Self: Sync` or `Self: Send` bound its future needs.
/// - `#[quorvel(?Send)]`: the futures are not `Send`, and no bound is put on
///   `Self`. Use the same form on the trait and its impls.
/// - `forward`: the same signatures, with bodies that forward to a nested
///   function the compiler checks faster (see the crate documentation).
///
/// Only `async fn` methods change; everything else in the trait or impl
/// stays as written. On anything other than a trait or an
/// `impl Trait for Type` block, or with another argument, the attribute is
/// a compile error at the item or at the attribute.
///
/// ```
/// use quorvel::quorvel;
///
/// #[quorvel]
/// pub trait Fetch {
///     async fn fetch(&self, url: &str) -> Result<Vec<u8>, String>;
/// }
///
/// pub struct Offline;
///
/// #[quorvel]
/// impl Fetch for Offline {
///     async fn fetch(&self, url: &str) -> Result<Vec<u8>, String> {
///         Err(format!("offline: {url}"))
///     }
/// }
///
/// let clients: Vec<Box<dyn Fetch>> = vec![Box::new(Offline)];
/// # let _ = clients;
/// ```
///
/// ```compile_fail
/// use quorvel::quorvel;
///
/// // error: expected #[quorvel] or #[quorvel(?Send)]
/// #[quorvel(Sync)]
/// trait Store {
///     async fn get(&self) -> u32;
/// }
/// ```
///
/// See the [crate documentation](crate) for trait objects across threads,
/// default methods, generic methods, `?Send` and the caveats.
#[proc_macro_attribute]
pub fn quorvel(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(args, item)
}

// The README's examples are tests too, so that it stays true.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;
