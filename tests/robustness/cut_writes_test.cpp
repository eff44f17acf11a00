// Writes cut part of the way, as on a disk without room: run under a file size limit (ulimit -f),
// past which a write fails. The full disk itself is full_disk_test.cpp's.
#include "settings/settings.h"

#include "dialog_view.h"
#include "faults.h"
#include "profile_view.h"
#include "random_settings_file.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

size_t Limit()
{
    const char *limit = std::getenv("KASTRU_FILE_SIZE_LIMIT");
    return limit ? std::strtoul(limit, nullptr, 10) : 0;
}

// Seeds 5000 to 5299.
constexpr uint32_t kFirstSeed = 5000;
constexpr uint32_t kCases = 300;

class CutWrites : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        ASSERT_GT(Limit(), 1024u) << "run under a file size limit, given in KASTRU_FILE_SIZE_LIMIT";
    }

    DialogDriver driver;
};

// What a write past the limit meets: the reason the program must give when the disk is full. Under
// Wine a write cut by the limit reports a device error (ERROR_GEN_FAILURE); a full disk would give
// ERROR_DISK_FULL.
DWORD ErrorPastTheLimit()
{
    const std::string tooLong(Limit() + 1, 'x');
    const HANDLE file = CreateFileA(settings_file::kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    for (DWORD at = 0; at < tooLong.size() && error == ERROR_SUCCESS; at += written) {
        if (!WriteFile(file, tooLong.data() + at, static_cast<DWORD>(tooLong.size() - at), &written, nullptr))
            error = GetLastError();
        else if (written == 0)
            error = ERROR_WRITE_FAULT;
    }
    CloseHandle(file);
    settings_file::Clear();
    return error;
}

TEST_F(CutWrites, TheLimitIsInForce)
{
    EXPECT_NE(ErrorPastTheLimit(), static_cast<DWORD>(ERROR_SUCCESS))
        << "a file past the limit was written whole";
}

// A file one short line away from the limit, and the same file once the player has made room.
std::string NearlyFull()
{
    std::string file = "[DirectX Errors]\r\n; ";
    file.append(Limit() - file.size() - 7, 'p').append("\r\n");
    return file;
}

TEST_F(CutWrites, AWriteWithoutRoomIsReportedAndTheFileKept)
{
    ExpectFaultReportedAndSurvived(driver, {"the disk full", NearlyFull(), [] {},
                                            [] { settings_file::Write("[DirectX Errors]\r\n"); },
                                            ErrorPastTheLimit(), ERROR_SUCCESS, L"c:\\"});
}

// Files of every kind, each padded to just under the limit, each written once: the value lands
// and nothing else reads differently, or the player learns why and the file keeps every byte.
TEST_F(CutWrites, AWriteLandsWholeOrLeavesEveryByte)
{
    const char *const keys[] = {"language", "highspeed", "pagesync", "nosound", "trailbug"};
    const DWORD noRoom = ErrorPastTheLimit();
    int landed = 0;
    int refused = 0;
    for (uint32_t seed = kFirstSeed; seed < kFirstSeed + kCases; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomSettingsFile file = MakeRandomSettingsFile(seed, Limit() - 300);
        Random random(seed);
        std::string padding = ";";
        padding.append(Limit() - random.Below(48) - file.bytes.size() - 3, 'p');
        file.bytes.insert(file.bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0, padding + "\r\n");
        file.comments.insert(file.comments.begin(), padding);
        ASSERT_NO_FATAL_FAILURE(settings_file::Write(file.bytes));

        const char *key = random.Pick(keys);
        const char *value = random.Percent(50) ? "1" : "0";
        const int failuresBefore = FailuresSoFar();
        const ProfileView before = ProfileView::Read();
        const Setting &setting =
            *std::find_if(std::begin(kSettings), std::end(kSettings),
                          [&](const Setting &s) { return std::strcmp(s.key, key) == 0; });
        const WriteResult result = WriteSetting(setting, std::atoi(value));
        if (result) {
            ++landed;
            ExpectOnlyKeyChanged(before, ProfileView::Read(), key, value);
            ExpectCommentsKept(file.comments, settings_file::Read().value_or(""));
        } else {
            ++refused;
            EXPECT_EQ(result.error, noRoom);
            EXPECT_EQ(settings_file::Read(), file.bytes) << "a refused write changed the file";
        }
        if (FailuresSoFar() != failuresBefore)
            ADD_FAILURE() << "writing " << key << "=" << value << " into \"" << Printable(file.bytes) << "\"";
    }
    std::printf("%d writes landed, %d were refused\n", landed, refused);
    // Both outcomes must have happened, or the limit did not bite.
    EXPECT_GT(landed, 0);
    EXPECT_GT(refused, 0);
}

// The limit falls among the comment lines at the file's end, at every byte of them, in a file in
// the profile functions' own form and in one edited by hand with bare line feeds: either the whole
// new file is there, one line longer, or the write is refused with the system's reason and the
// file keeps every byte. Nothing cut is reported as saved.
TEST_F(CutWrites, ACutBeforeTheCommentsAtTheEndIsNoSave)
{
    const DWORD noRoom = ErrorPastTheLimit();
    const struct {
        const char *form;
        const char *end;
        size_t rooms;
    } forms[] = {{"the profile functions' form", "\r\n", 40}, {"edited by hand", "\n", 400}};
    int damaged = 0;
    int falseReports = 0;
    int refused = 0;
    int landed = 0;
    for (const auto &form : forms) {
        const std::string end = form.end;
        std::string tail = ";" + end + "; the player's own notes" + end + "; keep these" + end;
        for (size_t room = 1; room <= form.rooms; ++room) {
            SCOPED_TRACE(std::string(form.form) + ", " + std::to_string(room) + " bytes of room");
            std::string file = "[DirectX Errors]" + end + "language=0" + end + "[Other]" + end;
            for (int line = 0; file.size() + tail.size() + room + 64 < Limit() && line < 300; ++line)
                file += "k" + std::to_string(line) + "=1" + end;
            const size_t padding = Limit() - room - file.size() - tail.size() - 2 - end.size();
            file.append("x=").append(padding, 'p').append(end);
            file += tail;
            ASSERT_EQ(file.size(), Limit() - room);
            ASSERT_NO_FATAL_FAILURE(settings_file::Write(file));
            const WriteResult result = WriteSetting(kNosound, 1);
            const std::string now = settings_file::Read().value_or("");
            if (result) {
                ++landed;
                // The one line after the section's last, in the file's own line ends.
                std::string expected = file;
                expected.insert(expected.find("[Other]"), "nosound=1" + end);
                const bool whole =
                    now == expected &&
                    GetPrivateProfileIntA("DirectX Errors", "nosound", -1, settings_file::kPath) == 1 &&
                    GetPrivateProfileIntA("DirectX Errors", "language", -1, settings_file::kPath) == 0;
                falseReports += !whole;
                EXPECT_TRUE(whole) << "reported as saved: \"" << Printable(now.substr(now.size() - 80))
                                   << "\"";
            } else {
                ++refused;
                EXPECT_EQ(result.error, noRoom) << "not the system's reason";
                damaged += now != file;
                EXPECT_EQ(now, file) << "a refused write changed the file";
            }
        }
    }
    std::printf("%d writes landed, %d refused for want of room: %d damaged files, %d false reports\n", landed,
                refused, damaged, falseReports);
    EXPECT_GT(refused, 0) << "the limit never bit";
    EXPECT_GT(landed, 0) << "no write had room";
}

} // namespace
