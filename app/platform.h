#pragma once

#include <windows.h>

// What the program asks of the system it runs on, whatever the layer that asks: which family of
// Windows it is, whether it is Wine, and a function that only some of them export. kernel32 only,
// so that the settings file's code can use it without the rest of the framework.
namespace platform {

// Windows 95, 98 or ME: GetVersion() sets its top bit there and on no NT system.
bool IsWindows9x();

// Wine, which alone exports wine_get_version from ntdll.
bool IsWine();

// The export `name` of `module`, loading the module where the process has not; null where the
// system lacks either. A module loaded here stays loaded for the process.
FARPROC Export(const char *module, const char *name);

// The same, as the function type it is called through.
template <class Function> Function Lookup(const char *module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(Export(module, name)));
}

} // namespace platform
