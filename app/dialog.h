#pragma once

#include "window.h"

#include <string>

class CException;

// The framework's help command, as F1 gives it, and the base of help contexts for resources.
inline constexpr UINT ID_HELP = 0xE146;
inline constexpr DWORD HID_BASE_RESOURCE = 0x20000;

// A modal dialog on a template of the module's resources, tied to its window for the window's
// life. Messages go through the class's message map; IDOK and IDCANCEL reach OnOK and OnCancel.
// While it runs, F1 gives it the help command. It needs nothing of the application: whoever runs
// it says where the commands go that its map leaves, and how its reports are titled.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd *parent = nullptr);
    CDialog(const CDialog &) = delete;
    CDialog &operator=(const CDialog &) = delete;

    // Commands that the dialog's own map leaves go on to this target (the help command, say).
    void RouteCommandsTo(CCmdTarget *target) { commandRoute_ = target; }
    // The title of the box that reports an exception of a handler.
    void SetReportCaption(std::wstring caption) { reportCaption_ = std::move(caption); }

    // Runs the dialog until it ends and returns the code it ended with, or -1 when it could not
    // be created.
    virtual INT_PTR DoModal();

    DWORD GetHelpContext() const override;

    // A message of the modal loop, the dialog's own or that of a box it shows, before the dialog
    // manager sees it; true when it was handled and goes no further.
    virtual bool PreTranslateMessage(const MSG &message);

protected:
    // Called once all controls exist, before the dialog shows. Nonzero gives the focus to the
    // first tab stop.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);

    const MessageMap *GetMessageMap() const override;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CenterIfAtOrigin();
    void ReportException(const CException &exception) const;

    UINT templateId_;
    CWnd *parent_;
    CCmdTarget *commandRoute_ = nullptr;
    std::wstring reportCaption_;
};
