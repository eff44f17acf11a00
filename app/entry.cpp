#include "win_app.h"

#include "system.h"

#include <bits/gthr.h>
#include <cxxabi.h>

#include <cstdlib>

// Definitions that take the place of the MinGW runtime's own (libstdc++ and libgcc), linked into
// the program alone: the tests link their own entry and the runtime as it comes. They work only while
// each keeps the name and the form the runtime gives it, and a compiler or runtime of another version
// may rename, add or split them. So after every toolchain upgrade each must be checked against the
// new runtime; the test program_keeps_the_runtime_out fails when the linker takes any of the runtime
// objects they replace.

// The C++ runtime reports its own errors with machinery far larger than this program: its terminate
// handler prints the type of the exception that ended the program and brings the whole demangler,
// and the one object that throws its standard exceptions brings every exception class and both
// string implementations. A program without a console has nowhere to print, and none of these
// errors (a length past what a string or an allocator can count, a bad index) is caught anywhere:
// each would end the program all the same. So each ends it at once, and the program is a third of
// the size. Memory that runs out is another matter: operator new still throws std::bad_alloc,
// which the settings file's code catches where it holds a file's bytes.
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

// The program runs on one thread. The runtime's exception state (the exceptions being handled) and
// its guards of local statics serve any number of threads, through emulated thread-local storage
// and a lock; for one thread, one zeroed record and the guard's first byte do the same.
namespace __cxxabiv1 {
namespace {
// The Itanium C++ ABI's record is two words; room for four, all zero at the start.
alignas(void *) char exceptionState[4 * sizeof(void *)];
} // namespace

extern "C" {
__cxa_eh_globals *__cxa_get_globals() noexcept
{
    return reinterpret_cast<__cxa_eh_globals *>(exceptionState);
}
__cxa_eh_globals *__cxa_get_globals_fast() noexcept
{
    return reinterpret_cast<__cxa_eh_globals *>(exceptionState);
}

// Nonzero when the static is still to be made; its first byte is set once it is made.
int __cxa_guard_acquire(__guard *guard)
{
    return *reinterpret_cast<const char *>(guard) == 0;
}
void __cxa_guard_release(__guard *guard) noexcept
{
    *reinterpret_cast<char *>(guard) = 1;
}
void __cxa_guard_abort(__guard *) noexcept {}
}
} // namespace __cxxabiv1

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

// From GCC 13 on, the exception allocator's lock comes from libgcc's thread support, whose one
// object also imports functions that Windows 95 to 2000 lack (GetThreadId, TryEnterCriticalSection).
// The lock is a critical section, as there; the program provides the four calls the allocator makes,
// and the object is not linked.
#if __GNUC__ >= 13
static_assert(sizeof(__gthread_mutex_t) == sizeof(CRITICAL_SECTION));
extern "C" {
void __gthr_win32_mutex_init_function(__gthread_mutex_t *mutex)
{
    ::InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION *>(mutex));
}
void __gthr_win32_mutex_destroy(__gthread_mutex_t *mutex)
{
    ::DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION *>(mutex));
}
int __gthr_win32_mutex_lock(__gthread_mutex_t *mutex)
{
    ::EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION *>(mutex));
    return 0;
}
int __gthr_win32_mutex_unlock(__gthread_mutex_t *mutex)
{
    ::LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION *>(mutex));
    return 0;
}
}
#endif

// The process entry of a program built on the framework; its own code is the global
// application object.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return AfxWinMain();
}
