// Clicks the "no sound" check box of the running dialog from another process and times each click
// until the dialog has handled it: BM_CLICK sent across processes returns only once the dialog's
// handler of the click has returned. Prints one line per click, in milliseconds.
//   clicker.exe CLICKS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "resources/resource.h"

int main(int argc, char **argv)
{
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 1;
    HWND dialog = nullptr;
    for (int waited = 0; !dialog && waited < 10000; waited += 10) {
        dialog = FindWindowA("#32770", "WavrelConfigTool");
        if (!dialog)
            Sleep(10);
    }
    HWND box = dialog ? GetDlgItem(dialog, IDC_OPT_NOSOUND) : nullptr;
    if (!box) {
        std::fprintf(stderr, "clicker: no dialog with the check box\n");
        return 1;
    }
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    for (int click = 0; click < clicks; ++click) {
        // The dialog settles between clicks as it would between a player's.
        Sleep(100);
        LARGE_INTEGER before{};
        LARGE_INTEGER after{};
        QueryPerformanceCounter(&before);
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(box, BM_CLICK, 0, 0, SMTO_NORMAL, 30000, &result)) {
            std::fprintf(stderr, "clicker: the click was not handled within 30 s\n");
            return 1;
        }
        QueryPerformanceCounter(&after);
        std::printf("%.3f\n", 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                                  static_cast<double>(frequency.QuadPart));
    }
    return 0;
}
