#pragma once

#include "dialog.h"

#include <string>

// The application: one object for the process, whose instance initialisation is the program.
class CWinApp : public CCmdTarget {
public:
    // The application is called after its executable, without the extension.
    CWinApp();
    ~CWinApp() override;
    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;

    // The program: returns false once it is done, and the process ends without a message loop.
    virtual BOOL InitInstance() { return FALSE; }

    // The executable's path with the extension ".HLP".
    const char *GetHelpFilePath() const { return helpFilePath_; }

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

// The framework's entry: instance initialisation, and the process's exit code: 0 once it returned
// false, 1 for a program that asked for a message loop, which this framework does not have.
int AfxWinMain();
