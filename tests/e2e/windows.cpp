// Prints every visible top-level window with a caption, and each of its controls, one per line
// (of the Wine desktop named by the argument, else of the caller's own):
//   window <hwnd> <left> <top> <right> <bottom> <client left> <top> <right> <bottom> <caption>
//   control <id> <left> <top> <right> <bottom> <class> <text>
// Rectangles are in screen pixels, texts UTF-8 with line breaks written as \n. This is what a
// person sees of a window; the end-to-end driver needs it because the controls of a Wine window
// are no X windows of their own. Under a window manager, which draws the title bar and frame, a
// window's X window covers its client area only.
//   windows --texts PROGRAM   prints the string table of PROGRAM instead, one text per line:
//   text <number> <text>
//   windows --icon PROGRAM ID   prints icon ID of PROGRAM, as a window shows it in its title bar
//   at this display's scale, in the form of a window manager's _NET_WM_ICON: its width, its height
//   and its pixels row by row as 0xAARRGGBB, separated by ", "
//   windows --focus HWND   prints where the keyboard is in dialog HWND of another process: the
//   control that has the focus (0 for none of its controls), the dialog's default button by
//   DM_GETDEFID (0 for none), and every button drawn with the default frame (BS_DEFPUSHBUTTON):
//   focus <id> default <id> framed <id>...
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

// Opaque where the icon's mask is clear, unless the colour image carries an alpha channel itself.
int PrintIcon(const char *program, int id)
{
    const HMODULE module = ::LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const int size = ::GetSystemMetrics(SM_CXICON);
    const HICON icon = module ? static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON,
                                                                size, size, LR_DEFAULTCOLOR))
                              : nullptr;
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info) || !info.hbmColor) {
        std::fprintf(stderr, "windows: no colour icon %d in %s: error %lu\n", id, program, ::GetLastError());
        return 1;
    }
    BITMAPINFO format{};
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::string colour(4 * size * size, '\0');
    std::string mask(4 * size * size, '\0');
    const HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, info.hbmColor, 0, size, colour.data(), &format, DIB_RGB_COLORS);
    ::GetDIBits(screen, info.hbmMask, 0, size, mask.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    const auto *pixels = reinterpret_cast<const DWORD *>(colour.data());
    const auto *transparent = reinterpret_cast<const DWORD *>(mask.data());
    bool hasAlpha = false;
    for (int i = 0; i < size * size; ++i)
        hasAlpha = hasAlpha || (pixels[i] >> 24) != 0;
    std::printf("%d, %d", size, size);
    for (int i = 0; i < size * size; ++i) {
        const DWORD alpha = hasAlpha ? pixels[i] >> 24 : ((transparent[i] & 0xFFFFFF) ? 0 : 0xFF);
        std::printf(", %lu", static_cast<unsigned long>(alpha << 24 | (pixels[i] & 0xFFFFFF)));
    }
    std::printf("\n");
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
    ::FreeLibrary(module);
    return 0;
}

BOOL CALLBACK PrintFramed(HWND control, LPARAM)
{
    char className[64] = {};
    ::GetClassNameA(control, className, sizeof className);
    if (::lstrcmpiA(className, "Button") == 0 && (::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        std::printf(" %d", ::GetDlgCtrlID(control));
    return TRUE;
}

// GetFocus answers for the caller's input queue only, so the lister shares the dialog's a moment.
int PrintFocus(HWND dialog)
{
    const DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
    if (!thread || !::AttachThreadInput(::GetCurrentThreadId(), thread, TRUE)) {
        std::fprintf(stderr, "windows: cannot share the input of window %p: error %lu\n", static_cast<void *>(dialog),
                     ::GetLastError());
        return 1;
    }
    const HWND focus = ::GetFocus();
    ::AttachThreadInput(::GetCurrentThreadId(), thread, FALSE);
    const LRESULT defId = ::SendMessageA(dialog, DM_GETDEFID, 0, 0);
    std::printf("focus %d default %d framed", focus && ::IsChild(dialog, focus) ? ::GetDlgCtrlID(focus) : 0,
                HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : 0);
    ::EnumChildWindows(dialog, PrintFramed, 0);
    std::printf("\n");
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
    RECT client{};
    ::GetClientRect(window, &client);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 2);
    std::printf(" %ld %ld %ld %ld", client.left, client.top, client.right, client.bottom);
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
    if (argc == 4 && std::string(argv[1]) == "--icon")
        return PrintIcon(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "--focus")
        return PrintFocus(reinterpret_cast<HWND>(std::strtoul(argv[2], nullptr, 10)));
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
