#include "config_dlg.h"

#include "app/elevation.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "texts/texts.h"

// The sending half of the hand-over: a write refused for want of rights is offered to a copy of
// the program started as administrator, which takes the change from its command line
// (hand_over.h) and writes it as its dialog opens.

namespace {

constexpr wchar_t kCaption[] = L"" KASTRU_CAPTION;

} // namespace

void CConfigDlg::OfferStartAsAdministrator(const WriteResult &refused, const Setting &setting, int value)
{
    const std::wstring offer = FaultText(IDS_WRITE_FAILED, refused.error, refused.place) + L"\n\n" +
                               LoadText(IDS_RESTART_AS_ADMIN, language);
    if (MessageBox(offer, kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    // Hidden, the dialog is no longer the running one that a new start brings to the front: the
    // new copy waits until this one has ended, and then opens its own.
    ::ShowWindow(GetSafeHwnd(), SW_HIDE);
    const DWORD started = sys::StartAsAdministrator(GetSafeHwnd(), HandOverArguments(setting, value));
    if (started == ERROR_SUCCESS) {
        EndDialog(IDOK);
        return;
    }
    ::ShowWindow(GetSafeHwnd(), SW_SHOW);
    if (started != ERROR_CANCELLED)
        MessageBox(sys::ErrorText(started), kCaption, MB_OK | MB_ICONEXCLAMATION);
}
