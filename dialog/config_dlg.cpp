#include "config_dlg.h"

#include "app/elevation.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "texts/texts.h"

#include <array>
#include <utility>

namespace {

constexpr wchar_t kCaption[] = L"WavrelConfigTool";
constexpr char kDialogClass[] = "#32770";

// Posted at the end of initialisation, so that the player reads the warning over the dialog it
// is about.
constexpr UINT kWarnUnreadable = WM_APP + 1;

UINT CheckState(int value)
{
    return value != 0 ? BST_CHECKED : BST_UNCHECKED;
}

} // namespace

// One row per work-around: its field and key, its check box, its label and explanation (base
// numbers to which the language is added) and its INFO button.
struct CConfigDlg::Option {
    int CConfigDlg::*field;
    Setting setting;
    UINT checkBox;
    UINT label;
    UINT info;
    UINT infoButton;
};

constexpr CConfigDlg::Option CConfigDlg::kOptions[4] = {
    {&CConfigDlg::highspeed, kHighspeed, IDC_OPT_HIGHSPEED, IDS_HIGHSPEED_LABEL, IDS_HIGHSPEED_INFO,
     IDC_INFO_HIGHSPEED},
    {&CConfigDlg::pagesync, kPagesync, IDC_OPT_PAGESYNC, IDS_PAGESYNC_LABEL, IDS_PAGESYNC_INFO,
     IDC_INFO_PAGESYNC},
    {&CConfigDlg::nosound, kNosound, IDC_OPT_NOSOUND, IDS_NOSOUND_LABEL, IDS_NOSOUND_INFO, IDC_INFO_NOSOUND},
    {&CConfigDlg::trailbug, kTrailbug, IDC_OPT_TRAILBUG, IDS_TRAILBUG_LABEL, IDS_TRAILBUG_INFO,
     IDC_INFO_TRAILBUG},
};

CConfigDlg::CConfigDlg(CWnd *parent)
    : CDialog(IDD_CONFIG_DIALOG, parent), icon(sys::LoadIconResource(sys::ResourceModule(), IDI_APP_ICON))
{
}

bool CConfigDlg::BringRunningToFront()
{
    const std::string caption = sys::ToAnsi(kCaption);
    // The dialog is the one window of that class and caption that has no owner: its message boxes
    // share both and are owned by it.
    for (HWND window = ::FindWindowExA(nullptr, nullptr, kDialogClass, caption.c_str()); window;
         window = ::FindWindowExA(nullptr, window, kDialogClass, caption.c_str())) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        // A dialog that is hidden is handing over to a copy started as administrator.
        if (process == ::GetCurrentProcessId() || ::GetWindow(window, GW_OWNER) || !::IsWindowVisible(window))
            continue;
        // Under Wine a window manager may have minimised the dialog without Windows knowing (Wine
        // follows it only for windows with a minimise box), and Wine's X11 driver asks the window
        // manager to show and activate a window only as it maps one: shown minimised and then as
        // before, the dialog is mapped again. The window manager minimises in its own time, and a
        // restore that came first would be lost, so it is given a moment. On Windows the calls
        // bring the dialog back as it was. Neither activates it, which would take the focus from
        // its question or report, if one is open: that is what comes to the front.
        ::ShowWindow(window, SW_SHOWMINNOACTIVE);
        ::Sleep(100);
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
        ::SetForegroundWindow(::GetLastActivePopup(window));
        return true;
    }
    return false;
}

template <size_t row> void CConfigDlg::OnOptionClicked()
{
    const Option &option = kOptions[row];
    // The check box has marked itself already; a value the file did not take is taken back.
    if (!StoreSetting(option.setting, 1 - this->*option.field))
        CheckDlgButton(option.checkBox, CheckState(this->*option.field));
}

template <size_t row> void CConfigDlg::OnInfoClicked()
{
    SetDlgItemText(IDC_INFO_TEXT, LoadText(kOptions[row].info, language));
}

const MessageMap *CConfigDlg::GetMessageMap() const
{
    static_assert(
        [] {
            for (const Option &a : kOptions) {
                int uses = 0;
                for (const Option &b : kOptions)
                    uses += (a.checkBox == b.checkBox) + (a.checkBox == b.infoButton) +
                            (a.infoButton == b.checkBox) + (a.infoButton == b.infoButton);
                if (uses != 2)
                    return false;
            }
            return true;
        }(),
        "every check box and INFO button belongs to one row, or its clicks would reach another's handler");
    static constexpr auto entries = []<size_t... row>(std::index_sequence<row...>)
    {
        return std::array{
            OnMessage<&CConfigDlg::OnPaint>(WM_PAINT),
            OnMessage<&CConfigDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
            OnMessage<&CConfigDlg::OnWarnUnreadable>(kWarnUnreadable),
            OnClicked<&CConfigDlg::OnLangGerman>(IDC_LANG_GERMAN),
            OnClicked<&CConfigDlg::OnLangEnglish>(IDC_LANG_ENGLISH),
            OnClicked<&CConfigDlg::OnInfoClicked<row>>(kOptions[row].infoButton)...,
            OnClicked<&CConfigDlg::OnOptionClicked<row>>(kOptions[row].checkBox)...,
        };
    }
    (std::make_index_sequence<std::size(kOptions)>());
    static const MessageMap map{CDialog::GetMessageMap(), entries};
    return &map;
}

BOOL CConfigDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

    const SettingsReading reading;
    const StoredSettings stored = ReadSettings();
    ApplyLanguage(stored[kLanguage] != 0 ? 1 : 0);
    ShowStored(stored);
    readError = reading.error();
    if (readError != ERROR_SUCCESS)
        ::PostMessageA(GetSafeHwnd(), kWarnUnreadable, 0, 0);
    return TRUE;
}

// The file is there but could not be read: the dialog shows the defaults, in the default language,
// English, since the file could tell it no other.
void CConfigDlg::OnWarnUnreadable()
{
    ReportFault(IDS_READ_FAILED, readError);
}

void CConfigDlg::ApplyLanguage(int newLanguage)
{
    language = newLanguage;
    const struct {
        int control;
        UINT text;
    } labels[] = {
        {IDC_VERSION_TEXT, IDS_VERSION},
        {IDC_DESCRIPTION_TEXT, IDS_DESCRIPTION},
        {IDC_OPTIONS_GROUP, IDS_OPTIONS_CAPTION},
        {IDC_INFO_TEXT, IDS_INFO_PROMPT},
        {IDC_LANGUAGE_GROUP, IDS_LANGUAGE_CAPTION},
    };
    for (const auto &label : labels)
        SetDlgItemText(label.control, LoadText(label.text, language));
    for (const Option &option : kOptions)
        SetDlgItemText(option.checkBox, LoadText(option.label, language));
    SetDlgItemText(IDCANCEL, LoadText(IDS_REMOVE_BUTTON, language));
}

void CConfigDlg::CheckLanguageButton(int shown) const
{
    CheckDlgButton(IDC_LANG_GERMAN, CheckState(shown == 0));
    CheckDlgButton(IDC_LANG_ENGLISH, CheckState(shown != 0));
}

void CConfigDlg::SwitchLanguage(int chosen)
{
    // Relabelled on every click, also on the language shown already.
    if (StoreSetting(kLanguage, chosen))
        ApplyLanguage(chosen);
    else
        CheckLanguageButton(language);
}

bool CConfigDlg::StoreSetting(const Setting &setting, int value)
{
    // A write of a large file takes a while (0.75 s for 50 MB).
    const HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const WriteResult result = WriteSetting(setting, value);
    ::SetCursor(previous);
    // What the file holds, also after a refusal: another program may have changed it meanwhile.
    if (result.storedRead)
        ShowStored(result.stored);
    if (result)
        return true;
    if (result.wantOfRights && sys::CouldStartAsAdministrator()) {
        OfferStartAsAdministrator(result.error);
        return false;
    }
    ReportFault(IDS_WRITE_FAILED, result.error);
    return false;
}

// What the games read, which another program may change while the dialog is open; a hand-edited
// file may hold any number, and every one but 0 counts as on, or as English.
void CConfigDlg::ShowStored(const StoredSettings &stored)
{
    for (const Option &option : kOptions) {
        this->*option.field = stored[option.setting] != 0 ? 1 : 0;
        CheckDlgButton(option.checkBox, CheckState(this->*option.field));
    }
    const int storedLanguage = stored[kLanguage] != 0 ? 1 : 0;
    if (storedLanguage != language)
        ApplyLanguage(storedLanguage);
    CheckLanguageButton(language);
}

std::wstring CConfigDlg::FaultText(UINT text, DWORD error) const
{
    const std::wstring reason =
        error == kErrorFileForm ? LoadText(IDS_FILE_FORM, language) : sys::ErrorText(error);
    return LoadText(text, language) + L"\n\n" + reason;
}

void CConfigDlg::ReportFault(UINT text, DWORD error) const
{
    MessageBox(FaultText(text, error), kCaption, MB_OK | MB_ICONEXCLAMATION);
}

void CConfigDlg::OfferStartAsAdministrator(DWORD error)
{
    const std::wstring offer =
        FaultText(IDS_WRITE_FAILED, error) + L"\n\n" + LoadText(IDS_RESTART_AS_ADMIN, language);
    if (MessageBox(offer, kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    // Hidden, the dialog is no longer the running one that a new start brings to the front: the
    // new copy waits until this one has ended, and then opens its own.
    ::ShowWindow(GetSafeHwnd(), SW_HIDE);
    const DWORD started = sys::StartAsAdministrator(GetSafeHwnd());
    if (started == ERROR_SUCCESS) {
        EndDialog(IDOK);
        return;
    }
    ::ShowWindow(GetSafeHwnd(), SW_SHOW);
    if (started != ERROR_CANCELLED)
        MessageBox(sys::ErrorText(started), kCaption, MB_OK | MB_ICONEXCLAMATION);
}

void CConfigDlg::OnCancel()
{
    // No is the default, so that Esc and then Enter by habit keeps the settings.
    if (MessageBox(LoadText(IDS_REMOVE_CONFIRM, language), kCaption,
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        RemoveSettingsFile();
    CDialog::OnCancel();
}

Handled CConfigDlg::OnPaint()
{
    if (!IsIconic())
        return Handled::no;
    const CPaintDC dc(*this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const RECT client = GetClientRect();
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc.GetSafeHdc(), x, y, icon);
    return Handled::yes;
}
