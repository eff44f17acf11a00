#include "config_dlg.h"
#include "options.h"

#include <commctrl.h>

// The focus rectangle that the dialog draws around an INFO button in the button's place, and when
// it is drawn.

// Common controls 6 lets a button leave out its focus rectangle (Windows XP on); before, the
// buttons draw their own, and the dialog none.
LRESULT CConfigDlg::OnInfoCustomDraw(const NMHDR &header)
{
    if (reinterpret_cast<const NMCUSTOMDRAW &>(header).dwDrawStage != CDDS_PREPAINT)
        return CDRF_DODEFAULT;
    infoFocusOutside = true;
    return CDRF_SKIPPOSTPAINT;
}

// A change of the dialog's focus cues, as when the keyboard is first used, shows or hides the
// rectangle the dialog draws.
Handled CConfigDlg::OnUpdateUiState() const
{
    if (const UINT focused = FocusedInfoButton())
        OnInfoFocusChanged(focused);
    return Handled::no;
}

UINT CConfigDlg::FocusedInfoButton() const
{
    const HWND focus = ::GetFocus();
    for (const Option &option : kOptions)
        if (focus && focus == GetDlgItem(static_cast<int>(option.infoButton)).GetSafeHwnd())
            return option.infoButton;
    return 0;
}

// Two pixels clear of the button, in the gap the layout leaves around it.
RECT CConfigDlg::InfoFocusRectangle(UINT id) const
{
    RECT rect = GetDlgItem(static_cast<int>(id)).GetWindowRect();
    ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT *>(&rect), 2);
    ::InflateRect(&rect, 3, 3);
    return rect;
}

void CConfigDlg::OnInfoFocusChanged(UINT id) const
{
    const RECT rect = InfoFocusRectangle(id);
    ::InvalidateRect(GetSafeHwnd(), &rect, TRUE);
}

// The focus rectangle of the INFO button that has the focus, unless the dialog hides its cues
// (until the keyboard is used, where the system is set so).
Handled CConfigDlg::PaintInfoFocus() const
{
    const UINT focused = FocusedInfoButton();
    if (!infoFocusOutside || !focused || (SendMessage(WM_QUERYUISTATE) & UISF_HIDEFOCUS) != 0)
        return Handled::no;
    const CPaintDC dc(*this);
    const RECT rect = InfoFocusRectangle(focused);
    ::DrawFocusRect(dc.GetSafeHdc(), &rect);
    return Handled::yes;
}
