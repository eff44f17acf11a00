#pragma once

#include <windows.h>

#include <string>

// Starting this program again with an administrator's rights, for a write that the player's own
// rights do not allow.
namespace sys {

// What decides whether a start as administrator would give this program rights that it lacks now.
struct StartFacts {
    // Under Wine the rights are those of the Unix user, whatever the token says: a copy started
    // "as administrator" meets the same refusal.
    bool wine = false;
    bool windows9x = false;
    // The major version of Windows NT: 4, 5 (2000, XP) and so on.
    int majorVersion = 0;
    // The token's TokenElevationType (1 default, 2 full, 3 limited), 0 where the system has none
    // (before Vista).
    DWORD elevationType = 0;
    // Whether the user belongs to the administrators: what matters where there is no elevation type.
    bool administrator = false;
};

// On Windows Vista and later a start as administrator gives rights only to a limited token, an
// administrator's under UAC; on 2000 and XP only to a user who is no administrator, for whom
// "runas" asks for one. Never on Windows 9x or NT 4, where there is no such start, nor under Wine.
bool WouldGainRights(const StartFacts &facts);

// The facts of this process.
StartFacts ThisStart();

inline bool CouldStartAsAdministrator()
{
    return WouldGainRights(ThisStart());
}

// Starts this program once more, as administrator, with `arguments` after its name on its command
// line. ERROR_SUCCESS once it is on its way; ERROR_CANCELLED when the player turned the system's
// question down.
DWORD StartAsAdministrator(HWND owner, const std::wstring &arguments);

} // namespace sys
