// Literal, range and const-block patterns.

// Literals and ranges

-1

-1.5

b'a'

"s"

true

1..=5

'a'..='z'

-5..-1

5..

..=b

a...b

i32::MIN..=0

const { 1 + 2 }

0..=const { N }
