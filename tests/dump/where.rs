// Where clauses.

// Where clauses

where T: A + B, for<'a> F: Fn(&'a u8), 'a: 'b, Vec<T>: Clone,

where <T as Tr>::X: Y, Self: Sized

where

where T: 'quorvel +

where T:

where T::method(..): Send
