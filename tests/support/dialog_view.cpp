/*
 * Turns the configuration dialog into values a test can compare, and builds the texts it is
 * expected to show. One group of functions works inside the test's process through a DialogDriver,
 * reading controls by their ids. The other starts the program as a separate process, finds its
 * window by class and caption, and can only post to it from outside.
 */
#include "dialog_view.h"

#include "process.h"

#include "app/file_exception.h"
#include "dialog/config_dlg.h"
#include "resources/resource.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

// The order here is the order of Shown::options: ReadShown puts pagesync, the second row, in
// options[1].
const OptionControls kOptionControls[4] = {
    {"highspeed", IDC_OPT_HIGHSPEED, IDC_INFO_HIGHSPEED, IDS_HIGHSPEED_LABEL, IDS_HIGHSPEED_INFO, 1},
    {"pagesync", IDC_OPT_PAGESYNC, IDC_INFO_PAGESYNC, IDS_PAGESYNC_LABEL, IDS_PAGESYNC_INFO, 0},
    {"nosound", IDC_OPT_NOSOUND, IDC_INFO_NOSOUND, IDS_NOSOUND_LABEL, IDS_NOSOUND_INFO, 0},
    {"trailbug", IDC_OPT_TRAILBUG, IDC_INFO_TRAILBUG, IDS_TRAILBUG_LABEL, IDS_TRAILBUG_INFO, 0},
};

std::wstring RemovalReport(DWORD error)
{
    return CFileException(CFileException::OsErrorToCause(error), error).GetErrorMessage();
}

namespace {

// Returns the raw state, where DialogDriver::Checked would turn an indeterminate box into a plain
// false.
LRESULT CheckState(const DialogDriver &driver, int control)
{
    return ::SendMessageW(driver.Item(control), BM_GETCHECK, 0, 0);
}

} // namespace

std::wstring ExpectedText(UINT base, int language)
{
    std::wstring text = LoadText(base, language);
    EXPECT_FALSE(text.empty()) << "no text " << base << " in language " << language;
    return text;
}

std::wstring ExpectedWriteFailure(int language, DWORD error, const std::wstring &place)
{
    // Blank lines separate the parts: with a place there are three (sentence, place line, system's
    // reason), without one only the first and last.
    std::wstring text = ExpectedText(IDS_WRITE_FAILED, language) + L"\n\n";
    if (!place.empty())
        text += ExpectedText(IDS_STOPPED_AT, language) + L" " + place + L"\n\n";
    return text + sys::ErrorText(error);
}

Shown ReadShown(const DialogDriver &driver)
{
    Shown shown;
    for (size_t i = 0; i < std::size(kOptionControls); ++i) {
        const LRESULT state = CheckState(driver, kOptionControls[i].checkBox);
        EXPECT_TRUE(state == BST_CHECKED || state == BST_UNCHECKED)
            << kOptionControls[i].key << " shows check state " << state;
        shown.options[i] = state == BST_CHECKED;
    }
    const LRESULT german = CheckState(driver, IDC_LANG_GERMAN);
    const LRESULT english = CheckState(driver, IDC_LANG_ENGLISH);
    // Comparing the two results with != is an exclusive or, so both selected fails just as neither
    // does. The test goes on after that, reading English for both and German for neither.
    EXPECT_TRUE((german == BST_CHECKED) != (english == BST_CHECKED))
        << "German shows " << german << ", English shows " << english;
    shown.language = english == BST_CHECKED ? kEnglish : kGerman;
    shown.info = driver.Text(IDC_INFO_TEXT);
    return shown;
}

void ExpectLabelsOf(const DialogDriver &driver, int language)
{
    struct Label {
        int control;
        UINT text;
    };
    std::vector<Label> labels = {
        {IDC_VERSION_TEXT, IDS_VERSION},
        {IDC_DESCRIPTION_TEXT, IDS_DESCRIPTION},
        {IDC_OPTIONS_GROUP, IDS_OPTIONS_CAPTION},
        {IDC_LANGUAGE_GROUP, IDS_LANGUAGE_CAPTION},
        {IDCANCEL, IDS_REMOVE_BUTTON},
    };
    // The option labels come from the shared table, which brings the list to nine controls.
    for (const OptionControls &option : kOptionControls)
        labels.push_back({option.checkBox, option.label});
    for (const Label &label : labels)
        EXPECT_EQ(driver.Text(label.control), ExpectedText(label.text, language))
            << "control " << label.control;
}

INT_PTR RunConfigDialog(DialogDriver &driver, std::vector<DialogDriver::Step> steps, CWinApp *app)
{
    CConfigDlg dialog;
    // Has to come before Run, which returns only when the dialog has ended.
    dialog.SetReportCaption(kReportCaption);
    return driver.Run(dialog, std::move(steps), app);
}

int FailuresSoFar()
{
    // Needs a running test; outside one, current_test_info() is null.
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

HWND ProgramDialog(DWORD id)
{
    // Each search resumes behind the window found last, so a window of another process or an owned
    // message box with the same caption is passed over.
    for (HWND window = FindWindowExW(nullptr, nullptr, L"#32770", kDialogCaption); window;
         window = FindWindowExW(nullptr, window, L"#32770", kDialogCaption)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if ((id == 0 || process == id) && !GetWindow(window, GW_OWNER) && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

HWND WaitForProgramDialog(DWORD id)
{
    // 2000 tries with 5 ms of sleep make the ten seconds; a dialog that is already there is
    // returned without sleeping.
    for (int tries = 0; tries < 2000; ++tries) {
        if (const HWND dialog = ProgramDialog(id))
            return dialog;
        Sleep(5);
    }
    ADD_FAILURE() << "the dialog of process " << id << " did not appear";
    return nullptr;
}

void ClickThenEnd(int control, DWORD delayMs)
{
    // The quotes keep a path with spaces in one piece. If the assertion below returns early, the
    // destructor still ends the process.
    const Process program("\"" + BesideThisProgram("Kastru.exe") + "\"");
    const HWND dialog = WaitForProgramDialog(program.id());
    ASSERT_NE(dialog, nullptr);
    // Posting returns at once, so the delay runs from the click and not from the end of its
    // handler; a short one can end the program in the middle of its work.
    PostMessageA(GetDlgItem(dialog, control), BM_CLICK, 0, 0);
    Sleep(delayMs);
    program.Kill();
}
