#pragma once

#include <windows.h>

#include <string>

// Starting this program again with an administrator's rights, for a write that the player's own
// rights do not allow.
namespace sys {

// Whether a start as administrator would give this program rights that it lacks now: on Windows
// Vista and later its token is the limited one of an administrator (UAC); on 2000 and XP its user
// is no administrator, and "runas" asks for one. Never on Windows 9x or NT 4, where there is no
// such start, nor for a program that has an administrator's rights already.
bool CouldStartAsAdministrator();

// Starts this program once more, as administrator, with `arguments` after its name on its command
// line. ERROR_SUCCESS once it is on its way; ERROR_CANCELLED when the player turned the system's
// question down.
DWORD StartAsAdministrator(HWND owner, const std::wstring &arguments);

} // namespace sys
