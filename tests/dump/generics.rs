// Generic parameter lists: lifetimes, types and consts with bounds,
// defaults and attributes.

// Parameters

<'a: 'b + 'c, T: Bound = Default, const N: usize = 3, U>

// The Bounds node is there whenever the `:` is, empty or not.
<T:>

<'a:, 'b: 'a +>

<T: Clone +,>

<>

<T: ?Sized + 'a>

<const N: usize = { 1 + 2 }, const M: i32 = -1, const K: bool = N>

<T: Iterator<Item = u8>>

// Attributes on parameters

<#[cfg(x)] 'a, #[may_dangle] T>
