#include "platform.h"

namespace platform {

bool IsWindows9x()
{
    static const bool is9x = (::GetVersion() & 0x80000000u) != 0;
    return is9x;
}

bool IsWine()
{
    static const bool wine = Export("ntdll.dll", "wine_get_version") != nullptr;
    return wine;
}

FARPROC Export(const char *module, const char *name)
{
    HMODULE loaded = ::GetModuleHandleA(module);
    if (!loaded)
        loaded = ::LoadLibraryA(module);
    return loaded ? ::GetProcAddress(loaded, name) : nullptr;
}

} // namespace platform
