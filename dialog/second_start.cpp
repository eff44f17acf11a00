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
        // manager to show and activate a window only as it maps one: the dialog is unmapped and
        // mapped again. No call here activates a window, which would take the focus from the
        // question or report, if one is open: that is what comes to the front.
        const HWND front = ::GetLastActivePopup(window);
        if (front == window) {
            // Hidden, the dialog saves its focus as it is deactivated and gets it back as it is
            // activated; a window minimised under Wine loses its focus unsaved, and the dialog
            // manager would put it on the first control.
            ::ShowWindow(window, SW_HIDE);
            ::ShowWindow(window, SW_SHOWNA);
        } else {
            // With a question open the focus is the question's. Wine 10 under a window manager
            // activates the question only where its dialog comes back from a minimise, which the
            // window manager makes in its own time: a restore that came first would be lost, so it
            // is given a moment.
            ::ShowWindow(window, SW_SHOWMINNOACTIVE);
            ::Sleep(100);
            ::ShowWindow(window, SW_SHOWNOACTIVATE);
        }
        ::SetForegroundWindow(front);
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
