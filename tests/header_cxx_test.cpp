// The C header program of header_c_test.c, built as C++11 -pedantic.
#include "header_c_test.c"
