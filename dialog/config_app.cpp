#include "config_app.h"

#include "config_dlg.h"

namespace {

// Owned by the program for as long as it runs.
constexpr char kRunningMutex[] = "Kastru configuration dialog";

// Whether this start may show the dialog: no other copy runs, or the one that ran has ended. While
// another runs, its dialog is brought to the front instead (a second dialog would show values the
// first may change at any moment); one that is still starting or ending is given a few seconds.
bool OnlyCopy(HANDLE running)
{
    const DWORD started = ::GetTickCount();
    do {
        const DWORD waited = ::WaitForSingleObject(running, 0);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return true;
        if (CConfigDlg::BringRunningToFront())
            return false;
        ::Sleep(50);
    } while (::GetTickCount() - started < 5000);
    return false;
}

} // namespace

BOOL CConfigApp::InitInstance()
{
    const HANDLE running = ::CreateMutexA(nullptr, FALSE, kRunningMutex);
    if (running && !OnlyCopy(running)) {
        ::CloseHandle(running);
        return FALSE;
    }
    Enable3dControlsStatic();
    CConfigDlg dialog;
    if (const auto change = HandOverIn(::GetCommandLineA()))
        dialog.TakeHandOver(*change);
    RunMainDialog(dialog);
    if (running) {
        ::ReleaseMutex(running);
        ::CloseHandle(running);
    }
    // The dialog was the whole program: no message loop follows.
    return FALSE;
}

const MessageMap *CConfigApp::GetMessageMap() const
{
    static constexpr MessageMapEntry entries[] = {
        OnCommand<&CWinApp::OnHelp>(ID_HELP),
    };
    static constexpr MessageMap map{nullptr, entries};
    return &map;
}
