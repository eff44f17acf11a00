#include "config_dlg.h"

#include "settings/settings.h"

// The dialog's idle work: what a player cannot see, done off the path of the first paint and the
// first click. A timer's message comes only when no other waits, input and painting included, so
// each job runs at a tick of one timer, and a click that comes meanwhile waits for one job at most.

namespace {

constexpr UINT_PTR kIdleTimer = 1;
constexpr UINT kProveAgainAfterMs = 1000;

} // namespace

void CConfigDlg::StartIdleWork()
{
    ::SetTimer(GetSafeHwnd(), kIdleTimer, USER_TIMER_MINIMUM, nullptr);
}

void CConfigDlg::ProveAheadAfterPause()
{
    ::SetTimer(GetSafeHwnd(), kIdleTimer, kProveAgainAfterMs, nullptr);
}

void CConfigDlg::OnIdleTimer()
{
    if (!accessible.Started()) {
        StartScreenReaderService();
        SweepLeftovers();
        return;
    }
    ProveAhead();
}

// What screen readers are told beyond the controls' texts, set up with ole32.
void CConfigDlg::StartScreenReaderService()
{
    accessible.Start();
    DescribeForScreenReaders();
}

// One state at each tick, until every state one click leads to is proved.
void CConfigDlg::ProveAhead()
{
    if (ProveNextState())
        ::SetTimer(GetSafeHwnd(), kIdleTimer, USER_TIMER_MINIMUM, nullptr);
    else
        ::KillTimer(GetSafeHwnd(), kIdleTimer);
}
