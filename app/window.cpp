#include "window.h"

std::wstring CWnd::GetWindowText() const
{
    std::string text(static_cast<size_t>(::GetWindowTextLengthA(hwnd_)) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(hwnd_, text.data(), static_cast<int>(text.size()))));
    return sys::FromAnsi(text);
}

RECT CWnd::GetClientRect() const
{
    RECT rect{};
    ::GetClientRect(hwnd_, &rect);
    return rect;
}

RECT CWnd::GetWindowRect() const
{
    RECT rect{};
    ::GetWindowRect(hwnd_, &rect);
    return rect;
}

CPaintDC::CPaintDC(const CWnd &wnd) : hwnd_(wnd.GetSafeHwnd()), paint_{}, hdc_(::BeginPaint(hwnd_, &paint_))
{
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(hwnd_, &paint_);
}
