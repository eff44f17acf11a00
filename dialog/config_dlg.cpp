#include "config_dlg.h"
#include "options.h"

#include "app/elevation.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "texts/texts.h"

#include <commctrl.h>

#include <array>
#include <utility>

namespace {

constexpr wchar_t kCaption[] = L"" KASTRU_CAPTION;

// Posted at the end of initialisation, so that the player reads the warning over the dialog it
// is about.
constexpr UINT kWarnUnreadable = WM_APP + 1;
// Posted likewise: a report of the handed-over write comes over the dialog.
constexpr UINT kWriteHandOver = WM_APP + 2;
// Posted first of all: what a player cannot see is done once the dialog is on the screen, and
// still before any key or click reaches it, which come after posted messages.
constexpr UINT kFinishOpening = WM_APP + 3;

UINT CheckState(int value)
{
    return value != 0 ? BST_CHECKED : BST_UNCHECKED;
}

} // namespace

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
    CAccessibleText::NotifyTextChanged(GetDlgItem(IDC_INFO_TEXT).GetSafeHwnd());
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
            OnMessage<&CConfigDlg::OnFinishOpening>(kFinishOpening),
            OnMessage<&CConfigDlg::OnIdleTimer>(WM_TIMER),
            OnMessage<&CConfigDlg::OnWarnUnreadable>(kWarnUnreadable),
            OnMessage<&CConfigDlg::OnHandOver>(kWriteHandOver),
            OnMessage<&CConfigDlg::OnDestroy>(WM_DESTROY),
            OnMessage<&CConfigDlg::OnUpdateUiState>(WM_UPDATEUISTATE),
            OnNotify<&CConfigDlg::OnInfoCustomDraw>(NM_CUSTOMDRAW, kOptions[row].infoButton)...,
            OnNotification<&CConfigDlg::OnInfoFocusChanged>(BN_SETFOCUS, kOptions[row].infoButton)...,
            OnNotification<&CConfigDlg::OnInfoFocusChanged>(BN_KILLFOCUS, kOptions[row].infoButton)...,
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
    ::PostMessageA(GetSafeHwnd(), kFinishOpening, 0, 0);
    readError = reading.error();
    if (readError != ERROR_SUCCESS)
        ::PostMessageA(GetSafeHwnd(), kWarnUnreadable, 0, 0);
    else if (handOver)
        ::PostMessageA(GetSafeHwnd(), kWriteHandOver, 0, 0);
    // In the template's order, which the controls keep until the dialog is shown, OK is the first
    // tab stop.
    return TRUE;
}

void CConfigDlg::OnFinishOpening()
{
    ArrangeForKeyboard();
    StartIdleWork();
}

// Through the path of a click, which shows what the file holds then or reports why it was not
// written. A file that could not be read is reported instead: the change was meant for what it held.
void CConfigDlg::OnHandOver()
{
    StoreSetting(kSettings[handOver->setting], handOver->value);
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
    DescribeForScreenReaders();
}

void CConfigDlg::DescribeForScreenReaders()
{
    if (!accessible.Started())
        return;
    for (const Option &option : kOptions) {
        const CWnd infoButton = GetDlgItem(static_cast<int>(option.infoButton));
        accessible.SetName(infoButton.GetSafeHwnd(),
                           infoButton.GetWindowText() + L": " + LoadText(option.label, language));
        accessible.SetDescription(GetDlgItem(static_cast<int>(option.checkBox)).GetSafeHwnd(),
                                  LoadText(option.info, language));
    }
    std::wstring version = LoadText(IDS_VERSION, language);
    while (!version.empty() && (version.back() == L'\n' || version.back() == L'\r'))
        version.pop_back();
    accessible.SetName(GetDlgItem(IDC_VERSION_TEXT).GetSafeHwnd(), version);
    accessible.MarkLive(GetDlgItem(IDC_INFO_TEXT).GetSafeHwnd());
}

void CConfigDlg::CheckLanguageButton(int shown) const
{
    // The two are the only radio buttons of their group.
    CheckRadioButtonAlone(IDC_LANG_GERMAN, CheckState(shown == 0));
    CheckRadioButtonAlone(IDC_LANG_ENGLISH, CheckState(shown != 0));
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
    // A write of a large file takes a while (0.75 s for 50 MB); under Wine the cursor itself costs
    // as much as a small file's write.
    const bool wait = WriteTakesAWhile();
    const HCURSOR previous = wait ? ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT)) : nullptr;
    const WriteResult result = WriteSetting(setting, value);
    if (wait)
        ::SetCursor(previous);
    // What the file holds, also after a refusal: another program may have changed it meanwhile.
    if (result.storedRead)
        ShowStored(result.stored);
    if (result) {
        // The states the next click leads to, proved once the player has paused: clicks that come
        // in a row, on one box, go back and forth between states proved already.
        ProveAheadAfterPause();
        return true;
    }
    KeepFocusOffUncheckedLanguage();
    if (result.wantOfRights && sys::CouldStartAsAdministrator()) {
        OfferStartAsAdministrator(result, setting, value);
        return false;
    }
    ReportFault(IDS_WRITE_FAILED, result.error, result.place);
    return false;
}

// A report takes the focus and gives it back when it closes; a radio button that gets the focus
// unchecked counts as clicked, and the refused language would be written, and refused, again.
void CConfigDlg::KeepFocusOffUncheckedLanguage() const
{
    const HWND focus = ::GetFocus();
    for (const int button : {IDC_LANG_GERMAN, IDC_LANG_ENGLISH}) {
        const CWnd radio = GetDlgItem(button);
        if (focus == radio.GetSafeHwnd() && radio.SendMessage(BM_GETCHECK) != BST_CHECKED) {
            const int chosen = language != 0 ? IDC_LANG_ENGLISH : IDC_LANG_GERMAN;
            SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(chosen).GetSafeHwnd()), TRUE);
        }
    }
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

std::wstring CConfigDlg::FaultText(UINT text, DWORD error, const std::string &place) const
{
    std::wstring fault = LoadText(text, language) + L"\n\n";
    // The settings file is named by the text already. The system may spell the drive otherwise
    // than the text does; it is shown as the text has it.
    if (!place.empty() && ::lstrcmpiA(place.c_str(), kSettingsPath) != 0) {
        std::string shown = place;
        if (constexpr size_t drive = 3;
            shown.size() >= drive && ::CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, shown.c_str(),
                                                      drive, kSettingsPath, drive) == CSTR_EQUAL)
            shown.replace(0, drive, kSettingsPath, drive);
        fault += LoadText(IDS_STOPPED_AT, language) + L" " + sys::FromAnsi(shown) + L"\n\n";
    }
    return fault + (error == kErrorFileForm ? LoadText(IDS_FILE_FORM, language) : sys::ErrorText(error));
}

void CConfigDlg::ReportFault(UINT text, DWORD error, const std::string &place) const
{
    MessageBox(FaultText(text, error, place), kCaption, MB_OK | MB_ICONEXCLAMATION);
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
        return PaintInfoFocus();
    const CPaintDC dc(*this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const RECT client = GetClientRect();
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc.GetSafeHdc(), x, y, icon);
    return Handled::yes;
}
