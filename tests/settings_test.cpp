#include "settings/settings.h"

#include "app/file_exception.h"
#include "app/system.h"
#include "settings_file.h"

#include <gtest/gtest.h>

namespace {

using SettingsRead = SettingsFileTest;
using SettingsWrite = SettingsFileTest;
using SettingsRemove = SettingsFileTest;

TEST_F(SettingsRead, WithoutAFileEveryKeyReadsItsDefaultAndNoFileAppears)
{
    const struct {
        Setting setting;
        int expected;
    } cases[] = {{kLanguage, 1}, {kHighspeed, 1}, {kPagesync, 0}, {kNosound, 0}, {kTrailbug, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(ReadSetting(c.setting), c.expected) << c.setting.key;
    }
    EXPECT_FALSE(settings_file::Exists());
}

TEST_F(SettingsRead, StoredValuesWinOverDefaultsAndAbsentKeysKeepThem)
{
    settings_file::Write("[Other]\r\nlanguage=7\r\n[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n"
                         "trailbug=-3\r\n");
    EXPECT_EQ(ReadSetting(kLanguage), 0);
    EXPECT_EQ(ReadSetting(kNosound), 1);
    EXPECT_EQ(ReadSetting(kTrailbug), -3);
    EXPECT_EQ(ReadSetting(kHighspeed), 1);
    EXPECT_EQ(ReadSetting(kPagesync), 0);
}

TEST_F(SettingsWrite, FirstWriteCreatesTheSectionWithThatOneKey)
{
    ASSERT_TRUE(WriteSetting(kNosound, 1));
    EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\n");
    EXPECT_EQ(ReadSetting(kNosound), 1);
}

TEST_F(SettingsWrite, RewritingAKeyChangesOnlyItsLine)
{
    const std::string before = "; written by hand\r\n"
                               "[Video]\r\n"
                               "mode=640x480\r\n"
                               "[DirectX Errors]\r\n"
                               "; the games read these\r\n"
                               "language=0\r\n"
                               "highspeed=1\r\n"
                               "nosound=0\r\n"
                               "[Sound]\r\n"
                               "volume=80\r\n";
    settings_file::Write(before);

    ASSERT_TRUE(WriteSetting(kHighspeed, 0));

    std::string expected = before;
    expected.replace(expected.find("highspeed=1"), 11, "highspeed=0");
    EXPECT_EQ(settings_file::Read(), expected);
}

TEST_F(SettingsWrite, AFailedWriteSaysWhyAndLeavesTheFileAsItWas)
{
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\nhighspeed=1\r\n";

    // A directory in the file's place.
    ASSERT_TRUE(CreateDirectoryA(settings_file::kPath, nullptr));
    WriteResult result = WriteSetting(kNosound, 1);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(sys::ErrorText(result.error).empty());
    EXPECT_TRUE(GetFileAttributesA(settings_file::kPath) & FILE_ATTRIBUTE_DIRECTORY);
    settings_file::Clear();

    // The file held open by a handle that shares nothing.
    settings_file::Write(before);
    {
        settings_file::HeldOpen held;
        result = WriteSetting(kNosound, 1);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(sys::ErrorText(result.error).empty());
    }
    EXPECT_EQ(settings_file::Read(), before);
}

TEST_F(SettingsWrite, AValueThatFailedIsNotWrittenLaterWithAnotherKey)
{
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\n";
    settings_file::Write(before);
    {
        settings_file::HeldOpen held;
        ASSERT_FALSE(WriteSetting(kNosound, 1));
    }
    ASSERT_TRUE(WriteSetting(kPagesync, 1));
    EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nlanguage=0\r\npagesync=1\r\n");
}

// The new file takes the old one's place with its attributes; a copy that an ended write left
// beside the file, whatever its attributes, goes with the next write, and no write leaves one.
TEST_F(SettingsWrite, TheFileKeepsItsAttributesAndNoCopyStaysBeside)
{
    const char *copy = "c:\\dxerror.new";
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\n";
    const DWORD kinds[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN,
                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN};
    for (const DWORD attributes : kinds) {
        SCOPED_TRACE("attributes " + std::to_string(attributes));
        settings_file::Clear();
        settings_file::Write(before);
        ASSERT_TRUE(SetFileAttributesA(settings_file::kPath, attributes));
        const DWORD kept = GetFileAttributesA(settings_file::kPath);
        const HANDLE stale =
            CreateFileA(copy, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(stale, INVALID_HANDLE_VALUE);
        CloseHandle(stale);
        SetFileAttributesA(copy, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

        ASSERT_TRUE(WriteSetting(kNosound, 1));
        EXPECT_EQ(settings_file::Read(), before + "nosound=1\r\n");
        EXPECT_EQ(GetFileAttributesA(settings_file::kPath), kept);
        EXPECT_EQ(GetFileAttributesA(copy), INVALID_FILE_ATTRIBUTES) << "a copy stayed beside the file";
        SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_NORMAL);
    }
}

DWORD WINAPI CloseSoon(void *file)
{
    Sleep(200);
    CloseHandle(static_cast<HANDLE>(file));
    return 0;
}

// A game that reads the file keeps it open for a moment, and the write waits for it; one that
// keeps it open makes the write fail with the system's reason, and the file stays whole.
TEST_F(SettingsWrite, AGameThatKeepsTheFileOpenIsWaitedForAMoment)
{
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\n";
    settings_file::Write(before);
    const HANDLE game = CreateFileA(settings_file::kPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    const WriteResult refused = WriteSetting(kNosound, 1);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(settings_file::Read(), before);

    const HANDLE letGo = CreateThread(nullptr, 0, CloseSoon, game, 0, nullptr);
    EXPECT_TRUE(WriteSetting(kNosound, 1));
    EXPECT_EQ(settings_file::Read(), before + "nosound=1\r\n");
    WaitForSingleObject(letGo, 5000);
    CloseHandle(letGo);
}

TEST_F(SettingsRemove, RemovesTheFile)
{
    settings_file::Write("[DirectX Errors]\r\nnosound=1\r\n");
    RemoveSettingsFile();
    EXPECT_FALSE(settings_file::Exists());
    EXPECT_EQ(ReadSetting(kNosound), 0);
}

TEST_F(SettingsRemove, AFailedRemovalThrowsTheCauseOfTheSystemError)
{
    const struct {
        const char *situation;
        void (*arrange)();
        DWORD error;
        CFileException::Cause cause;
    } cases[] = {
        {"no file", [] {}, ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {"read-only file",
         [] {
             settings_file::Write("[DirectX Errors]\r\nnosound=1\r\n");
             SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_READONLY);
         },
         ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {"directory", [] { CreateDirectoryA(settings_file::kPath, nullptr); }, ERROR_ACCESS_DENIED,
         CFileException::accessDenied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        settings_file::Clear();
        c.arrange();
        const DWORD attributesBefore = GetFileAttributesA(settings_file::kPath);
        try {
            RemoveSettingsFile();
            ADD_FAILURE() << "no exception";
        } catch (const CFileException &e) {
            EXPECT_EQ(e.osError(), c.error);
            EXPECT_EQ(e.cause(), c.cause);
            EXPECT_TRUE(e.fileName().empty());
            // The message of that cause, for a file without a name.
            EXPECT_EQ(e.GetErrorMessage(), CFileException(c.cause, c.error).GetErrorMessage());
        }
        EXPECT_EQ(GetFileAttributesA(settings_file::kPath), attributesBefore);
    }
}

TEST_F(SettingsRemove, AFileHeldOpenByAGameIsASharingViolation)
{
    const std::string before = "[DirectX Errors]\r\nnosound=1\r\n";
    settings_file::Write(before);
    {
        settings_file::HeldOpen held;
        try {
            RemoveSettingsFile();
            ADD_FAILURE() << "no exception";
        } catch (const CFileException &e) {
            EXPECT_EQ(e.osError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(e.cause(), CFileException::sharingViolation);
            EXPECT_EQ(
                e.GetErrorMessage(),
                CFileException(CFileException::sharingViolation, ERROR_SHARING_VIOLATION).GetErrorMessage());
        }
    }
    EXPECT_EQ(settings_file::Read(), before);
}

} // namespace
