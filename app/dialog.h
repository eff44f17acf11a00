#pragma once

#include "window.h"

class CException;

// A modal dialog on a template of the module's resources, tied to its window for the window's
// life. Messages go through the class's message map; IDOK and IDCANCEL reach OnOK and OnCancel.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd *parent = nullptr);
    CDialog(const CDialog &) = delete;
    CDialog &operator=(const CDialog &) = delete;

    // Runs the dialog until it ends and returns the code it ended with, or -1 when it could not
    // be created.
    virtual INT_PTR DoModal();

    DWORD GetHelpContext() const override;

protected:
    // Called once all controls exist, before the dialog shows. Nonzero gives the focus to the
    // first tab stop.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Moves data between controls and fields; this dialog base binds none.
    virtual void DoDataExchange(bool /*saveAndValidate*/) {}

    bool UpdateData(bool saveAndValidate);
    void EndDialog(int result);

    const MessageMap *GetMessageMap() const override;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CenterIfAtOrigin();
    void ReportException(const CException &exception) const;

    UINT templateId_;
    CWnd *parent_;
};
