#include "elevation.h"

#include "system.h"

#include <shellapi.h>

namespace sys {

namespace {

// TokenElevationType and its answers for a full and a limited token, from Windows Vista on; earlier systems
// refuse the class.
constexpr auto kTokenElevationType = static_cast<TOKEN_INFORMATION_CLASS>(18);
constexpr DWORD kElevationFull = 2;
constexpr DWORD kElevationLimited = 3;

// The group of administrators, S-1-5-32-544, in the binary form of a SID.
const BYTE kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};

// Whether the calling thread's user belongs to the administrators; CheckTokenMembership is from
// Windows 2000 on.
bool IsAdministrator()
{
    using CheckTokenMembershipFn = BOOL(WINAPI *)(HANDLE, PSID, PBOOL);
    const auto check = platform::Lookup<CheckTokenMembershipFn>("advapi32.dll", "CheckTokenMembership");
    BOOL member = FALSE;
    return !check || !check(nullptr, const_cast<BYTE *>(kAdministrators), &member) || member;
}

} // namespace

bool WouldGainRights(const StartFacts &facts)
{
    if (facts.wine || facts.windows9x || facts.majorVersion < 5)
        return false;
    if (facts.elevationType != 0)
        return facts.elevationType == kElevationLimited;
    return !facts.administrator;
}

StartFacts ThisStart()
{
    StartFacts facts;
    facts.wine = platform::IsWine();
    facts.windows9x = IsWindows9x();
    facts.majorVersion = LOBYTE(LOWORD(::GetVersion()));
    if (facts.windows9x || facts.majorVersion < 5)
        return facts;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        if (!::GetTokenInformation(token, kTokenElevationType, &facts.elevationType,
                                   sizeof facts.elevationType, &size))
            facts.elevationType = 0;
        ::CloseHandle(token);
    } else {
        // A token that cannot be read is taken as one that a new start would not change.
        facts.elevationType = kElevationFull;
    }
    if (facts.elevationType == 0)
        facts.administrator = IsAdministrator();
    return facts;
}

DWORD StartAsAdministrator(HWND owner, const std::wstring &arguments)
{
    // Looked up rather than imported: no other call of the program needs shell32.
    using ShellExecuteExFn = BOOL(WINAPI *)(SHELLEXECUTEINFOW *);
    const auto execute = platform::Lookup<ShellExecuteExFn>("shell32.dll", "ShellExecuteExW");
    if (!execute)
        return ::GetLastError();
    const std::wstring program = ModuleFileName();
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_FLAG_NO_UI;
    start.hwnd = owner;
    start.lpVerb = L"runas";
    start.lpFile = program.c_str();
    start.lpParameters = arguments.c_str();
    start.nShow = SW_SHOWNORMAL;
    if (execute(&start))
        return ERROR_SUCCESS;
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_NOT_SUPPORTED);
}

} // namespace sys
