// Run where the test cannot override file permissions (wine-session start --without-dac-override),
// so that a read-only file and a directory that allows no changes stop the program as they stop a
// player who is not root.

#include "resources/resource.h"

#include "dialog_view.h"
#include "faults.h"
#include "file_text.h"
#include "load_rounds.h"
#include "process.h"
#include "random_settings_file.h"
#include "seed.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kGermanFile[] = "; the player's own\r\n[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n";

class Permissions : public SettingsFileTest {
protected:
    void TearDown() override
    {
        if (!DriveWritable())
            SetDriveWritable(true);
        RemoveProbesLeftBehind();
        SettingsFileTest::TearDown();
    }

    DialogDriver driver;
};

// Else the faults below would not happen and the tests would prove nothing.
TEST_F(Permissions, TheSessionCannotOverrideThem)
{
    settings_file::Write(kGermanFile);
    ASSERT_TRUE(SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_READONLY));
    const HANDLE file = CreateFileA(settings_file::kPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE)
        << "a read-only file opened for writing: permissions are overridden";
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    SetDriveWritable(false);
    EXPECT_FALSE(DriveWritable());
}

TEST_F(Permissions, AReadOnlyFile)
{
    ExpectFaultReportedAndSurvived(
        driver, {"a read-only file", kGermanFile,
                 [] { ASSERT_TRUE(SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_READONLY)); },
                 [] { ASSERT_TRUE(SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_NORMAL)); },
                 ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, L""});
}

// c:\ that takes no new files, as c:\ of Windows Vista and later for a program without an
// administrator's rights, keeps the first write from making the file, a change of length in the
// middle of the file from its copy, and the removal from taking the file away.
TEST_F(Permissions, ADriveThatTakesNoNewFiles)
{
    const auto arrange = [] { SetDriveWritable(false); };
    const auto clear = [] { SetDriveWritable(true); };
    // The report names c:\, the folder that took no copy.
    ExpectFaultReportedAndSurvived(driver, {"c:\\ taking no new file", std::nullopt, arrange, clear,
                                            ERROR_ACCESS_DENIED, ERROR_SUCCESS, L"c:\\"});
    ExpectFaultReportedAndSurvived(driver,
                                   {"c:\\ taking no new file, the keys missing in the middle",
                                    "[DirectX Errors]\r\n; none set yet\r\n[Sound]\r\nvolume=8\r\n", arrange,
                                    clear, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, L"c:\\"});
}

// Runs a Linux command and waits until it has ended.
void RunOnLinux(const std::string &command)
{
    ASSERT_TRUE(LinuxCommand(command).Output()) << command << " did not end";
}

// Where c:\dxerror.ini is a link, a change of length goes to a copy beside the file it leads to:
// a folder there that takes no new files is named in the report, in the dialog's language, and
// the file it leads to stays as it was.
TEST_F(Permissions, AReportNamesTheFolderOfALinksTargetThatTookNoCopy)
{
    const std::string drive = UnixPath(L"c:\\");
    ASSERT_FALSE(drive.empty()) << "not under Wine";
    const std::string folder = drive + "/kastru-linked";
    for (const int language : {kGerman, kEnglish}) {
        SCOPED_TRACE(language == kGerman ? "German" : "English");
        // The key goes in the middle, before the other section: no line at the end to add in place.
        const std::string file =
            "[DirectX Errors]\r\nlanguage=" + std::to_string(language) + "\r\n[Sound]\r\nvolume=8\r\n";
        settings_file::Clear();
        ASSERT_TRUE(CreateDirectoryA("c:\\kastru-linked", nullptr));
        settings_file::Write(file);
        ASSERT_TRUE(MoveFileA(settings_file::kPath, "c:\\kastru-linked\\dxerror.ini"));
        RunOnLinux("ln -s '" + folder + "/dxerror.ini' '" + drive + "/dxerror.ini' && chmod a-w '" + folder +
                   "'");
        ASSERT_EQ(settings_file::Read(), file) << "no link to the file";
        RunConfigDialog(driver, {
                                    [&] { driver.Click(IDC_OPT_NOSOUND); },
                                    [&] {
                                        const auto box = driver.Answer(IDOK);
                                        ASSERT_TRUE(box) << "the player was not told";
                                        EXPECT_EQ(box->text,
                                                  ExpectedWriteFailure(language, ERROR_ACCESS_DENIED,
                                                                       L"c:\\kastru-linked\\"));
                                    },
                                    [&] {
                                        EXPECT_FALSE(driver.Checked(IDC_OPT_NOSOUND));
                                        driver.Click(IDOK);
                                    },
                                });
        EXPECT_EQ(settings_file::Read(), file);
        const std::optional<std::string> kept = FileText("c:\\kastru-linked\\dxerror.ini");
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, file) << "the file the link leads to";
        RunOnLinux("chmod u+w '" + folder + "' && rm -rf '" + folder + "' '" + drive + "/dxerror.ini'");
    }
}

// There the file itself may still be changed: every click on a value that the file holds lands in
// that value's byte, a key that goes at the file's end is added there, and the games read what the
// dialog shows.
TEST_F(Permissions, OnADriveThatTakesNoNewFilesEveryChangeInPlaceLands)
{
    const std::string file = "; the player's own\n[Video]\nmode = 640x480\n\n[DirectX Errors]\nlanguage = 0\n"
                             "highspeed=1\npagesync=0\nnosound=1\n";
    // Where each key's value stands, once the key is there.
    const struct {
        int control;
        const char *key;
        const char *line;
    } clicks[] = {
        {IDC_OPT_HIGHSPEED, "highspeed", "highspeed="}, {IDC_OPT_PAGESYNC, "pagesync", "pagesync="},
        {IDC_OPT_TRAILBUG, "trailbug", "trailbug="},    {IDC_LANG_ENGLISH, "language", "language = "},
        {IDC_OPT_NOSOUND, "nosound", "nosound="},       {IDC_OPT_TRAILBUG, "trailbug", "trailbug="},
        {IDC_LANG_GERMAN, "language", "language = "},   {IDC_OPT_HIGHSPEED, "highspeed", "highspeed="},
        {IDC_OPT_PAGESYNC, "pagesync", "pagesync="},    {IDC_OPT_NOSOUND, "nosound", "nosound="},
    };
    settings_file::Write(file);
    SetDriveWritable(false);
    std::string expected = file;
    int wrong = 0;
    std::vector<DialogDriver::Step> steps;
    for (const auto &click : clicks) {
        steps.push_back([&] {
            const size_t at = expected.find(click.line);
            const bool on = click.control == IDC_LANG_ENGLISH || click.control == IDC_LANG_GERMAN
                                ? click.control == IDC_LANG_ENGLISH
                                : at == std::string::npos || expected[at + std::strlen(click.line)] == '0';
            if (at == std::string::npos)
                expected.append(click.line).append(on ? "1" : "0").append("\n");
            else
                expected[at + std::strlen(click.line)] = on ? '1' : '0';
            driver.Click(click.control);
        });
        steps.push_back([&] {
            if (const auto box = driver.OpenMessageBox()) {
                ++wrong;
                ADD_FAILURE() << click.key << " refused: " << ::testing::PrintToString(box->text);
                driver.Answer(IDOK);
                return;
            }
            const Shown shown = ReadShown(driver);
            const bool fileRight = settings_file::Read() == expected;
            bool gamesRight = GetPrivateProfileIntA("DirectX Errors", "language", 1, settings_file::kPath) ==
                              static_cast<UINT>(shown.language);
            for (size_t i = 0; i < std::size(kOptionControls); ++i)
                gamesRight =
                    gamesRight && GetPrivateProfileIntA("DirectX Errors", kOptionControls[i].key,
                                                        kOptionControls[i].fallback, settings_file::kPath) ==
                                      static_cast<UINT>(shown.options[i]);
            wrong += !fileRight || !gamesRight;
            EXPECT_TRUE(fileRight) << click.key << ": \"" << settings_file::Read().value_or("") << "\"";
            EXPECT_TRUE(gamesRight) << click.key << ": the games read other than the dialog shows";
        });
    }
    steps.push_back([&] { driver.Click(IDOK); });
    RunConfigDialog(driver, steps);
    std::printf("%zu clicks where c:\\ takes no new files: %d refused or wrong\n", std::size(clicks), wrong);
    EXPECT_EQ(wrong, 0);
}

// Ended at seeded moments after a click, the real program leaves the file as it was or with the
// new value, never anything else.
TEST_F(Permissions, OnADriveThatTakesNoNewFilesAProgramEndedAfterAClickLeavesTheOldFileOrTheNew)
{
    const uint32_t seed = SeedOr(1998);
    std::printf("seed %u (KASTRU_SEED=n replays)\n", seed);
    const std::string off = "[DirectX Errors]\r\nlanguage=1\r\npagesync=0\r\n[Sound]\r\nvolume=8\r\n";
    const std::string on = "[DirectX Errors]\r\nlanguage=1\r\npagesync=1\r\n[Sound]\r\nvolume=8\r\n";
    settings_file::Write(off);
    SetDriveWritable(false);
    Random random(seed);
    int damaged = 0;
    int changed = 0;
    // At least one click must land before its end.
    const LoadRounds ends{16, 64};
    int round = 0;
    for (; ends.More(round, changed > 0); ++round) {
        const std::string before = settings_file::Read().value_or("");
        ASSERT_NO_FATAL_FAILURE(ClickThenEnd(IDC_OPT_PAGESYNC, random.Below(40)));
        const std::string now = settings_file::Read().value_or("<no file>");
        damaged += now != off && now != on;
        changed += now != before;
        EXPECT_TRUE(now == off || now == on) << "round " << round << ": \"" << now << "\"";
    }
    std::printf("%d programs ended after a click, %d after the file changed: %d damaged files\n", round,
                changed, damaged);
    EXPECT_EQ(damaged, 0);
    if (changed == 0)
        GTEST_SKIP() << "no click landed before its end in " << round << " ends";
}

} // namespace
