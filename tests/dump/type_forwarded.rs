// Types forwarded in invisible groups (`$[...]`): a whole type, a path
// continued by `::Assoc`, an expression as a const argument (`Foo<$n>`),
// and a group that holds no type.

$[&u8]

$[T]::Assoc

Foo< $[-1]>

$[;]
