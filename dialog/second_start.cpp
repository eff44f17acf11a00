#include "second_start.h"

#include "resources/resource.h"

namespace {

constexpr char kRunningMutex[] = "Kastru configuration dialog";
constexpr char kDialogClass[] = "#32770";

// Brings the dialog of another running copy of the program to the front, or the question or
// report it shows; false when there is none.
bool BringRunningToFront()
{
    // The dialog is the one window of that class and caption that has no owner: its message boxes
    // share both and are owned by it.
    for (HWND window = ::FindWindowExA(nullptr, nullptr, kDialogClass, KASTRU_CAPTION); window;
         window = ::FindWindowExA(nullptr, window, kDialogClass, KASTRU_CAPTION)) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        // A dialog that is hidden is handing over to a copy started as administrator.
        if (process == ::GetCurrentProcessId() || ::GetWindow(window, GW_OWNER) || !::IsWindowVisible(window))
            continue;
        // Under Wine a window manager may have minimised the dialog without Windows knowing (Wine
        // follows it only for windows with a minimise box), and Wine's X11 driver asks the window
        // manager to show and activate a window only as it maps one: shown minimised and then as
        // before, the dialog is mapped again. The window manager minimises in its own time, and a
        // restore that came first would be lost, so it is given a moment. On Windows the calls
        // bring the dialog back as it was. Neither activates it, which would take the focus from
        // its question or report, if one is open: that is what comes to the front.
        ::ShowWindow(window, SW_SHOWMINNOACTIVE);
        ::Sleep(100);
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
        ::SetForegroundWindow(::GetLastActivePopup(window));
        return true;
    }
    return false;
}

} // namespace

HANDLE MakeRunningMutex()
{
    return ::CreateMutexA(nullptr, FALSE, kRunningMutex);
}

bool OnlyCopy(HANDLE running)
{
    const DWORD started = ::GetTickCount();
    do {
        const DWORD waited = ::WaitForSingleObject(running, 0);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return true;
        if (BringRunningToFront())
            return false;
        ::Sleep(50);
    } while (::GetTickCount() - started < 5000);
    return false;
}
