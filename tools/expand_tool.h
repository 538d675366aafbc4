// quorvel-expand's whole program behind one C function, so that two mains
// can run it: tools/expand_main.cpp for the CMake build, and the Rust
// binary of tools/expand for `cargo install` (no exception leaves it).
#pragma once

extern "C" int quorvel_expand_main(int argc, char** argv) noexcept;
