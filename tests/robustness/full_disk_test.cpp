// Run in a session whose c:\ is a small file system of its own (wine-session --small-drive-c),
// filled to its last byte: no file of new bytes can be made anywhere a write makes one.
#include "settings/key_edit.h"
#include "settings/settings.h"

#include "app/system.h"

#include "profile_view.h"
#include "random_settings_file.h"
#include "seed.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char kFiller[] = "c:\\filler.bin";
// The small drive is a megabyte; a prefix's own drive is many gigabytes.
constexpr ULONGLONG kSmallDrive = 16 << 20;

uint32_t FirstSeed()
{
    return SeedOr(2100);
}
constexpr uint32_t kCases = 150;

ULARGE_INTEGER Space(bool total)
{
    ULARGE_INTEGER free{};
    ULARGE_INTEGER size{};
    EXPECT_TRUE(GetDiskFreeSpaceExA("c:\\", &free, &size, nullptr));
    return total ? size : free;
}

// c:\ filled to the last byte by a file of the test's own, written in ever smaller pieces until
// not one byte more goes in.
void Fill()
{
    const HANDLE filler =
        CreateFileA(kFiller, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(filler, INVALID_HANDLE_VALUE);
    SetFilePointer(filler, 0, nullptr, FILE_END);
    const std::string piece(65536, 'f');
    for (DWORD size = piece.size(); size > 0; size /= 2) {
        DWORD written = 0;
        while (WriteFile(filler, piece.data(), size, &written, nullptr) && written == size) {
        }
    }
    CloseHandle(filler);
    ASSERT_EQ(Space(false).QuadPart, 0u) << "c:\\ has room left";
}

void MakeRoom()
{
    DeleteFileA(kFiller);
}

// The files in `folder` that neither the test nor the player made.
int Strays(const std::string &folder)
{
    int strays = 0;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::string name = found.cFileName;
        strays += !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  lstrcmpiA(name.c_str(), "dxerror.ini") != 0 && lstrcmpiA(name.c_str(), "filler.bin") != 0;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return strays;
}

class FullDisk : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        MakeRoom();
        if (Space(true).QuadPart > kSmallDrive)
            GTEST_SKIP() << "c:\\ is the prefix's own disk, not a small drive of its own: wine-session "
                            "--small-drive-c mounts a tmpfs, which needs root";
        char temp[MAX_PATH] = {};
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        temp_ = temp;
    }
    void TearDown() override
    {
        SetTemp(temp_);
        MakeRoom();
        SettingsFileTest::TearDown();
    }
    static void SetTemp(const std::string &folder)
    {
        SetEnvironmentVariableA("TMP", folder.c_str());
        SetEnvironmentVariableA("TEMP", folder.c_str());
    }

    std::string temp_;
};

// Odd and hand-edited files on a full c:\, with %TEMP% on that drive, missing, or a file: a change
// of the same length lands, proved in the file itself, and a toggle back lands too; a change of
// length, which needs room for a copy, is refused with the disk's reason and c:\ named as the place.
// A refused write keeps every byte; after every write the values returned are what a game reads.
TEST_F(FullDisk, AChangeTheFileCanTakeLandsAndOneOfLengthIsRefusedNamingThePlace)
{
    const struct {
        const char *what;
        std::string folder;
    } temps[] = {{"on the full drive", temp_}, {"missing", "c:\\no such folder\\"}, {"a file", kFiller}};
    const uint32_t first = FirstSeed();
    std::printf("seeds %u to %u (KASTRU_SEED=n replays from n)\n", first, first + kCases - 1);
    int landed = 0;
    int refusedForRoom = 0;
    int refusedForForm = 0;
    int damaged = 0;
    int falseReports = 0;
    int wrongReasons = 0;
    int staleValues = 0;
    int refusedThatFit = 0;
    int strays = 0;
    for (uint32_t seed = first; seed < first + kCases; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        const auto &temp = random.Pick(temps);
        SCOPED_TRACE(std::string("%TEMP% ") + temp.what);
        std::string before = MakeRandomSettingsFile(seed, 8192).bytes;
        const Setting &setting = random.Pick(kSettings);
        const int value = random.Below(2);
        // Most files hold the key already, as a file the program wrote before does.
        if (random.Percent(70))
            if (const std::optional<KeyEdit> added =
                    SetKeyEdit(before, kSettingsSection, setting.key, random.Percent(50) ? "1" : "0"))
                before = Applied(before, *added);
        MakeRoom();
        ASSERT_NO_FATAL_FAILURE(settings_file::Write(before));
        ASSERT_NO_FATAL_FAILURE(Fill());
        SetTemp(temp.folder);

        // Toggled once and back: the second write starts from the bytes the first left.
        for (const int set : {value, 1 - value}) {
            const WriteResult result = WriteSetting(setting, set);
            const std::string now = settings_file::Read().value_or("<none>");
            const std::optional<KeyEdit> made =
                SetKeyEdit(before, kSettingsSection, setting.key, set ? "1" : "0");
            if (result) {
                ++landed;
                const bool whole = made && made->KeepsLength() && now == Applied(before, *made) &&
                                   ReadSetting(setting) == set;
                falseReports += !whole;
                EXPECT_TRUE(whole) << "reported as saved: \"" << Printable(now) << "\"";
            } else {
                damaged += now != before;
                EXPECT_EQ(now, before) << "a refused write changed the file";
                if (result.error == kErrorFileForm) {
                    ++refusedForForm;
                } else {
                    ++refusedForRoom;
                    const bool named =
                        result.error == ERROR_DISK_FULL && lstrcmpiA(result.place.c_str(), "c:\\") == 0;
                    wrongReasons += !named;
                    EXPECT_TRUE(named) << sys::ErrorText(result.error) << " at " << result.place;
                    const bool ofLength = made && !made->KeepsLength();
                    refusedThatFit += !ofLength;
                    EXPECT_TRUE(ofLength) << "a change of the same length was refused for want of room";
                }
            }
            const StoredSettings fresh = ReadAfresh();
            const bool same = std::equal(std::begin(fresh.values), std::end(fresh.values),
                                         std::begin(result.stored.values));
            staleValues += !same;
            EXPECT_TRUE(same) << "the values returned are not what the file holds";
            strays += Strays("c:\\") + Strays(temp_);
            EXPECT_EQ(Space(false).QuadPart, 0u) << "the write left room it had not found";
            before = now;
        }
    }
    SetTemp(temp_);
    std::printf("%d writes landed, %d refused for want of room, %d for the file's form: %d damaged files, "
                "%d false reports, %d changes of the same length refused, %d wrong reasons or places, "
                "%d stale values, %d files left behind\n",
                landed, refusedForRoom, refusedForForm, damaged, falseReports, refusedThatFit, wrongReasons,
                staleValues, strays);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(falseReports, 0);
    EXPECT_EQ(refusedThatFit, 0);
    EXPECT_EQ(wrongReasons, 0);
    EXPECT_EQ(staleValues, 0);
    EXPECT_EQ(strays, 0);
    EXPECT_GT(landed, 0) << "no change of the same length landed";
    EXPECT_GT(refusedForRoom, 0) << "no change of length met the full disk";
}

// With no file at all, the first write needs room for a whole new file: refused, c:\ named, and no
// file appears; also where its bytes were proved before the disk filled, and the file is made at
// its name at once (a tmpfs makes the file, and refuses only its bytes).
TEST_F(FullDisk, AFirstWriteWithoutRoomIsRefusedAndNoFileAppears)
{
    for (const bool provedAhead : {false, true}) {
        SCOPED_TRACE(provedAhead ? "proved ahead" : "not proved before");
        MakeRoom();
        if (provedAhead) {
            {
                const SettingsReading reading;
                ReadSettings();
            }
            int proved = 0;
            while (proved < 10 && ProveNextState())
                ++proved;
            ASSERT_EQ(proved, 5);
        }
        ASSERT_NO_FATAL_FAILURE(Fill());
        const WriteResult result = WriteSetting(kNosound, 1);
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DISK_FULL)) << sys::ErrorText(result.error);
        EXPECT_EQ(lstrcmpiA(result.place.c_str(), "c:\\"), 0) << result.place;
        EXPECT_FALSE(settings_file::Exists());
        EXPECT_EQ(Strays("c:\\") + Strays(temp_), 0);
    }
}

} // namespace
