/*
 * Plays a list of steps against a modal dialog in the test's own thread. Run enters the modal
 * loop, and timer ticks come back through OnTimer and `current` to NextStep, which starts one step
 * per tick. Steps post their input instead of sending it, so a step ends before its effect begins
 * and the next one sees the result. Message boxes are found by searching the thread's windows,
 * since the dialog's object knows nothing of them.
 */
#include "dialog_driver.h"

#include "app/win_app.h"

#include <gtest/gtest.h>

namespace {

// The timer callback gets no object pointer, so it finds its driver here; set only while Run is
// under way.
DialogDriver *current = nullptr;

bool IsDialogClass(HWND window)
{
    // A longer class name is cut to 15 characters, which still cannot equal the six of "#32770".
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32770";
}

} // namespace

std::wstring WindowText(HWND window)
{
    // The extra character holds the terminating null, which the resize below drops again; a null
    // window gives an empty text.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

INT_PTR DialogDriver::Run(CDialog &dialog, std::vector<Step> steps, CWinApp *app)
{
    steps_ = std::move(steps);
    next_ = 0;
    current = this;
    dialogObject_ = &dialog;
    dialog_ = nullptr;
    timer_ = ::SetTimer(nullptr, 0, 1, &DialogDriver::OnTimer);
    const INT_PTR result = app ? app->RunMainDialog(dialog) : dialog.DoModal();
    ::KillTimer(nullptr, timer_);
    dialogObject_ = nullptr;
    current = nullptr;
    // next_ counts the steps begun: if step 2 of 3 closes the dialog, it stays 2 and the message
    // names step 3.
    EXPECT_EQ(next_, steps_.size()) << "the dialog closed before step " << next_ + 1 << " of "
                                    << steps_.size();
    return result;
}

void CALLBACK DialogDriver::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (current)
        current->NextStep();
}

void DialogDriver::NextStep()
{
    // The window is known once the dialog's loop runs.
    if (!dialog_ && dialogObject_)
        dialog_ = dialogObject_->GetSafeHwnd();
    // A step that pumps messages itself lets further ticks in; running_ keeps them from starting
    // the next step inside it.
    if (running_ || !dialog_)
        return;
    running_ = true;
    if (next_ < steps_.size()) {
        Step &step = steps_[next_++];
        step();
    } else if (next_ == steps_.size()) {
        ++next_;
        if (auto box = FindMessageBox()) {
            ADD_FAILURE() << "a message box was left open: " << ::testing::PrintToString(WindowText(*box));
            ::PostMessageW(*box, WM_CLOSE, 0, 0);
        }
        if (::IsWindow(dialog_)) {
            ADD_FAILURE() << "the dialog was left open after the last step";
            ::EndDialog(dialog_, -2);
        }
        // Back to steps_.size(), or Run's final check would fail as well.
        --next_;
    }
    running_ = false;
}

void DialogDriver::Click(int id) const
{
    // A failed assertion leaves only Click; the calling step goes on. Sending the click instead
    // would hold the step inside any message box the handler opens, with running_ set, so no later
    // step could answer it.
    ASSERT_NE(Item(id), nullptr) << "no control " << id;
    ::PostMessageW(Item(id), BM_CLICK, 0, 0);
}

void DialogDriver::Key(UINT vk) const
{
    const HWND focus = ::GetFocus();
    ASSERT_NE(focus, nullptr);
    // The scan code goes into bits 16 to 23 above a repeat count of 1: Enter, scan code 0x1C,
    // gives 0x001C0001 down and 0xC01C0001 up.
    const UINT scan = ::MapVirtualKeyW(vk, 0);
    ::PostMessageW(focus, WM_KEYDOWN, vk, 1 | (scan << 16));
    ::PostMessageW(focus, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

std::wstring DialogDriver::Text(int id) const
{
    return WindowText(Item(id));
}

bool DialogDriver::Checked(int id) const
{
    return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int DialogDriver::FocusedId() const
{
    return ::GetDlgCtrlID(::GetFocus());
}

namespace {

struct BoxSearch {
    HWND dialog;
    HWND found;
};

BOOL CALLBACK FindOtherDialog(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<BoxSearch *>(parameter);
    if (window != search->dialog && ::IsWindowVisible(window) && IsDialogClass(window)) {
        // The first match ends the search; any other visible dialog of the thread would count as
        // well.
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

std::optional<HWND> DialogDriver::FindMessageBox() const
{
    BoxSearch search{dialog_, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindOtherDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return std::nullopt;
    return search.found;
}

std::optional<SeenMessageBox> DialogDriver::OpenMessageBox() const
{
    const std::optional<HWND> box = FindMessageBox();
    if (!box)
        return std::nullopt;
    SeenMessageBox seen;
    seen.owner = ::GetWindow(*box, GW_OWNER);
    seen.caption = WindowText(*box);
    for (HWND child = ::GetWindow(*box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        ::GetClassNameW(child, name, 16);
        const std::wstring kind = name;
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            seen.buttons.push_back(::GetDlgCtrlID(child));
            // Button types are numbers, not flags: BS_AUTOCHECKBOX (3) contains the bit of
            // BS_DEFPUSHBUTTON (1), so the masked value is compared whole.
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                seen.defaultButton = ::GetDlgCtrlID(child);
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
            if ((style & SS_TYPEMASK) == SS_ICON)
                seen.icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
            else if (!WindowText(child).empty())
                seen.text = WindowText(child);
        }
    }
    return seen;
}

std::optional<SeenMessageBox> DialogDriver::Answer(int button) const
{
    std::optional<SeenMessageBox> seen = OpenMessageBox();
    EXPECT_TRUE(seen.has_value()) << "no message box is open";
    if (!seen)
        return seen;
    const std::optional<HWND> box = FindMessageBox();
    const HWND target = ::GetDlgItem(*box, button);
    EXPECT_NE(target, nullptr) << "the message box has no button " << button;
    // Without the button the box is asked to close, so that its loop does not hold up the
    // remaining steps.
    if (target)
        ::PostMessageW(target, BM_CLICK, 0, 0);
    else
        ::PostMessageW(*box, WM_CLOSE, 0, 0);
    return seen;
}
