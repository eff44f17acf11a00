#include "window.h"

std::wstring CWnd::GetWindowText() const
{
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
    return text;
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
