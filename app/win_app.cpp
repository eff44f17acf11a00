#include "win_app.h"

#include <commctrl.h>

namespace {

CWinApp *theApplication = nullptr;

} // namespace

CWinApp::CWinApp()
{
    theApplication = this;
    const std::wstring file = sys::ModuleFileName();
    const size_t name = file.find_last_of(L'\\') + 1;
    const size_t dot = file.rfind(L'.');
    appName_ = file.substr(name, dot != std::wstring::npos && dot >= name ? dot - name : std::wstring::npos);
    // Kept as plain characters: the help viewer takes an ANSI path, and nothing else here needs a
    // narrow string.
    const DWORD length = ::GetModuleFileNameA(nullptr, helpFilePath_, MAX_PATH - 4);
    char *end = helpFilePath_ + length;
    for (char *at = end; at > helpFilePath_ && at[-1] != '\\'; --at) {
        if (at[-1] == '.') {
            end = at - 1;
            break;
        }
    }
    ::lstrcpyA(end, ".HLP");
}

CWinApp::~CWinApp()
{
    if (theApplication == this)
        theApplication = nullptr;
}

INT_PTR CWinApp::RunMainDialog(CDialog &dialog)
{
    dialog.RouteCommandsTo(this);
    dialog.SetReportCaption(appName_);
    mainWnd_ = &dialog;
    const INT_PTR result = dialog.DoModal();
    mainWnd_ = nullptr;
    return result;
}

void CWinApp::Enable3dControlsStatic()
{
    ::InitCommonControls();
}

void CWinApp::OnHelp()
{
    const HWND main = mainWnd_ ? mainWnd_->GetSafeHwnd() : nullptr;
    const DWORD context = mainWnd_ ? mainWnd_->GetHelpContext() : 0;
    if (!::WinHelpA(main, helpFilePath_, HELP_CONTEXT, context))
        ::MessageBoxW(main, L"Failed to launch help.", appName_.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

CWinApp *AfxGetApp()
{
    return theApplication;
}

int AfxWinMain()
{
    CWinApp *app = AfxGetApp();
    if (!app)
        return 1;
    return app->InitInstance() ? 1 : 0;
}
