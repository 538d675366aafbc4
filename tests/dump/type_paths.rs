// Type paths, qualified paths and every kind of generic argument.

// Paths

Vec<Vec<u8>>

Vec::<T>

::std::vec::Vec<T>

<T as Trait>::Assoc

<T>::f

<Vec<T> as IntoIterator>::Item

<<T as A>::B as C>::D

Self::Assoc<'a>

crate::a::B

r#type

Fn(A, B) -> C

// Generic arguments

Option<&'static str>

A<'a, 3, -1, true, { N }>

Iterator<Item = u8>

X<Item<'a> = &'a T>

X<N = 3>

X<Item: Clone + 'a>

X<Item:>

Trait<method(..): Send>

X<T::Item, <T as A>::B>

X<>

X<T,>
