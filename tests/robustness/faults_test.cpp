/*
 * Puts two faults at the settings file's path, a directory and a file held open elsewhere, and
 * checks the dialog against them at two moments. The first two tests bring the fault in while the
 * dialog is open and leave the steps to ExpectFaultReportedAndSurvived. The last has the fault in
 * place before the dialog opens, and so drives the dialog with steps of its own.
 */
#include "app/system.h"
#include "resources/resource.h"
#include "settings/settings.h"

#include "dialog_view.h"
#include "faults.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class Faults : public SettingsFileTest {
protected:
    DialogDriver driver;
};

TEST_F(Faults, ADirectoryInTheFilesPlace)
{
    // The path starts empty, so the directory can be made there. Windows refuses both to open a
    // directory as a file and to delete it as one with ERROR_ACCESS_DENIED, hence the same code
    // for writes and the removal.
    ExpectFaultReportedAndSurvived(driver,
                                   {"a directory in the file's place", std::nullopt,
                                    [] { ASSERT_TRUE(CreateDirectoryA(settings_file::kPath, nullptr)); },
                                    [] { ASSERT_TRUE(RemoveDirectoryA(settings_file::kPath)); },
                                    ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, L""});
}

TEST_F(Faults, TheFileHeldOpenByAnotherProcess)
{
    // Both lambdas must reach the same holder, and std::function takes only what can be copied,
    // which a unique_ptr cannot; the shared_ptr around it can.
    auto held = std::make_shared<std::unique_ptr<settings_file::HeldOpen>>();
    // The lines before and after the section show whether a refused action touches bytes that are
    // not the dialog's. With language=0 the reports are expected in German, and the language
    // action goes to 1.
    ExpectFaultReportedAndSurvived(
        driver, {"the file held open by another process",
                 "; the player's own\r\n[DirectX Errors]\r\nlanguage=0\r\npagesync=1\r\n[Other]\r\nx=1\r\n",
                 [held] { *held = std::make_unique<settings_file::HeldOpen>(); }, [held] { held->reset(); },
                 ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, L""});
}

// When the dialog opens on a file it cannot read, it shows the defaults and says so, in English
// (the file could tell no other language), with the system's reason; a file held only for a
// moment is read once it is let go.
TEST_F(Faults, AFileThatCannotBeReadWhenTheDialogOpensIsReported)
{
    // Both values differ from the defaults, so the controls tell whether the file was read.
    const std::string german = "[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n";
    const struct {
        const char *what;
        bool directory;
        bool letGo;
        DWORD error;
    } cases[] = {
        {"held by a game all the while", false, false, ERROR_SHARING_VIOLATION},
        {"held by a game for a moment", false, true, ERROR_SUCCESS},
        {"a directory in its place", true, false, ERROR_ACCESS_DENIED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings_file::Clear();
        std::unique_ptr<settings_file::HeldOpen> held;
        if (c.directory) {
            ASSERT_TRUE(CreateDirectoryA(settings_file::kPath, nullptr));
        } else {
            settings_file::Write(german);
            // A game that lets go of the file while the dialog waits for it, or one that does not.
            held = std::make_unique<settings_file::HeldOpen>(c.letGo ? 300 : INFINITE);
        }
        // ERROR_SUCCESS marks the case in which the file comes free in time: no box, and the
        // file's values shown.
        const bool readable = c.error == ERROR_SUCCESS;
        RunConfigDialog(driver, {[&] {
                                     const auto box = driver.OpenMessageBox();
                                     if (readable) {
                                         EXPECT_FALSE(box) << "told of a file that could be read";
                                     } else {
                                         ASSERT_TRUE(box) << "the player was not told";
                                         EXPECT_EQ(box->caption, kDialogCaption);
                                         EXPECT_EQ(box->text, ExpectedText(IDS_READ_FAILED, kEnglish) +
                                                                  L"\n\n" + sys::ErrorText(c.error));
                                         EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
                                     }
                                     // Also closes a box that should not have come, so that the
                                     // next step meets the dialog itself.
                                     if (box)
                                         driver.Answer(IDOK);
                                 },
                                 [&] {
                                     // The file's values once it could be read, else the defaults.
                                     const Shown shown = ReadShown(driver);
                                     EXPECT_EQ(shown.language, readable ? kGerman : kEnglish);
                                     // The file does not name this option, so its default, on,
                                     // shows in all three cases; options[2] is on only where
                                     // nosound=1 was read.
                                     EXPECT_EQ(shown.options[0], true);
                                     EXPECT_EQ(shown.options[2], readable);
                                     ExpectLabelsOf(driver, shown.language);
                                     driver.Click(IDOK);
                                 }});
        // Let go before the check below, which could not read a file still held without end.
        held.reset();
        if (!c.directory) {
            // OK was pressed while defaults were on show, and those must not have been written
            // over the player's values.
            EXPECT_EQ(settings_file::Read(), german) << "the file changed";
        }
    }
    settings_file::Clear();
}

} // namespace
