#pragma once

#include "platform.h"

#include <windows.h>

#include <string>
#include <string_view>

// The system calls whose Unicode form Windows 95, 98 and ME only stub: there the call fails and
// does nothing. This is the one place that decides which form to take. Texts stay UTF-16 in the
// program; on those systems they are converted to the ANSI code page at the call and back. The
// Unicode forms from user32 are not imported but found by name on NT: whether those systems export
// each of them at all is unknown, and a loader refuses a program one of whose imports it cannot
// find.
namespace sys {

using platform::IsWindows9x;

// Text in the system's ANSI code page, and back. A character the code page lacks becomes '?'.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);

// The module the program's resources come from: the executable.
HINSTANCE ResourceModule();
// The full path of a module, the executable for null.
std::wstring ModuleFileName(HMODULE module = nullptr);
// The system's text for an error code, without its final line break; "System error N." for a code
// the system has no text for.
std::wstring ErrorText(DWORD error);

INT_PTR RunModalDialog(HINSTANCE module, UINT templateId, HWND parent, DLGPROC procedure, LPARAM parameter);
// A WH_MSGFILTER hook for the calling thread.
HHOOK HookMessageFilter(HOOKPROC procedure);
LONG_PTR GetWindowData(HWND window, int index);
void SetWindowData(HWND window, int index, LONG_PTR value);
// For messages that carry no text: those the system does not convert between the two forms.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetText(HWND window, std::wstring_view text);
HICON LoadIconResource(HINSTANCE module, UINT id);
RECT WorkArea();

} // namespace sys
