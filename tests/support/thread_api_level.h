// From GCC 13 on, the win32 thread model's C++ library is built with threads, and the headers that
// <memory> and <ostream> bring in use its condition variables, which MinGW declares from Vista's API
// level on. The tests, which run under Wine only, are compiled at that level where the library needs
// it; the program keeps Windows 95's and includes none of these headers. Included ahead of every
// googletest source and test.
#pragma once

#include <bits/c++config.h>

#if defined(_GLIBCXX_HAS_GTHREADS) && defined(_WIN32_WINNT) && _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
