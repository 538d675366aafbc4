// quorvel-expand as CMake builds it: the program is tools/expand_tool.cpp.
#include "expand_tool.h"

int main(int argc, char** argv) { return quorvel_expand_main(argc, argv); }
