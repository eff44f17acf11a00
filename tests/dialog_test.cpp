/*
 * Runs the configuration dialog as a user would, by clicks and keys, and checks its labels, check
 * marks, focus, message boxes and drawing together with the exact contents of the settings file. A
 * test hands the fixture a list of steps; a step that acts is usually followed by one that looks
 * at the outcome, and the last one closes the dialog so that its result comes back. The steps of a
 * test share the fixture's driver and the one settings file, so their order matters: a later step
 * expects what earlier ones wrote. The thread that answers the help viewer and the pixel reader
 * serve one test each.
 */
#include "dialog/config_app.h"
#include "resources/resource.h"

#include "dialog_view.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace {

// What the template's own controls read in both languages.
const struct {
    int control;
    const wchar_t *text;
} kUnchangedLabels[] = {
    {IDOK, L"OK"},
    {IDC_LANG_GERMAN, L"Deutsch"},
    {IDC_LANG_ENGLISH, L"English"},
    {IDC_INFO_HIGHSPEED, L"INFO"},
};

// The driver is a member so that the steps, which capture by reference, and the Expect helpers
// look at the same dialog.
class ConfigDialog : public SettingsFileTest {
protected:
    // `app` stays null except in the help test, the one case that needs an application object
    // behind the dialog.
    INT_PTR Run(std::vector<DialogDriver::Step> steps, CWinApp *app = nullptr)
    {
        return RunConfigDialog(driver, std::move(steps), app);
    }

    // Every label in `language`, the info panel's prompt among them.
    void ExpectLabels(int language) const
    {
        ExpectLabelsOf(driver, language);
        EXPECT_EQ(driver.Text(IDC_INFO_TEXT), ExpectedText(IDS_INFO_PROMPT, language));
        for (const auto &label : kUnchangedLabels)
            EXPECT_EQ(driver.Text(label.control), label.text) << label.control;
    }

    // A language button checked by the dialog, not by a click, is still an auto radio button, and
    // it is the tab stop of its group.
    void ExpectChecks(std::map<int, bool> expected) const
    {
        // Controls that are left out of `expected` are not looked at, so a test lists those it
        // cares about.
        for (const auto &[control, checked] : expected) {
            EXPECT_EQ(driver.Checked(control), checked) << control;
            if (control != IDC_LANG_GERMAN && control != IDC_LANG_ENGLISH)
                continue;
            // The button type is a number in the low bits of the style, not a flag of its own, so
            // it has to be masked out before the comparison.
            const LONG style = ::GetWindowLongA(driver.Item(control), GWL_STYLE);
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTORADIOBUTTON) << control;
            // Tab must reach the checked language and skip the other one; a tab stop left on the
            // unchecked button fails here as well as one missing from the checked button.
            EXPECT_EQ((style & WS_TABSTOP) != 0, checked) << control;
        }
    }

    DialogDriver driver;
};

TEST_F(ConfigDialog, FirstRunShowsEnglishAndTheDefaultsAndCreatesNoFile)
{
    const INT_PTR result = Run({
        [&] {
            ExpectLabels(kEnglish);
            ExpectChecks({{IDC_LANG_ENGLISH, true},
                          {IDC_LANG_GERMAN, false},
                          {IDC_OPT_HIGHSPEED, true},
                          {IDC_OPT_PAGESYNC, false},
                          {IDC_OPT_NOSOUND, false},
                          {IDC_OPT_TRAILBUG, false}});
            EXPECT_EQ(driver.FocusedId(), IDOK);
            EXPECT_EQ(WindowText(driver.dialog()), kDialogCaption);
            // The same handle has to come back from all three queries: the drag icon and both the
            // big and the small window icon.
            const HICON icon =
                reinterpret_cast<HICON>(::SendMessageW(driver.dialog(), WM_QUERYDRAGICON, 0, 0));
            EXPECT_NE(icon, nullptr);
            EXPECT_EQ(::SendMessageW(driver.dialog(), WM_GETICON, ICON_BIG, 0),
                      reinterpret_cast<LRESULT>(icon));
            EXPECT_EQ(::SendMessageW(driver.dialog(), WM_GETICON, ICON_SMALL, 0),
                      reinterpret_cast<LRESULT>(icon));
            // Looked at while the dialog is open and again after OK, so that a file made by
            // opening and one made by closing are told apart.
            EXPECT_FALSE(settings_file::Exists());
            driver.Click(IDOK);
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(settings_file::Exists());
}

TEST_F(ConfigDialog, AGermanFileOpensInGermanAndOkLeavesItByteForByte)
{
    // The comment line and the foreign section are there to show any rewriting of the file. There
    // is no highspeed key, so that box must show its default, which is checked.
    const std::string before =
        "; hand-made\r\n[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n[Other]\r\nx=1\r\n";
    settings_file::Write(before);
    const INT_PTR result = Run({
        [&] {
            ExpectLabels(kGerman);
            ExpectChecks({{IDC_LANG_GERMAN, true},
                          {IDC_LANG_ENGLISH, false},
                          {IDC_OPT_HIGHSPEED, true},
                          {IDC_OPT_NOSOUND, true},
                          {IDC_OPT_PAGESYNC, false}});
            driver.Key(VK_RETURN);
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(settings_file::Read(), before);
}

TEST_F(ConfigDialog, ChoosingALanguageStoresItAndRelabelsAndKeepsTheChecks)
{
    Run({
        [&] { driver.Click(IDC_OPT_NOSOUND); },
        [&] { driver.Click(IDC_LANG_GERMAN); },
        [&] {
            ExpectLabels(kGerman);
            ExpectChecks({{IDC_LANG_GERMAN, true},
                          {IDC_LANG_ENGLISH, false},
                          {IDC_OPT_NOSOUND, true},
                          {IDC_OPT_HIGHSPEED, true}});
            // The keys stand in the order of the clicks, since a new key goes to the end of the
            // section. The switch back to English below changes the language line where it stands
            // and adds no second one.
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\nlanguage=0\r\n");
            driver.Click(IDC_LANG_ENGLISH);
        },
        [&] {
            ExpectLabels(kEnglish);
            ExpectChecks({{IDC_LANG_GERMAN, false}, {IDC_LANG_ENGLISH, true}, {IDC_OPT_NOSOUND, true}});
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\nlanguage=1\r\n");
            driver.Click(IDOK);
        },
    });
}

TEST_F(ConfigDialog, ClickingTheSelectedLanguageWritesItAnyway)
{
    Run({
        [&] { driver.Click(IDC_LANG_ENGLISH); },
        [&] {
            // English is already selected here and there is no file yet, so the line can come only
            // from the click on the checked button.
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nlanguage=1\r\n");
            EXPECT_TRUE(driver.Checked(IDC_LANG_ENGLISH));
            driver.Click(IDOK);
        },
    });
}

// Another program may delete or change the file while the dialog is open; after a write the
// dialog shows what the file holds, which is what the games read.
TEST_F(ConfigDialog, AfterAWriteTheDialogShowsWhatTheFileHolds)
{
    // Both cases start from a German file with nosound=1 and end with a click on trailbug. With
    // the file deleted, only trailbug=1 is left in it, so language, highspeed and nosound fall
    // back to English, on and off. With the file rewritten, language=0 and highspeed=0 are picked
    // up and nosound, now absent, is off again.
    const struct {
        const char *what;
        // Empty means that the file is deleted, not that an empty one is written.
        std::string meanwhile;
        int language;
        bool highspeed;
        bool nosound;
    } cases[] = {
        {"the file deleted", "", kEnglish, true, false},
        {"the file rewritten", "[DirectX Errors]\r\nlanguage=0\r\nhighspeed=0\r\n", kGerman, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n");
        Run({
            [&] {
                if (c.meanwhile.empty())
                    settings_file::Clear();
                else
                    settings_file::Write(c.meanwhile);
                driver.Click(IDC_OPT_TRAILBUG);
            },
            [&] {
                ExpectLabels(c.language);
                ExpectChecks({{IDC_LANG_GERMAN, c.language == kGerman},
                              {IDC_LANG_ENGLISH, c.language == kEnglish},
                              {IDC_OPT_HIGHSPEED, c.highspeed},
                              {IDC_OPT_NOSOUND, c.nosound},
                              {IDC_OPT_TRAILBUG, true}});
                // The fallback passed is 0, so a 1 can come only from the file.
                EXPECT_EQ(GetPrivateProfileIntA("DirectX Errors", "trailbug", 0, settings_file::kPath), 1u);
                driver.Click(IDOK);
            },
        });
    }
}

TEST_F(ConfigDialog, EachOptionTogglesAndIsWrittenAtOnce)
{
    for (const OptionControls &option : kOptionControls) {
        SCOPED_TRACE(option.key);
        const bool onByDefault = option.fallback != 0;
        // The previous option left its key in the file, which would upset both the default
        // expected first and the comparison of the whole file.
        settings_file::Clear();
        const std::string line = std::string("[DirectX Errors]\r\n") + option.key + "=";
        Run({
            [&] {
                EXPECT_EQ(driver.Checked(option.checkBox), onByDefault);
                driver.Click(option.checkBox);
            },
            [&] {
                EXPECT_EQ(driver.Checked(option.checkBox), !onByDefault);
                // For an option that is on by default, such as highspeed, the first click writes
                // highspeed=0 and the second highspeed=1: going back to the default stores the
                // value and does not drop the key.
                EXPECT_EQ(settings_file::Read(), line + (onByDefault ? "0" : "1") + "\r\n");
                driver.Click(option.checkBox);
            },
            [&] {
                EXPECT_EQ(driver.Checked(option.checkBox), onByDefault);
                EXPECT_EQ(settings_file::Read(), line + (onByDefault ? "1" : "0") + "\r\n");
                driver.Click(IDOK);
            },
        });
    }
}

TEST_F(ConfigDialog, InfoButtonsExplainTheirOptionUntilTheLanguageChanges)
{
    std::vector<DialogDriver::Step> steps;
    for (const OptionControls &option : kOptionControls) {
        // `option` is a reference to an element of kOptionControls, so the step may still use it
        // after the loop has moved on. A loop variable held by value would have to be copied into
        // the capture.
        steps.push_back([&] { driver.Click(option.infoButton); });
        steps.push_back([&] {
            EXPECT_EQ(driver.Text(IDC_INFO_TEXT), ExpectedText(option.info, kEnglish)) << option.key;
        });
    }
    steps.push_back([&] { driver.Click(IDC_LANG_GERMAN); });
    // A language switch puts the prompt back instead of translating the explanation shown last.
    // That is why the German explanations need new clicks.
    steps.push_back([&] { EXPECT_EQ(driver.Text(IDC_INFO_TEXT), ExpectedText(IDS_INFO_PROMPT, kGerman)); });
    for (const OptionControls &option : kOptionControls) {
        steps.push_back([&] { driver.Click(option.infoButton); });
        steps.push_back(
            [&] { EXPECT_EQ(driver.Text(IDC_INFO_TEXT), ExpectedText(option.info, kGerman)) << option.key; });
    }
    steps.push_back([&] { driver.Click(IDC_LANG_ENGLISH); });
    steps.push_back([&] {
        EXPECT_EQ(driver.Text(IDC_INFO_TEXT), ExpectedText(IDS_INFO_PROMPT, kEnglish));
        driver.Click(IDOK);
    });
    Run(steps);
}

TEST_F(ConfigDialog, TabFollowsTheLayoutAndSpaceAndEnterAct)
{
    // From OK, where the dialog opens: the remove button beside it, the selected language, each
    // option's INFO button and then its check box, and OK again.
    const int order[] = {IDCANCEL,
                         IDC_LANG_ENGLISH,
                         IDC_INFO_HIGHSPEED,
                         IDC_OPT_HIGHSPEED,
                         IDC_INFO_PAGESYNC,
                         IDC_OPT_PAGESYNC,
                         IDC_INFO_NOSOUND,
                         IDC_OPT_NOSOUND,
                         IDC_INFO_TRAILBUG,
                         IDC_OPT_TRAILBUG,
                         IDOK};
    const auto tabs = [&](int count) {
        for (int i = 0; i < count; ++i)
            driver.Key(VK_TAB);
    };
    std::vector<DialogDriver::Step> steps;
    steps.push_back([&] { EXPECT_EQ(driver.FocusedId(), IDOK); });
    for (const int expected : order) {
        steps.push_back([&] { tabs(1); });
        // `expected` is a copy that ends with each turn of the loop, long before the steps run, so
        // the step takes it by value.
        steps.push_back([&, expected] { EXPECT_EQ(driver.FocusedId(), expected); });
    }
    // Space on a check box toggles it and writes it.
    steps.push_back([&] { tabs(8); });
    steps.push_back([&] {
        // Eight tabs from OK: remove button, English, then INFO and check box of highspeed,
        // pagesync and nosound.
        EXPECT_EQ(driver.FocusedId(), IDC_OPT_NOSOUND);
        driver.Key(VK_SPACE);
    });
    // Enter on an INFO button presses that button, not OK.
    steps.push_back([&] {
        EXPECT_TRUE(driver.Checked(IDC_OPT_NOSOUND));
        EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\n");
        // The next stop after the nosound box is the INFO button of trailbug.
        tabs(1);
        driver.Key(VK_RETURN);
    });
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDC_INFO_TRAILBUG);
        EXPECT_EQ(driver.Text(IDC_INFO_TEXT), ExpectedText(IDS_TRAILBUG_INFO, kEnglish));
        // Had Enter been taken as OK, the dialog would be closing by now.
        EXPECT_TRUE(::IsWindowVisible(driver.dialog()));
        // Four tabs on: the trailbug box, OK, the remove button, and the selected language.
        tabs(4);
    });
    // Enter anywhere else is OK.
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDC_LANG_ENGLISH);
        driver.Key(VK_RETURN);
    });
    EXPECT_EQ(Run(steps), IDOK);
}

TEST_F(ConfigDialog, ArrowsStayInTheirGroupAndOnlyALanguageButtonSwitchesTheLanguage)
{
    // Up and Left go back, Down and Right on, round the group: the two languages, the four check
    // boxes, the four INFO buttons, OK and the remove button.
    const struct {
        int from;
        UINT key;
        int to;
    } moves[] = {
        {IDC_OPT_HIGHSPEED, VK_UP, IDC_OPT_TRAILBUG},
        {IDC_OPT_HIGHSPEED, VK_DOWN, IDC_OPT_PAGESYNC},
        {IDC_OPT_PAGESYNC, VK_LEFT, IDC_OPT_HIGHSPEED},
        {IDC_OPT_NOSOUND, VK_RIGHT, IDC_OPT_TRAILBUG},
        {IDC_OPT_TRAILBUG, VK_DOWN, IDC_OPT_HIGHSPEED},
        {IDC_INFO_HIGHSPEED, VK_UP, IDC_INFO_TRAILBUG},
        {IDC_INFO_PAGESYNC, VK_RIGHT, IDC_INFO_NOSOUND},
        {IDC_INFO_TRAILBUG, VK_DOWN, IDC_INFO_HIGHSPEED},
        {IDOK, VK_LEFT, IDCANCEL},
        {IDCANCEL, VK_RIGHT, IDOK},
        {IDOK, VK_DOWN, IDCANCEL},
    };
    std::vector<DialogDriver::Step> steps;
    for (const auto &move : moves) {
        // `move` refers into the local array `moves`, which lives until Run has returned, so
        // capturing it by reference holds.
        steps.push_back([&] {
            ::SetFocus(driver.Item(move.from));
            driver.Key(move.key);
        });
        steps.push_back([&] {
            EXPECT_EQ(driver.FocusedId(), move.to) << "from " << move.from << " by key " << move.key;
            // An arrow moves the focus without pressing the button it lands on. The check marks
            // and the absent file show this for each move, and for that reason these moves must
            // come before the language steps, which create the file.
            ExpectChecks({{IDC_OPT_HIGHSPEED, true},
                          {IDC_OPT_PAGESYNC, false},
                          {IDC_OPT_NOSOUND, false},
                          {IDC_OPT_TRAILBUG, false},
                          {IDC_LANG_ENGLISH, true}});
            EXPECT_FALSE(settings_file::Exists()) << "from " << move.from << " by key " << move.key;
        });
    }
    // On a language, an arrow selects the other one, as a click would.
    steps.push_back([&] {
        ::SetFocus(driver.Item(IDC_LANG_ENGLISH));
        // With two buttons in the group, either direction leads to the other one: Up goes from
        // English to German here, and Down goes back below.
        driver.Key(VK_UP);
    });
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDC_LANG_GERMAN);
        EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nlanguage=0\r\n");
        ExpectLabels(kGerman);
        driver.Key(VK_DOWN);
    });
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDC_LANG_ENGLISH);
        EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nlanguage=1\r\n");
        ExpectChecks({{IDC_LANG_GERMAN, false}, {IDC_LANG_ENGLISH, true}});
        driver.Click(IDOK);
    });
    Run(steps);
}

TEST_F(ConfigDialog, EscAsksBeforeRemovingAndNoKeepsTheFile)
{
    const std::string before = "[DirectX Errors]\r\nlanguage=1\r\n";
    settings_file::Write(before);
    const INT_PTR result = Run({
        [&] { driver.Key(VK_ESCAPE); },
        [&] {
            const auto box = driver.Answer(IDNO);
            // A failed ASSERT returns from this step's lambda, not from the test. It keeps the
            // lines below from looking into an empty optional.
            ASSERT_TRUE(box);
            EXPECT_EQ(box->owner, driver.dialog());
            EXPECT_EQ(box->caption, kDialogCaption);
            EXPECT_EQ(box->text, ExpectedText(IDS_REMOVE_CONFIRM, kEnglish));
            // System icons are shared, so loading the same one again gives the same handle and the
            // handles can be compared.
            EXPECT_EQ(box->icon, ::LoadIconA(nullptr, IDI_QUESTION));
            EXPECT_EQ(box->buttons, (std::vector<int>{IDYES, IDNO}));
            EXPECT_EQ(box->defaultButton, IDNO) << "Enter would delete the file";
        },
    });
    // No closes the dialog too, with the same result as Yes. The result does not tell whether the
    // file was removed, so the file itself is checked.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(settings_file::Read(), before);
}

TEST_F(ConfigDialog, YesRemovesTheFileAndCloses)
{
    settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n");
    const INT_PTR result = Run({
        [&] { driver.Click(IDCANCEL); },
        [&] {
            const auto box = driver.Answer(IDYES);
            ASSERT_TRUE(box);
            // The question follows the language of the file, German here, while the caption is the
            // same in both languages.
            EXPECT_EQ(box->text, ExpectedText(IDS_REMOVE_CONFIRM, kGerman));
            EXPECT_EQ(box->caption, kDialogCaption);
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(settings_file::Exists());
}

TEST_F(ConfigDialog, YesWithoutAFileReportsItAndTheDialogStaysOpen)
{
    const INT_PTR result = Run({
        [&] { driver.Click(IDC_INFO_NOSOUND); },
        [&] { driver.Click(IDCANCEL); },
        [&] { driver.Answer(IDYES); },
        [&] {
            const auto report = driver.Answer(IDOK);
            ASSERT_TRUE(report);
            // No file was ever written in this test, so the removal that Yes asks for fails with
            // this error.
            EXPECT_EQ(report->text, RemovalReport(ERROR_FILE_NOT_FOUND));
            EXPECT_EQ(report->caption, kReportCaption);
            EXPECT_EQ(report->icon, ::LoadIconA(nullptr, IDI_HAND));
            EXPECT_EQ(report->buttons, std::vector<int>{IDOK});
        },
        [&] {
            EXPECT_TRUE(::IsWindowVisible(driver.dialog()));
            EXPECT_EQ(driver.Text(IDCANCEL), ExpectedText(IDS_REMOVE_BUTTON, kEnglish));
            // The explanation opened in the first step is still there: a failed removal resets
            // neither the panel nor the controls.
            EXPECT_EQ(driver.Text(IDC_INFO_TEXT), ExpectedText(IDS_NOSOUND_INFO, kEnglish));
            ExpectChecks({{IDC_LANG_ENGLISH, true}, {IDC_OPT_HIGHSPEED, true}, {IDC_OPT_NOSOUND, false}});
            // The dialog is still open, so it takes a second round, answered with No this time, to
            // close it.
            driver.Click(IDCANCEL);
        },
        [&] {
            const auto again = driver.Answer(IDNO);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->text, ExpectedText(IDS_REMOVE_CONFIRM, kEnglish));
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(settings_file::Exists());
}

// The report: the sentence of the dialog's language, then the system's reason.
void ExpectWriteFailure(const std::optional<SeenMessageBox> &box, int language)
{
    const std::wstring sentence = ExpectedText(IDS_WRITE_FAILED, language);
    // With an empty sentence the prefix test below would accept any text that starts with two line
    // breaks.
    ASSERT_FALSE(sentence.empty());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, kDialogCaption);
    // substr cuts the count to what is there, so a text shorter than the sentence gives a failed
    // comparison and no exception. The 2 stands for the two line breaks.
    EXPECT_EQ(box->text.substr(0, sentence.size() + 2), sentence + L"\n\n")
        << ::testing::PrintToString(box->text);
    EXPECT_GT(box->text.size(), sentence.size() + 2) << "no reason given";
    EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
}

TEST_F(ConfigDialog, AFailedWriteIsReportedAndTheControlsShowWhatTheFileHolds)
{
    Run({
        [&] {
            // After the dialog opened: a directory there when it opens is a file it cannot read.
            ASSERT_TRUE(::CreateDirectoryA(settings_file::kPath, nullptr));
            driver.Click(IDC_OPT_NOSOUND);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kEnglish); },
        [&] {
            // The click had checked the box; after the failed write it is unchecked again, as
            // nothing was stored.
            EXPECT_FALSE(driver.Checked(IDC_OPT_NOSOUND));
            // The switch to German fails as well, and its report is expected in English: the
            // language in force counts, not the one just clicked.
            driver.Click(IDC_LANG_GERMAN);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kEnglish); },
        [&] {
            ExpectLabels(kEnglish);
            ExpectChecks({{IDC_LANG_ENGLISH, true}, {IDC_LANG_GERMAN, false}});
            // The obstacle has to go before the click, because the next step expects this write to
            // succeed.
            settings_file::Clear();
            driver.Click(IDC_OPT_NOSOUND);
        },
        [&] {
            // The field was put back too: once the fault is gone the next click sets the option.
            EXPECT_TRUE(driver.Checked(IDC_OPT_NOSOUND));
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\n");
            driver.Click(IDOK);
        },
    });
}

TEST_F(ConfigDialog, AFailedWriteInGermanIsReportedInGerman)
{
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\n";
    settings_file::Write(before);
    // Declared outside the steps because one step takes hold of the file and a later one lets it
    // go.
    std::unique_ptr<settings_file::HeldOpen> held;
    Run({
        [&] {
            // Taken only once the dialog is open, so that the dialog has already read its German
            // settings.
            held = std::make_unique<settings_file::HeldOpen>();
            driver.Click(IDC_OPT_HIGHSPEED);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kGerman); },
        [&] {
            // highspeed has no key in the file and is on by default; the click would have cleared
            // it, but the write failed.
            EXPECT_TRUE(driver.Checked(IDC_OPT_HIGHSPEED));
            driver.Click(IDC_LANG_ENGLISH);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kGerman); },
        [&] {
            ExpectLabels(kGerman);
            ExpectChecks({{IDC_LANG_GERMAN, true}, {IDC_LANG_ENGLISH, false}});
            // Let go before the file is read back, so that the comparison does not depend on what
            // the holder allows others to do.
            held.reset();
            EXPECT_EQ(settings_file::Read(), before);
            driver.Click(IDOK);
        },
    });
}

TEST_F(ConfigDialog, HandEditedValuesShowAsEnglishAndCheckedAndClicksWriteZeroOrOne)
{
    // Only 0 counts as German or as off here, so language=2 is English and the odd values are all
    // on. 0x10 is the telling one: a reading that stopped at the x would give 0 and an unchecked
    // box.
    const std::string before =
        "[DirectX Errors]\r\nlanguage=2\r\nhighspeed=-1\r\npagesync=0x10\r\nnosound=5\r\ntrailbug=12abc\r\n";
    settings_file::Write(before);
    Run({
        [&] {
            ExpectLabels(kEnglish);
            ExpectChecks({{IDC_LANG_ENGLISH, true},
                          {IDC_LANG_GERMAN, false},
                          {IDC_OPT_HIGHSPEED, true},
                          {IDC_OPT_PAGESYNC, true},
                          {IDC_OPT_NOSOUND, true},
                          {IDC_OPT_TRAILBUG, true}});
            // Showing the values must not tidy them up in the file.
            EXPECT_EQ(settings_file::Read(), before);
            driver.Click(IDC_OPT_NOSOUND);
        },
        [&] {
            EXPECT_FALSE(driver.Checked(IDC_OPT_NOSOUND));
            // nosound goes from 5 to 0, since the click clears a checked box. The other lines keep
            // their odd spelling, as only the clicked option is written.
            EXPECT_EQ(settings_file::Read(),
                      "[DirectX Errors]\r\nlanguage=2\r\nhighspeed=-1\r\npagesync=0x10\r\n"
                      "nosound=0\r\ntrailbug=12abc\r\n");
            driver.Click(IDOK);
        },
    });
}

// Answers, from its own thread, any box of another process that names the help file (`path`, of
// which the name counts): the help viewer's complaint that the file is missing. The help call waits
// for that answer.
class HelpViewerWatch {
public:
    // Keeps what follows the last backslash, so a path ending in \dialog_test.HLP gives
    // dialog_test.HLP. Without any backslash rfind gives npos, npos + 1 wraps to 0 and the whole
    // path is kept. The characters are widened one by one, which fits a plain ASCII name.
    explicit HelpViewerWatch(const std::string &path)
        : name_(path.begin() + static_cast<long>(path.rfind('\\') + 1), path.end()),
          thread_(::CreateThread(nullptr, 0, &HelpViewerWatch::Watch, this, 0, nullptr))
    {
    }
    // The thread works on the fields of this object, so it must have ended before they are
    // destroyed. It notices `stop_` between two rounds, so the wait lasts until the current round
    // is over.
    ~HelpViewerWatch()
    {
        stop_ = true;
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
    }
    // The thread holds a pointer to this very object, and a copy would close the thread handle a
    // second time.
    HelpViewerWatch(const HelpViewerWatch &) = delete;
    HelpViewerWatch &operator=(const HelpViewerWatch &) = delete;

    int answered() const { return answered_; }
    std::wstring text() const { return text_; }

private:
    // CreateThread takes a plain function, so the object travels as the parameter. The thread
    // looks through the top-level windows about every 20 ms until the destructor stops it.
    static DWORD WINAPI Watch(void *parameter)
    {
        auto *self = static_cast<HelpViewerWatch *>(parameter);
        while (!self->stop_) {
            ::EnumWindows(&HelpViewerWatch::Check, reinterpret_cast<LPARAM>(self));
            ::Sleep(20);
        }
        return 0;
    }

    // Called for each top-level window; TRUE goes on to the next one and FALSE ends this round.
    static BOOL CALLBACK Check(HWND window, LPARAM parameter)
    {
        auto *self = reinterpret_cast<HelpViewerWatch *>(parameter);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        // The dialog and its message boxes belong to this process and are left to the driver.
        if (process == ::GetCurrentProcessId() || !::IsWindowVisible(window))
            return TRUE;
        for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            const std::wstring text = WindowText(child);
            if (text.find(self->name_) != std::wstring::npos) {
                // Written before the count goes up, so that whoever has seen the new count finds
                // the text in place.
                self->text_ = text;
                // The pause after the posted click gives the box time to close. If it were still
                // open in the next round it would be counted again, and the test expects exactly
                // one.
                ++self->answered_;
                ::PostMessageW(::GetDlgItem(window, IDNO), BM_CLICK, 0, 0);
                ::Sleep(200);
                return FALSE;
            }
        }
        return TRUE;
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    // Not atomic, unlike the count: read it only after `answered()` has shown that a box was seen.
    std::wstring text_;
    const std::wstring name_;
    // Must stay the last field. Fields are initialised in the order of their declaration, and the
    // thread starts running in this initialiser, so everything it reads, `name_` above all, has to
    // be ready before.
    HANDLE thread_;
};

// Sets the key only in the key state of the calling thread, so it has to be called on the thread
// that handles the dialog's keys, as the steps do.
void Hold(BYTE key, bool down)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The high bit of an entry means that the key is down. Releasing writes 0.
    keys[key] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

// The help command reaches the application, so this test has one.
TEST_F(ConfigDialog, F1AloneAsksTheHelpViewerForTheHelpFileBesideTheProgram)
{
    CConfigApp app;
    const std::string helpFile = app.GetHelpFilePath();
    // The watch recognises the viewer's box by this name. With another name it would see nothing,
    // and the checks for 0 answers would prove nothing.
    ASSERT_EQ(helpFile.substr(helpFile.rfind('\\')), "\\dialog_test.HLP");
    HelpViewerWatch watch(helpFile);
    std::vector<DialogDriver::Step> steps;
    for (const BYTE modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
        steps.push_back([&, modifier] {
            Hold(modifier, true);
            driver.Key(VK_F1);
        });
        steps.push_back([&, modifier] {
            // Released before anything else, so that the next modifier is tried alone and the last
            // F1 comes without any.
            Hold(modifier, false);
            // The help call returns only once the viewer's box is answered, so by now any request
            // would have been seen.
            EXPECT_EQ(watch.answered(), 0) << "F1 with modifier " << int(modifier) << " asked for help";
        });
    }
    steps.push_back([&] { driver.Key(VK_F1); });
    steps.push_back([&] {
        // This one answer also shows that the watch works, and thereby gives the zeros counted
        // before their meaning.
        EXPECT_EQ(watch.answered(), 1);
        EXPECT_NE(watch.text().find(L"dialog_test.HLP"), std::wstring::npos);
        EXPECT_FALSE(driver.OpenMessageBox()) << "the help viewer started, so no failure is reported";
        driver.Click(IDOK);
    });
    Run(steps, &app);
}

// What the dialog shows in a rectangle of its client area, row by row: read through its own
// device context, so that no other window and no delay of the display comes in between.
std::vector<COLORREF> DialogPixels(HWND dialog, RECT rect)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const HDC window = ::GetDC(dialog);
    const HDC memory = ::CreateCompatibleDC(window);
    // Made to match the window, not the new memory context: that one starts with a monochrome
    // bitmap, and a bitmap made to match it would lose the colours.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(window, width, height);
    // The old bitmap is kept to be put back before the clean-up, as a bitmap cannot be deleted
    // while it is selected.
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, window, rect.left, rect.top, SRCCOPY);
    // Holds width * height colours; the one at (x, y) is at y * width + x, which the focus test
    // relies on.
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(::GetPixel(memory, x, y));
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(dialog, window);
    return pixels;
}

// GetWindowRect gives screen coordinates. The null window stands for the screen, and the 2 has the
// rectangle converted as its two corner points.
RECT ClientRectOf(HWND dialog, HWND control)
{
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

TEST_F(ConfigDialog, TheFocusOfAnInfoButtonIsDrawnAroundItAndNotThroughItsLetters)
{
    // The focused INFO button beside one without the focus, which is drawn alike but for the focus:
    // inside the button's frame the two are the same, and in the gap of three pixels around them
    // only the focused one has a rectangle.
    constexpr int gap = 3;
    // The outer two pixels of the button itself are compared in neither count, so a frame drawn
    // differently for the focus does no harm.
    constexpr int frame = 2;
    // Counts the pixels that differ between the two buttons, separately for the gap around them
    // and for their inside. Both rectangles are walked with the size of the first, so the buttons
    // must be equally large.
    const auto compare = [&](int focused, int other, bool framed) {
        RECT a = ClientRectOf(driver.dialog(), driver.Item(focused));
        RECT b = ClientRectOf(driver.dialog(), driver.Item(other));
        ::InflateRect(&a, gap, gap);
        ::InflateRect(&b, gap, gap);
        const std::vector<COLORREF> pixelsA = DialogPixels(driver.dialog(), a);
        const std::vector<COLORREF> pixelsB = DialogPixels(driver.dialog(), b);
        const int width = a.right - a.left;
        const int height = a.bottom - a.top;
        int inside = 0;
        int around = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y * width + x);
                // Distance to the nearest side of the widened rectangle, 0 on its outermost row or
                // column. So 0 to 2 is the gap, 3 and 4 the button's frame, and 5 and more the
                // inside with the letters.
                const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
                if (edge < gap)
                    around += pixelsA[i] != pixelsB[i];
                else if (edge >= gap + frame)
                    inside += pixelsA[i] != pixelsB[i];
            }
        }
        EXPECT_EQ(inside, 0) << "INFO " << focused << " beside " << other;
        // More differing pixels than one row is wide are asked for, so that a few stray ones do
        // not pass as a rectangle. Without the focus not a single one may differ.
        if (framed)
            EXPECT_GT(around, width) << "no focus rectangle around INFO " << focused;
        else
            EXPECT_EQ(around, 0) << "a focus rectangle is left around INFO " << focused;
    };
    std::vector<DialogDriver::Step> steps;
    // Five tabs from OK: remove button, English, highspeed's INFO and check box, and pagesync's
    // INFO.
    for (int i = 0; i < 5; ++i)
        steps.push_back([&] { driver.Key(VK_TAB); });
    steps.push_back([&] {
        ASSERT_EQ(driver.FocusedId(), IDC_INFO_PAGESYNC);
        compare(IDC_INFO_PAGESYNC, IDC_INFO_NOSOUND, true);
        driver.Key(VK_DOWN);
    });
    steps.push_back([&] {
        ASSERT_EQ(driver.FocusedId(), IDC_INFO_NOSOUND);
        // The roles are swapped, which also tests that the first button has lost its rectangle: if
        // it were still there, both gaps would look alike and too few pixels would differ.
        compare(IDC_INFO_NOSOUND, IDC_INFO_PAGESYNC, true);
        driver.Key(VK_TAB);
    });
    // Gone with the focus.
    steps.push_back([&] {
        // The focus is now on the nosound check box, so neither INFO button has it and the two
        // must match in the gap as well.
        compare(IDC_INFO_NOSOUND, IDC_INFO_PAGESYNC, false);
        driver.Click(IDOK);
    });
    Run(steps);
}

} // namespace
