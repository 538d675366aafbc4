// References, pointers, slices and arrays.

// ---- Types ----------------------------------------------------------------

&'a mut [T; N]

&&u8

&'static str

*const T

*mut *const u8

[T]

[u8; { N + 1 }]

[[u8; 4]; 2]
