/*
 * Lets tests run the settings dialog and compare what its controls show with what they should.
 * Check states and texts are fetched through the DialogDriver, and mismatches are recorded as
 * GoogleTest failures in the running test. One option table ties each key to its controls and
 * texts, and its row order also indexes the states read back.
 */
#include "dialog_view.h"

#include "dialog/config_dlg.h"
#include "resources/resource.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

// Row order matters: ReadShown stores row i in Shown::options[i], so options[2] is nosound.
const OptionControls kOptionControls[4] = {
    {"highspeed", IDC_OPT_HIGHSPEED, IDC_INFO_HIGHSPEED, IDS_HIGHSPEED_LABEL, IDS_HIGHSPEED_INFO, 1},
    {"pagesync", IDC_OPT_PAGESYNC, IDC_INFO_PAGESYNC, IDS_PAGESYNC_LABEL, IDS_PAGESYNC_INFO, 0},
    {"nosound", IDC_OPT_NOSOUND, IDC_INFO_NOSOUND, IDS_NOSOUND_LABEL, IDS_NOSOUND_INFO, 0},
    {"trailbug", IDC_OPT_TRAILBUG, IDC_INFO_TRAILBUG, IDS_TRAILBUG_LABEL, IDS_TRAILBUG_INFO, 0},
};

namespace {

LRESULT CheckState(const DialogDriver &driver, int control)
{
    return ::SendMessageW(driver.Item(control), BM_GETCHECK, 0, 0);
}

} // namespace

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
    // Comparing the two results with != fails both when neither button is checked and when both
    // are.
    EXPECT_TRUE((german == BST_CHECKED) != (english == BST_CHECKED))
        << "German shows " << german << ", English shows " << english;
    // After a failure above a value is still returned: 1 if both are checked, 0 if neither is.
    shown.language = english == BST_CHECKED ? 1 : 0;
    shown.info = driver.Text(IDC_INFO_TEXT);
    return shown;
}

void ExpectLabelsOf(const DialogDriver &driver, int language)
{
    const struct {
        int control;
        UINT text;
    } labels[] = {
        {IDC_VERSION_TEXT, IDS_VERSION},
        {IDC_DESCRIPTION_TEXT, IDS_DESCRIPTION},
        {IDC_OPTIONS_GROUP, IDS_OPTIONS_CAPTION},
        {IDC_LANGUAGE_GROUP, IDS_LANGUAGE_CAPTION},
        {IDC_OPT_HIGHSPEED, IDS_HIGHSPEED_LABEL},
        {IDC_OPT_PAGESYNC, IDS_PAGESYNC_LABEL},
        {IDC_OPT_NOSOUND, IDS_NOSOUND_LABEL},
        {IDC_OPT_TRAILBUG, IDS_TRAILBUG_LABEL},
        {IDCANCEL, IDS_REMOVE_BUTTON},
    };
    for (const auto &label : labels) {
        const std::wstring expected = LoadText(label.text, language);
        // Stops at the first text that does not load, since an empty expectation would match an
        // empty control.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(driver.Text(label.control), expected) << "control " << label.control;
    }
}

INT_PTR RunConfigDialog(DialogDriver &driver, std::vector<DialogDriver::Step> steps)
{
    CConfigDlg dialog;
    return driver.Run(dialog, std::move(steps));
}

int FailuresSoFar()
{
    // current_test_info() is null outside a running test, so call this only from within one.
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}
