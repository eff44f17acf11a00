#include "win_app.h"

#include <commctrl.h>

namespace {

CWinApp *theApplication = nullptr;

std::wstring ModuleFileNameW()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::string ModuleFileNameA()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

template <class String> size_t ExtensionStart(const String &path)
{
    const size_t name = path.find_last_of(typename String::value_type('\\')) + 1;
    const size_t dot = path.rfind(typename String::value_type('.'));
    return dot != String::npos && dot >= name ? dot : path.size();
}

} // namespace

CWinApp::CWinApp(const wchar_t *appName) : instance_(::GetModuleHandleW(nullptr))
{
    theApplication = this;
    if (appName) {
        appName_ = appName;
    } else {
        const std::wstring path = ModuleFileNameW();
        const size_t name = path.find_last_of(L'\\') + 1;
        appName_ = path.substr(name, ExtensionStart(path) - name);
    }
    const std::string path = ModuleFileNameA();
    helpFilePath_ = path.substr(0, ExtensionStart(path)) + ".HLP";
}

CWinApp::~CWinApp()
{
    if (theApplication == this)
        theApplication = nullptr;
}

int CWinApp::Run()
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return ExitInstance();
}

void CWinApp::Enable3dControlsStatic()
{
    ::InitCommonControls();
}

void CWinApp::OnHelp()
{
    const HWND main = mainWnd_ ? mainWnd_->GetSafeHwnd() : nullptr;
    const DWORD context = mainWnd_ ? mainWnd_->GetHelpContext() : 0;
    if (!::WinHelpA(main, helpFilePath_.c_str(), HELP_CONTEXT, context))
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
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
