#include "system.h"

namespace sys {

namespace {

// The Unicode functions of user32 that the header's note finds by name, once, the first time NT
// needs one.
struct UnicodeUser32 {
    decltype(&::DialogBoxParamW) dialogBoxParam;
    decltype(&::GetWindowLongW) getWindowLong;
    decltype(&::LoadIconW) loadIcon;
    decltype(&::SendMessageW) sendMessage;
    decltype(&::SetWindowLongW) setWindowLong;
    decltype(&::SetWindowTextW) setWindowText;
    decltype(&::SetWindowsHookExW) setWindowsHookEx;
    decltype(&::SystemParametersInfoW) systemParametersInfo;
};

// Every NT since 3.1 exports each of them: one that is missing ends the program, naming it.
template <typename Function> Function Find(const char *name)
{
    const FARPROC found = platform::Export("user32.dll", name);
    if (!found)
        ::FatalAppExitA(0, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The type and the name from the one declaration, so that neither can be misspelt.
#define KASTRU_FIND(function) Find<decltype(&::function)>(#function)

const UnicodeUser32 &Unicode()
{
    static const UnicodeUser32 functions = [] {
        return UnicodeUser32{
            KASTRU_FIND(DialogBoxParamW),   KASTRU_FIND(GetWindowLongW),        KASTRU_FIND(LoadIconW),
            KASTRU_FIND(SendMessageW),      KASTRU_FIND(SetWindowLongW),        KASTRU_FIND(SetWindowTextW),
            KASTRU_FIND(SetWindowsHookExW), KASTRU_FIND(SystemParametersInfoW),
        };
    }();
    return functions;
}

#undef KASTRU_FIND

} // namespace

std::string ToAnsi(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    std::string ansi(static_cast<size_t>(
                         ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), static_cast<int>(ansi.size()), nullptr,
                          nullptr);
    return ansi;
}

std::wstring FromAnsi(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    std::wstring wide(static_cast<size_t>(::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

HINSTANCE ResourceModule()
{
    // The ANSI form takes no text here and works the same on every system.
    return ::GetModuleHandleA(nullptr);
}

std::wstring ModuleFileName(HMODULE module)
{
    if (IsWindows9x()) {
        char path[MAX_PATH] = {};
        const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
        return FromAnsi(std::string_view(path, length));
    }
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

std::wstring ErrorText(DWORD error)
{
    constexpr DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    std::wstring text;
    if (IsWindows9x()) {
        char *buffer = nullptr;
        const DWORD length =
            ::FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
        text = FromAnsi(std::string_view(buffer ? buffer : "", length));
        ::LocalFree(buffer);
    } else {
        wchar_t *buffer = nullptr;
        const DWORD length =
            ::FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
        text.assign(buffer ? buffer : L"", length);
        ::LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) {
        std::wstring digits;
        for (DWORD rest = error; digits.empty() || rest; rest /= 10)
            digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + rest % 10));
        text = L"System error " + digits + L".";
    }
    return text;
}

INT_PTR RunModalDialog(HINSTANCE module, UINT templateId, HWND parent, DLGPROC procedure, LPARAM parameter)
{
    if (IsWindows9x())
        return ::DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), parent, procedure, parameter);
    return Unicode().dialogBoxParam(module, MAKEINTRESOURCEW(templateId), parent, procedure, parameter);
}

HHOOK HookMessageFilter(HOOKPROC procedure)
{
    if (IsWindows9x())
        return ::SetWindowsHookExA(WH_MSGFILTER, procedure, nullptr, ::GetCurrentThreadId());
    return Unicode().setWindowsHookEx(WH_MSGFILTER, procedure, nullptr, ::GetCurrentThreadId());
}

LONG_PTR GetWindowData(HWND window, int index)
{
    return IsWindows9x() ? ::GetWindowLongA(window, index) : Unicode().getWindowLong(window, index);
}

void SetWindowData(HWND window, int index, LONG_PTR value)
{
    if (IsWindows9x())
        ::SetWindowLongA(window, index, value);
    else
        Unicode().setWindowLong(window, index, value);
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return IsWindows9x() ? ::SendMessageA(window, message, wParam, lParam)
                         : Unicode().sendMessage(window, message, wParam, lParam);
}

void SetText(HWND window, std::wstring_view text)
{
    if (IsWindows9x())
        ::SetWindowTextA(window, ToAnsi(text).c_str());
    else
        Unicode().setWindowText(window, std::wstring(text).c_str());
}

HICON LoadIconResource(HINSTANCE module, UINT id)
{
    return IsWindows9x() ? ::LoadIconA(module, MAKEINTRESOURCEA(id))
                         : Unicode().loadIcon(module, MAKEINTRESOURCEW(id));
}

RECT WorkArea()
{
    RECT area{};
    if (IsWindows9x())
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    else
        Unicode().systemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

} // namespace sys
