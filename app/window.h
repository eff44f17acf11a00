#pragma once

#include "message_map.h"
#include "system.h"

#include <windows.h>

#include <string>

// A window handle and the operations the program performs on it. It owns nothing: the window
// lives as long as the system keeps it.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    explicit CWnd(HWND hwnd) : hwnd_(hwnd) {}

    HWND GetSafeHwnd() const { return hwnd_; }

    CWnd GetDlgItem(int id) const { return CWnd(::GetDlgItem(hwnd_, id)); }
    void SetWindowText(const std::wstring &text) const { sys::SetText(hwnd_, text); }
    // Through the ANSI code page, which every system reads alike: for the template's own texts.
    std::wstring GetWindowText() const;
    void SetDlgItemText(int id, const std::wstring &text) const { GetDlgItem(id).SetWindowText(text); }

    // Sets a button's check state where it differs: under Wine a radio button's BM_SETCHECK costs
    // milliseconds even when nothing changes.
    void CheckDlgButton(int id, UINT state) const
    {
        const CWnd button = GetDlgItem(id);
        if (static_cast<UINT>(button.SendMessage(BM_GETCHECK)) != state)
            button.SendMessage(BM_SETCHECK, state, 0);
    }

    // The same for a radio button whose caller sets every radio button of its group itself. Checked,
    // an auto radio button walks its group to clear the others, which costs Wine 3 to 4 ms for a
    // group of nine controls; for the moment of the check it is a plain radio button.
    void CheckRadioButtonAlone(int id, UINT state) const
    {
        const CWnd button = GetDlgItem(id);
        if (static_cast<UINT>(button.SendMessage(BM_GETCHECK)) == state)
            return;
        const auto style = static_cast<WPARAM>(::GetWindowLongA(button.hwnd_, GWL_STYLE) & 0xFFFF);
        const bool walks = state == BST_CHECKED && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        if (walks)
            button.SendMessage(BM_SETSTYLE, (style & ~BS_TYPEMASK) | BS_RADIOBUTTON, FALSE);
        button.SendMessage(BM_SETCHECK, state, 0);
        if (walks)
            button.SendMessage(BM_SETSTYLE, style, FALSE);
    }

    // For messages that carry no text.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return sys::Send(hwnd_, message, wParam, lParam);
    }

    bool IsIconic() const { return ::IsIconic(hwnd_) != FALSE; }
    RECT GetClientRect() const;
    RECT GetWindowRect() const;

    int MessageBox(const std::wstring &text, const std::wstring &caption, UINT type) const
    {
        return ::MessageBoxW(hwnd_, text.c_str(), caption.c_str(), type);
    }

    // What F1 asks the help viewer for while this window is the main window.
    virtual DWORD GetHelpContext() const { return 0; }

protected:
    HWND hwnd_ = nullptr;
};

// BeginPaint on construction, EndPaint on destruction.
class CPaintDC {
public:
    explicit CPaintDC(const CWnd &wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC &) = delete;
    CPaintDC &operator=(const CPaintDC &) = delete;

    HDC GetSafeHdc() const { return hdc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT paint_;
    HDC hdc_;
};
