#include "config_app.h"

#include "dialog/config_dlg.h"

BOOL CConfigApp::InitInstance()
{
    Enable3dControlsStatic();
    CConfigDlg dialog;
    RunMainDialog(dialog);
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
