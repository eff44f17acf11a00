#include "resources/resource.h"

#include "app/system.h"

#include "dialog_view.h"
#include "faults.h"
#include "profile_view.h"
#include "random_settings_file.h"
#include "seed.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

// Seeds 1000 to 1249; KASTRU_SEED=n replays the one case n, KASTRU_CASES=n runs n cases.
constexpr uint32_t kFirstSeed = 1000;
constexpr uint32_t kCases = 250;

std::vector<uint32_t> Seeds()
{
    if (const std::optional<uint32_t> seed = SeedToReplay())
        return {*seed};
    uint32_t cases = kCases;
    if (const char *count = std::getenv("KASTRU_CASES"))
        cases = static_cast<uint32_t>(std::strtoul(count, nullptr, 10));
    std::vector<uint32_t> seeds;
    for (uint32_t i = 0; i < cases; ++i)
        seeds.push_back(kFirstSeed + i);
    return seeds;
}

// What the games read from the file, and so what the dialog should show.
struct GamesRead {
    int language;
    int options[4];
};

GamesRead ReadAsTheGamesDo()
{
    GamesRead read{};
    read.language =
        static_cast<int>(GetPrivateProfileIntA("DirectX Errors", "language", 1, settings_file::kPath));
    for (size_t i = 0; i < std::size(kOptionControls); ++i)
        read.options[i] = static_cast<int>(GetPrivateProfileIntA(
            "DirectX Errors", kOptionControls[i].key, kOptionControls[i].fallback, settings_file::kPath));
    return read;
}

// With KASTRU_DRIVE_READ_ONLY set (in a session without root's override of file permissions), the
// drive c: takes no new files while the dialog runs: a change of the file's length that does not go
// at its end cannot be made, and is refused with the system's reason.
bool DriveReadOnly()
{
    return std::getenv("KASTRU_DRIVE_READ_ONLY") != nullptr;
}

class DamagedFiles : public SettingsFileTest {
protected:
    void TearDown() override
    {
        if (DriveReadOnly()) {
            SetDriveWritable(true);
            RemoveProbesLeftBehind();
        }
        SettingsFileTest::TearDown();
    }

    void CheckCase(uint32_t seed, const RandomSettingsFile &file);

    DialogDriver driver;
    int landed = 0;
    int refused = 0;
};

void DamagedFiles::CheckCase(uint32_t seed, const RandomSettingsFile &file)
{
    ASSERT_NO_FATAL_FAILURE(settings_file::Write(file.bytes));
    ExpectCommentsKept(file.comments, file.bytes); // the generator's own account of the file
    const GamesRead games = ReadAsTheGamesDo();

    // Opening shows what the games read, and OK leaves every byte as it was.
    Shown shown;
    const INT_PTR result =
        RunConfigDialog(driver, {[&] {
                            shown = ReadShown(driver);
                            EXPECT_EQ(shown.language, games.language != 0 ? 1 : 0);
                            for (size_t i = 0; i < std::size(kOptionControls); ++i)
                                EXPECT_EQ(shown.options[i], games.options[i] != 0) << kOptionControls[i].key;
                            ExpectLabelsOf(driver, shown.language);
                            EXPECT_EQ(settings_file::Read(), file.bytes) << "opening wrote";
                            driver.Click(IDOK);
                        }});
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(settings_file::Read(), file.bytes) << "OK changed the file";

    // One toggle, chosen by the seed: an option, or the language that is not selected.
    Random random(seed ^ 0x5eed);
    const uint32_t choice = random.Below(5);
    const bool language = choice == 4;
    const int control =
        language ? (shown.language ? IDC_LANG_GERMAN : IDC_LANG_ENGLISH) : kOptionControls[choice].checkBox;
    const std::string key = language ? "language" : kOptionControls[choice].key;
    const std::string value = language ? (shown.language ? "0" : "1") : (shown.options[choice] ? "0" : "1");
    SCOPED_TRACE("toggled " + key + " to " + value);

    const ProfileView before = ProfileView::Read();
    if (DriveReadOnly()) {
        ASSERT_NO_FATAL_FAILURE(SetDriveWritable(false));
    }
    bool wasRefused = false;
    RunConfigDialog(driver,
                    {
                        [&] { driver.Click(control); },
                        [&] {
                            if (const auto box = driver.OpenMessageBox()) {
                                wasRefused = true;
                                // Refused only for want of a place for the copy, and truly.
                                EXPECT_TRUE(DriveReadOnly())
                                    << "the toggle was refused: " << ::testing::PrintToString(box->text);
                                EXPECT_EQ(box->text,
                                          ExpectedWriteFailure(shown.language, ERROR_ACCESS_DENIED, L"c:\\"));
                                driver.Answer(IDOK);
                                ::EndDialog(driver.dialog(), IDABORT);
                                return;
                            }
                            EXPECT_EQ(driver.Checked(control), language || !shown.options[choice]);
                            // The dialog shows what the games now read, all five.
                            const Shown now = ReadShown(driver);
                            const GamesRead read = ReadAsTheGamesDo();
                            EXPECT_EQ(now.language, read.language != 0 ? 1 : 0);
                            for (size_t i = 0; i < std::size(kOptionControls); ++i)
                                EXPECT_EQ(now.options[i], read.options[i] != 0) << kOptionControls[i].key;
                            driver.Click(IDOK);
                        },
                    });
    if (DriveReadOnly()) {
        ASSERT_NO_FATAL_FAILURE(SetDriveWritable(true));
    }
    const std::string now = settings_file::Read().value_or("");
    if (wasRefused) {
        ++refused;
        EXPECT_EQ(now, file.bytes) << "a refused write changed the file";
        return;
    }
    ++landed;
    ExpectOneLineChanged(file.bytes, now, key, value);
    ExpectOnlyKeyChanged(before, ProfileView::Read(), key, value);
    ExpectCommentsKept(file.comments, now);
}

TEST_F(DamagedFiles, OpenShowsWhatTheGamesReadOkKeepsEveryByteAndAToggleChangesOnlyItsKey)
{
    int failedCases = 0;
    for (const uint32_t seed : Seeds()) {
        const RandomSettingsFile file = MakeRandomSettingsFile(seed);
        const int failuresBefore = FailuresSoFar();
        {
            SCOPED_TRACE("seed " + std::to_string(seed));
            CheckCase(seed, file);
        }
        if (FailuresSoFar() == failuresBefore)
            continue;
        // Enough to replay it: the seed, and the file itself next to the test's output.
        const std::string saved = "damaged-file-" + std::to_string(seed) + ".ini";
        std::ofstream(saved, std::ios::binary) << file.bytes;
        ADD_FAILURE() << "seed " << seed << " failed; replay with KASTRU_SEED=" << seed << "; file saved as "
                      << saved << ":\n\"" << Printable(file.bytes) << "\"";
        if (++failedCases == 5) {
            ADD_FAILURE() << "stopping after five failed cases";
            break;
        }
    }
    std::printf("%d toggles landed, %d were refused\n", landed, refused);
    // Where c:\\ takes no files, the changes in place and at the end land, and the others do not.
    if (DriveReadOnly() && Seeds().size() > 1) {
        EXPECT_GT(landed, 0);
        EXPECT_GT(refused, 0);
    }
}

} // namespace
