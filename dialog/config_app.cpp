#include "config_app.h"

#include "config_dlg.h"
#include "second_start.h"

BOOL CConfigApp::InitInstance()
{
    const HANDLE running = MakeRunningMutex();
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
