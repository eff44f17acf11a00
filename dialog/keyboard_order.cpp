#include "config_dlg.h"
#include "options.h"

#include "resources/resource.h"

#include <algorithm>
#include <vector>

// The keyboard's way through the dialog: the order of Tab, which screen readers read in as well,
// the groups of the arrow keys, and the arrows that go round an option column.

namespace {

// The places in `sequence` of a longest run of rising numbers, not necessarily side by side.
std::vector<size_t> LongestRising(const std::vector<size_t> &sequence)
{
    // For each element the length of the longest run that ends with it, and the element before.
    std::vector<size_t> length(sequence.size(), 1);
    std::vector<size_t> before(sequence.size(), sequence.size());
    size_t last = 0;
    for (size_t i = 0; i < sequence.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (sequence[j] < sequence[i] && length[j] + 1 > length[i]) {
                length[i] = length[j] + 1;
                before[i] = j;
            }
        }
        if (length[i] > length[last])
            last = i;
    }
    std::vector<size_t> run;
    for (size_t i = last; i < sequence.size(); i = before[i])
        run.insert(run.begin(), sequence[i]);
    return run;
}

} // namespace

void CConfigDlg::ArrangeForKeyboard() const
{
    // The template's order is not the layout's, and the dialog manager takes the order of Tab, a
    // screen reader its reading order, from the order of the windows. The positions stay.
    std::vector<int> order = {IDC_VERSION_TEXT, IDC_LANGUAGE_GROUP,   IDC_LANG_GERMAN,
                              IDC_LANG_ENGLISH, IDC_DESCRIPTION_TEXT, IDC_OPTIONS_GROUP};
    for (const Option &option : kOptions) {
        order.push_back(static_cast<int>(option.infoButton));
        order.push_back(static_cast<int>(option.checkBox));
    }
    order.insert(order.end(), {IDC_STATIC, IDC_INFO_TEXT, IDOK, IDCANCEL});
    std::vector<HWND> controls;
    for (const int id : order)
        controls.push_back(GetDlgItem(id).GetSafeHwnd());
    // Each move costs a trip to the window server (under Wine, half a millisecond): the longest run
    // of controls that stand in the layout's order already stays where it is, the rest is put after
    // the control it follows.
    std::vector<size_t> standing;
    for (HWND child = ::GetWindow(GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (const auto at = std::find(controls.begin(), controls.end(), child); at != controls.end())
            standing.push_back(static_cast<size_t>(at - controls.begin()));
    std::vector<bool> stays(controls.size(), false);
    for (const size_t place : LongestRising(standing))
        stays[place] = true;
    HWND previous = HWND_TOP;
    for (size_t place = 0; place < controls.size(); ++place) {
        if (!stays[place])
            ::SetWindowPos(controls[place], previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = controls[place];
    }
    CAccessibleText::NotifyReordered(GetSafeHwnd());
    // The dialog manager's arrows run through a group, from a control marked WS_GROUP to the next
    // one: the languages are one, OK and the remove button another. The options' columns, which
    // Tab interleaves, are PreTranslateMessage's. BN_SETFOCUS and BN_KILLFOCUS tell the dialog
    // where to draw the INFO buttons' focus.
    const auto addStyle = [this](int id, LONG_PTR style) {
        const HWND control = GetDlgItem(id).GetSafeHwnd();
        if (const LONG_PTR had = sys::GetWindowData(control, GWL_STYLE); (had & style) != style)
            sys::SetWindowData(control, GWL_STYLE, had | style);
    };
    for (const int first : {IDC_LANG_GERMAN, IDC_DESCRIPTION_TEXT, IDC_STATIC, IDOK})
        addStyle(first, WS_GROUP);
    for (const Option &option : kOptions)
        addStyle(static_cast<int>(option.infoButton), BS_NOTIFY);
}

HWND CConfigDlg::NextInColumn(HWND from, bool previous) const
{
    const int id = ::GetDlgCtrlID(from);
    for (const UINT Option::*column : {&Option::checkBox, &Option::infoButton}) {
        for (size_t row = 0; row < std::size(kOptions); ++row) {
            if (static_cast<int>(kOptions[row].*column) != id)
                continue;
            const size_t count = std::size(kOptions);
            return GetDlgItem(static_cast<int>(kOptions[(row + (previous ? count - 1 : 1)) % count].*column))
                .GetSafeHwnd();
        }
    }
    return nullptr;
}

bool CConfigDlg::PreTranslateMessage(const MSG &message)
{
    if (message.message == WM_KEYDOWN && ::GetParent(message.hwnd) == GetSafeHwnd()) {
        const bool previous = message.wParam == VK_UP || message.wParam == VK_LEFT;
        const bool next = message.wParam == VK_DOWN || message.wParam == VK_RIGHT;
        if (previous || next) {
            if (const HWND target = NextInColumn(message.hwnd, previous)) {
                SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
                return true;
            }
        }
    }
    return CDialog::PreTranslateMessage(message);
}
