// Run where the test cannot override file permissions (wine-session start --without-dac-override),
// so that a read-only file and a directory that allows no changes stop the program as they stop a
// player who is not root.

#include "faults.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kGermanFile[] = "; the player's own\r\n[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n";

// Whether the test may create a file in c:\ now. Each probe has a name of its own: one whose
// removal met the change of rights stays behind, and would make the next probe fail.
bool DriveWritable()
{
    static int probes = 0;
    const std::string name = "c:\\kastru-probe-" + std::to_string(++probes) + ".tmp";
    const HANDLE probe =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(probe);
    DeleteFileA(name.c_str());
    return true;
}

void RemoveProbesLeftBehind()
{
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA("c:\\kastru-probe-*.tmp", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileA((std::string("c:\\") + found.cFileName).c_str());
    while (FindNextFileA(search, &found));
    FindClose(search);
}

// Takes away, or gives back, the owner's right to change c:\ on the Linux side. Wine starts Linux
// programs too, but cannot wait for one to end, so this waits for the effect.
void SetDriveWritable(bool writable)
{
    using UnixFileName = char *(__cdecl *)(const wchar_t *);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    ASSERT_NE(unixFileName, nullptr) << "not under Wine";
    char *drive = unixFileName(L"c:\\");
    ASSERT_NE(drive, nullptr);
    std::string command = std::string("/bin/chmod ").append(writable ? "u+w" : "a-w").append(" \"");
    command.append(drive).append("\"");
    HeapFree(GetProcessHeap(), 0, drive);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << command;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int tries = 0; tries < 500 && DriveWritable() != writable; ++tries)
        Sleep(10);
    ASSERT_EQ(DriveWritable(), writable) << command << " did not take effect";
}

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
