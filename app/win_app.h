#pragma once

#include "dialog.h"

#include <string>

// The application: one object for the process, whose instance initialisation is the program.
class CWinApp : public CCmdTarget {
public:
    // Without a name the application is called after its executable, without the extension.
    explicit CWinApp(const wchar_t *appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;

    // Returns false when initialisation did not lead to a running application; the process then
    // ends without a message loop.
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }
    // The message loop for applications whose initialisation returned true.
    virtual int Run();

    const std::wstring &GetAppName() const { return appName_; }
    // The executable's path with the extension ".HLP".
    const char *GetHelpFilePath() const { return helpFilePath_; }

    CWnd *GetMainWnd() const { return mainWnd_; }
    void SetMainWnd(CWnd *wnd) { mainWnd_ = wnd; }

    // Runs a dialog modally as the main window: the commands it leaves come to the application,
    // and its reports carry the application's name. Returns the dialog's result.
    INT_PTR RunMainDialog(CDialog &dialog);

    // Loads the control library so that dialogs get today's look of the controls.
    static void Enable3dControlsStatic();

    // The standard help handler: asks the help viewer for the main window's help context.
    void OnHelp();

private:
    std::wstring appName_;
    char helpFilePath_[MAX_PATH] = {};
    CWnd *mainWnd_ = nullptr;
};

// The application object, or null before it is constructed.
CWinApp *AfxGetApp();

// The framework's entry: instance initialisation, then the message loop if it asks for one.
int AfxWinMain();
