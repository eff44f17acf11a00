#include "win_app.h"

#include <cstdlib>

// The C++ runtime reports its own errors with machinery far larger than this program: its terminate
// handler prints the type of the exception that ended the program and brings the whole demangler,
// and the one object that throws its standard exceptions brings every exception class and both
// string implementations. A program without a console has nowhere to print, and none of these
// errors (a string longer than memory, or no memory left) is caught anywhere: each would end the
// program all the same. So each ends it at once, and the program is a third of the size.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc()
{
    std::abort();
}
void __throw_bad_array_new_length()
{
    std::abort();
}
void __throw_length_error(const char *)
{
    std::abort();
}
void __throw_logic_error(const char *)
{
    std::abort();
}
void __throw_out_of_range_fmt(const char *, ...)
{
    std::abort();
}
} // namespace std

// The process entry of a program built on the framework; its own code is the global
// application object.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return AfxWinMain();
}
