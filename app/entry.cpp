#include "win_app.h"

#include "system.h"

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

// The runtime's unwinder and its thread-local storage create their semaphores at start-up with
// CreateSemaphoreW, one of the functions Windows 9x only stubs. Their calls go through this import
// pointer, which the program provides itself, so that they take the ANSI form on every system.
namespace {
HANDLE WINAPI CreateSemaphoreOnAnySystem(SECURITY_ATTRIBUTES *security, LONG initial, LONG maximum,
                                         const wchar_t *name)
{
    return ::CreateSemaphoreA(security, initial, maximum, name ? sys::ToAnsi(name).c_str() : nullptr);
}
} // namespace

extern "C" {
extern decltype(&CreateSemaphoreOnAnySystem)
    const importedCreateSemaphoreW __asm__("__imp__CreateSemaphoreW@16");
decltype(&CreateSemaphoreOnAnySystem) const importedCreateSemaphoreW = &CreateSemaphoreOnAnySystem;
}

// The process entry of a program built on the framework; its own code is the global
// application object.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return AfxWinMain();
}
