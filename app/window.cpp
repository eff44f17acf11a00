#include "window.h"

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
