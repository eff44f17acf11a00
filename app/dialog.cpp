#include "dialog.h"

#include "file_exception.h"

namespace {

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message)
{
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON: return true;
    default: return false;
    }
}

// While a modal dialog runs, each message of its loop (the innermost, when one runs from another's
// handler) goes to its PreTranslateMessage before the dialog manager sees it.
class ModalMessageFilter {
public:
    explicit ModalMessageFilter(CDialog &dialog) : outer_(running_)
    {
        running_ = &dialog;
        if (!outer_)
            hook_ = sys::HookMessageFilter(&Filter);
    }
    ~ModalMessageFilter()
    {
        running_ = outer_;
        if (!outer_ && hook_) {
            ::UnhookWindowsHookEx(hook_);
            hook_ = nullptr;
        }
    }
    ModalMessageFilter(const ModalMessageFilter &) = delete;
    ModalMessageFilter &operator=(const ModalMessageFilter &) = delete;

private:
    static LRESULT CALLBACK Filter(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto *message = reinterpret_cast<const MSG *>(lParam);
        if (code == MSGF_DIALOGBOX && running_ && running_->GetSafeHwnd() &&
            running_->PreTranslateMessage(*message))
            return TRUE;
        return ::CallNextHookEx(hook_, code, wParam, lParam);
    }

    CDialog *outer_;
    static inline CDialog *running_ = nullptr;
    static inline HHOOK hook_ = nullptr;
};

bool IsDown(int key)
{
    return (::GetKeyState(key) & 0x8000) != 0;
}

} // namespace

CDialog::CDialog(UINT templateId, CWnd *parent) : templateId_(templateId), parent_(parent) {}

INT_PTR CDialog::DoModal()
{
    const HWND parent = parent_ ? parent_->GetSafeHwnd() : nullptr;
    const ModalMessageFilter filter(*this);
    return sys::RunModalDialog(sys::ResourceModule(), templateId_, parent, DialogProc,
                               reinterpret_cast<LPARAM>(this));
}

DWORD CDialog::GetHelpContext() const
{
    return HID_BASE_RESOURCE + templateId_;
}

// F1 without Shift, Ctrl or Alt, in the dialog or in a box it shows, becomes the help command.
bool CDialog::PreTranslateMessage(const MSG &message)
{
    if (message.message != WM_KEYDOWN || message.wParam != VK_F1 || IsDown(VK_SHIFT) || IsDown(VK_CONTROL) ||
        IsDown(VK_MENU))
        return false;
    SendMessage(WM_COMMAND, ID_HELP, 0);
    return true;
}

// The dialog base binds no controls to fields: there is no data to exchange on either side.
BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    ::EndDialog(hwnd_, result);
}

const MessageMap *CDialog::GetMessageMap() const
{
    static constexpr MessageMapEntry entries[] = {
        OnCommand<&CDialog::OnOK>(IDOK),
        OnCommand<&CDialog::OnCancel>(IDCANCEL),
    };
    static constexpr MessageMap map{nullptr, entries};
    return &map;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object arrives with WM_INITDIALOG; the few messages before it take the defaults.
    if (message == WM_INITDIALOG) {
        sys::SetWindowData(hwnd, DWLP_USER, lParam);
        reinterpret_cast<CDialog *>(lParam)->hwnd_ = hwnd;
    }
    auto *self = reinterpret_cast<CDialog *>(sys::GetWindowData(hwnd, DWLP_USER));
    if (!self)
        return FALSE;
    const INT_PTR result = self->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        sys::SetWindowData(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A handler's exception is reported here and goes no further: it must not unwind through
    // the system's frames. The message then counts as handled and the dialog stays as it is.
    try {
        if (message == WM_INITDIALOG) {
            const BOOL focusFirst = OnInitDialog();
            CenterIfAtOrigin();
            return focusFirst;
        }
        UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
        UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
        if (message == WM_NOTIFY) {
            const auto *header = reinterpret_cast<const NMHDR *>(lParam);
            code = header->code;
            id = static_cast<UINT>(header->idFrom);
        }
        std::optional<LRESULT> result = Dispatch(message, code, id, lParam);
        if (!result && message == WM_COMMAND && commandRoute_)
            result = commandRoute_->Dispatch(message, code, id);
        if (!result)
            return FALSE;
        if (ReturnsResultDirectly(message))
            return static_cast<INT_PTR>(*result);
        sys::SetWindowData(hwnd_, DWLP_MSGRESULT, *result);
        return TRUE;
    } catch (const CException &exception) {
        ReportException(exception);
        return TRUE;
    }
}

// A template placed at 0,0 asks to be centred, over the owner or else on the screen's work area.
void CDialog::CenterIfAtOrigin()
{
    const HWND owner = ::GetWindow(hwnd_, GW_OWNER);
    POINT origin{0, 0};
    if (owner)
        ::ClientToScreen(owner, &origin);
    const RECT window = GetWindowRect();
    if (window.left != origin.x || window.top != origin.y)
        return;
    RECT area{};
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &area);
    else
        area = sys::WorkArea();
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(hwnd_, nullptr, x > area.left ? x : area.left, y > area.top ? y : area.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDialog::ReportException(const CException &exception) const
{
    MessageBox(exception.GetErrorMessage(), reportCaption_, MB_OK | MB_ICONSTOP);
}
