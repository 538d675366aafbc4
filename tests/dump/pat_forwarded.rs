// Patterns forwarded in invisible groups (`$[...]`): a whole pattern, a path
// called as a tuple struct (`$p(x)`), range bounds (`$a..=$b`), and a group
// that holds no pattern.

$[&x]

$[E::V](x)

$[1]..= $[MAX]

$[;]
