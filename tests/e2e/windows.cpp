// Prints every visible top-level window with a caption, and each of its controls, one per line
// (of the Wine desktop named by the argument, else of the caller's own):
//   window <hwnd> <left> <top> <right> <bottom> <caption>
//   control <id> <left> <top> <right> <bottom> <class> <text>
// Rectangles are in screen pixels, texts UTF-8 with line breaks written as \n. This is what a
// person sees of a window; the end-to-end driver needs it because the controls of a Wine window
// are no X windows of their own.
//   windows --texts PROGRAM   prints the string table of PROGRAM instead, one text per line:
//   text <number> <text>
#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace {

std::string Utf8(const wchar_t *text)
{
    char bytes[3 * 4096] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    std::string escaped;
    for (const char *c = bytes; *c; ++c) {
        if (*c == '\n')
            escaped += "\\n";
        else if (*c != '\r')
            escaped += *c;
    }
    return escaped;
}

std::string Utf8(HWND window)
{
    wchar_t text[4096] = {};
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return Utf8(text);
}

// The string table's numbers are 16-bit, but the program's texts all lie in the first blocks.
int PrintTexts(const char *program)
{
    const HMODULE module = ::LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::fprintf(stderr, "windows: cannot load %s: error %lu\n", program, ::GetLastError());
        return 1;
    }
    for (UINT number = 0; number < 256; ++number) {
        wchar_t text[4096] = {};
        if (::LoadStringW(module, number, text, static_cast<int>(std::size(text))) > 0)
            std::printf("text %u %s\n", number, Utf8(text).c_str());
    }
    ::FreeLibrary(module);
    return 0;
}

void PrintRect(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    std::printf(" %ld %ld %ld %ld", rect.left, rect.top, rect.right, rect.bottom);
}

BOOL CALLBACK PrintControl(HWND control, LPARAM)
{
    if (!::IsWindowVisible(control))
        return TRUE;
    char className[64] = {};
    ::GetClassNameA(control, className, sizeof className);
    std::printf("control %d", ::GetDlgCtrlID(control));
    PrintRect(control);
    std::printf(" %s %s\n", className, Utf8(control).c_str());
    return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM)
{
    const std::string caption = Utf8(window);
    if (!::IsWindowVisible(window) || caption.empty())
        return TRUE;
    std::printf("window %lu", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
    PrintRect(window);
    std::printf(" %s\n", caption.c_str());
    ::EnumChildWindows(window, PrintControl, 0);
    return TRUE;
}

} // namespace

int main(int argc, char **argv)
{
    // The program under test is DPI aware; so must be whoever measures its windows, or the
    // rectangles come back scaled to 96 DPI.
    using SetAware = BOOL(WINAPI *)();
    if (auto setAware = reinterpret_cast<SetAware>(reinterpret_cast<void *>(
            ::GetProcAddress(::GetModuleHandleA("user32.dll"), "SetProcessDPIAware"))))
        setAware();
    if (argc == 3 && std::string(argv[1]) == "--texts")
        return PrintTexts(argv[2]);
    if (argc > 1) {
        const HDESK desktop = ::OpenDesktopA(argv[1], 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
        if (!desktop || !::SetThreadDesktop(desktop)) {
            std::fprintf(stderr, "windows: cannot use desktop %s: error %lu\n", argv[1], ::GetLastError());
            return 1;
        }
    }
    ::EnumWindows(PrintWindow, 0);
    return 0;
}
