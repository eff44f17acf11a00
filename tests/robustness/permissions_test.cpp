// Run where the test cannot override file permissions (wine-session start --without-dac-override),
// so that a read-only file and a directory that allows no changes stop the program as they stop a
// player who is not root.

#include "faults.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <string>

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
                 ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED});
}

// c:\ that allows no changes keeps the first write from making the file, and the removal from
// taking it away. A file that is there could be written in its place, but not in one step: a write
// makes its new file beside the old one, so on such a drive it is refused and the file kept whole.
TEST_F(Permissions, ADriveThatAllowsNoChanges)
{
    const auto arrange = [] { SetDriveWritable(false); };
    const auto clear = [] { SetDriveWritable(true); };
    ExpectFaultReportedAndSurvived(driver, {"c:\\ allowing no new file", std::nullopt, arrange, clear,
                                            ERROR_ACCESS_DENIED, ERROR_SUCCESS});
    ExpectFaultReportedAndSurvived(driver, {"c:\\ allowing no new file beside the file", kGermanFile, arrange,
                                            clear, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED});
}

} // namespace
