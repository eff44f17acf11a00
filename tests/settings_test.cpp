#include "settings/settings.h"

#include "app/file_exception.h"
#include "app/system.h"
#include "file_text.h"
#include "made_files.h"
#include "process.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    EXPECT_FALSE(result.wantOfRights) << "more rights would not help";
    EXPECT_TRUE(GetFileAttributesA(settings_file::kPath) & FILE_ATTRIBUTE_DIRECTORY);
    settings_file::Clear();

    // A file the player made read-only, to keep it as it is.
    settings_file::Write(before);
    ASSERT_TRUE(SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_READONLY));
    result = WriteSetting(kNosound, 1);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(result.wantOfRights) << "more rights would not help";
    SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(settings_file::Read(), before);

    // A FIFO that a Linux program made at the name, which is no file: the system cannot open it,
    // which is what the player is told, and it stays.
    settings_file::Clear();
    const std::string fifo = UnixPath(L"c:\\") + "/dxerror.ini";
    ASSERT_EQ(LinuxOutput("mkfifo '" + fifo + "' && [ -p '" + fifo + "' ] && echo made"), "made");
    result = WriteSetting(kNosound, 1);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_OPEN_FAILED));
    EXPECT_EQ(LinuxOutput("[ -p '" + fifo + "' ] && echo kept; rm -f '" + fifo + "'"), "kept");

    // The file held open by a handle that shares nothing.
    settings_file::Write(before);
    {
        settings_file::HeldOpen held;
        result = WriteSetting(kNosound, 1);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(result.wantOfRights);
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

// A small file of the test's own, and what one holds.
void PutText(const char *path, const std::string &text)
{
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string TextOf(const char *path)
{
    return FileText(path).value_or("");
}

// Every file in c:\ named as a write names its copies, with any number.
std::vector<std::string> CopiesBeside()
{
    return made_files::Found(made_files::kCopy, "*");
}

// A change of length takes the old file's place with its attributes, and leaves no copy beside
// it. What stands at a name like a copy's, or at the name that earlier versions used for theirs,
// is no business of a write: a file there stays as it is, and a link there (under Wine, deleting a
// link deletes what it points to) harms nothing.
TEST_F(SettingsWrite, TheFileKeepsItsAttributesAndNoCopyStaysBeside)
{
    const char *const planted[] = {"c:\\dxerror.1a2b-7.new", "c:\\dxerror.new"};
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\n";
    const DWORD kinds[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN,
                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN};
    for (const DWORD attributes : kinds) {
        SCOPED_TRACE("attributes " + std::to_string(attributes));
        settings_file::Clear();
        settings_file::Write(before);
        ASSERT_TRUE(SetFileAttributesA(settings_file::kPath, attributes));
        const DWORD kept = GetFileAttributesA(settings_file::kPath);
        for (const char *path : planted)
            ASSERT_NO_FATAL_FAILURE(PutText(path, "kept"));
        const std::vector<std::string> copiesBefore = CopiesBeside();

        ASSERT_TRUE(WriteSetting(kNosound, 1));
        EXPECT_EQ(settings_file::Read(), before + "nosound=1\r\n");
        EXPECT_EQ(GetFileAttributesA(settings_file::kPath), kept);
        EXPECT_EQ(CopiesBeside(), copiesBefore) << "a copy stayed beside the file, or one planted went";
        for (const char *path : planted) {
            EXPECT_EQ(TextOf(path), "kept") << path << " was touched";
            DeleteFileA(path);
        }
        SetFileAttributesA(settings_file::kPath, FILE_ATTRIBUTE_NORMAL);
    }
}

// A crash leaves zeros where a file system made the file longer before its bytes arrived: where a
// line was being added at the end, or where a new file was being made. The next click does not
// carry them on: the file is written whole without them, and the click is not reported as failed.
// A hand-edited file that ends in a few zeros keeps them.
TEST_F(SettingsWrite, ZerosThatACrashLeftAtTheEndAreNotCarriedOn)
{
    const std::string lines = "[DirectX Errors]\r\nlanguage=0\r\n";
    const struct {
        const char *what;
        std::string before;
        std::string after;
    } cases[] = {
        {"the old file and zeros where a line was to go", lines + std::string(11, '\0'),
         lines + "nosound=1\r\n"},
        {"a new file of zeros only", std::string(29, '\0'), "[DirectX Errors]\r\nnosound=1\r\n"},
        {"an empty new file", "", "[DirectX Errors]\r\nnosound=1\r\n"},
        {"a hand-edited file that ends in three zeros", lines + std::string(3, '\0'),
         lines + std::string(3, '\0') + "\r\nnosound=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings_file::Clear();
        settings_file::Write(c.before);
        const WriteResult result = WriteSetting(kNosound, 1);
        EXPECT_TRUE(result) << "error " << result.error;
        EXPECT_EQ(result.stored[kNosound], 1);
        EXPECT_EQ(settings_file::Read(), c.after);
        EXPECT_EQ(CopiesBeside(), std::vector<std::string>()) << "a copy stayed beside the file";
    }
}

// A game's reader trusts what it parsed of the file before for as long as the file's time of last
// write is the one it saw then; the proofs date their files back, and a copy that takes the file's
// place must not bring that date along, whether the write proved the one key or all five.
TEST_F(SettingsWrite, AFileChangedThroughACopyTakesTheTimeOfTheWrite)
{
    const auto ticks = [](const FILETIME &time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    for (const bool readBefore : {false, true}) {
        SCOPED_TRACE(readBefore ? "read before" : "not read before");
        settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n");
        if (readBefore) {
            const SettingsReading reading;
            ReadSettings();
        }
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        ASSERT_TRUE(WriteSetting(kNosound, 1)) << "a line added: the copy takes the file's place";
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExA(settings_file::kPath, GetFileExInfoStandard, &data));
        EXPECT_GE(ticks(data.ftLastWriteTime) + 20000000ULL, ticks(now))
            << "older than two seconds before the write";
    }
}

// Links to a file of someone else's, where a copy could be named and at the name that earlier
// versions used for theirs: writes of every kind go past them, and the file they point to stays.
TEST_F(SettingsWrite, ALinkWhereACopyCouldStandHarmsNothing)
{
    const char *target = "c:\\kastru-someone-elses.txt";
    const char *const links[] = {"c:\\dxerror.new", "c:\\dxerror.left-1.new"};
    ASSERT_NO_FATAL_FAILURE(PutText(target, "theirs"));
    for (const char *link : links) {
        const std::string command = "/bin/ln -s \"" + UnixPath(L"c:\\kastru-someone-elses.txt") + "\" \"" +
                                    UnixPath(L"c:\\") + "/" + (std::strrchr(link, '\\') + 1) + "\"";
        ASSERT_TRUE(StartLinuxProgram(command)) << command;
        for (int tries = 0; tries < 500 && GetFileAttributesA(link) == INVALID_FILE_ATTRIBUTES; ++tries)
            Sleep(10);
        ASSERT_NE(GetFileAttributesA(link), INVALID_FILE_ATTRIBUTES) << command << " did not take effect";
    }
    settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n");
    ASSERT_TRUE(WriteSetting(kNosound, 1));
    ASSERT_TRUE(WriteSetting(kNosound, 0));
    ASSERT_TRUE(WriteSetting(kPagesync, 1));
    EXPECT_EQ(TextOf(target), "theirs") << "the file behind the links changed or went";
    // Taken away on the Linux side: deleting a link from Windows deletes what it points to.
    for (const char *link : links) {
        StartLinuxProgram("/bin/rm -f \"" + UnixPath(L"c:\\") + "/" + (std::strrchr(link, '\\') + 1) + "\"");
        for (int tries = 0; tries < 500 && GetFileAttributesA(link) != INVALID_FILE_ATTRIBUTES; ++tries)
            Sleep(10);
    }
    DeleteFileA(target);
}

// UTF-16, with its mark in either order, keeps its form; without a mark the platform's reader
// takes the file for ANSI, and the write either goes in so that the reader finds the value, with
// every old byte kept, or is refused and the file kept whole. Nothing is replaced.
TEST_F(SettingsWrite, UnicodeFilesKeepTheirForm)
{
    const auto utf16 = [](const std::string &ascii, bool bigEndian) {
        std::string bytes;
        for (const char c : ascii)
            bigEndian ? bytes.append({'\0', c}) : bytes.append({c, '\0'});
        return bytes;
    };
    const std::string text = "[DirectX Errors]\r\nlanguage=0\r\nnosound=0\r\n";
    const struct {
        const char *what;
        std::string before;
        std::string after;
    } marked[] = {
        {"UTF-16", "\xFF\xFE" + utf16(text, false),
         "\xFF\xFE" + utf16("[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n", false)},
        {"UTF-16, big end first", "\xFE\xFF" + utf16(text, true),
         "\xFE\xFF" + utf16("[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n", true)},
    };
    for (const auto &c : marked) {
        SCOPED_TRACE(c.what);
        settings_file::Write(c.before);
        const WriteResult result = WriteSetting(kNosound, 1);
        ASSERT_TRUE(result) << sys::ErrorText(result.error);
        EXPECT_EQ(settings_file::Read(), c.after);
        EXPECT_EQ(ReadSetting(kNosound), 1);
        EXPECT_EQ(ReadSetting(kLanguage), 0);
    }

    const std::string unmarked = utf16(text, false);
    settings_file::Write(unmarked);
    const WriteResult result = WriteSetting(kNosound, 1);
    const std::string now = settings_file::Read().value_or("");
    if (result) {
        EXPECT_TRUE(now.starts_with(unmarked)) << "the old bytes changed";
        EXPECT_EQ(ReadSetting(kNosound), 1);
    } else {
        EXPECT_EQ(result.error, kErrorFileForm);
        EXPECT_EQ(now, unmarked);
    }
}

// A change of the same length is made in the file itself, so the file stays the one it was: a
// second name of it (a hard link, as a player who shares one file between prefixes makes it) sees
// every such change.
TEST_F(SettingsWrite, AChangeInPlaceKeepsTheFilesOtherNames)
{
    const char *shared = "c:\\kastru-shared.ini";
    settings_file::Write("[DirectX Errors]\r\nnosound=0\r\n");
    DeleteFileA(shared);
    ASSERT_TRUE(CreateHardLinkA(shared, settings_file::kPath, nullptr)) << GetLastError();
    for (const int value : {1, 0, 1}) {
        ASSERT_TRUE(WriteSetting(kNosound, value));
        EXPECT_EQ(GetPrivateProfileIntA("DirectX Errors", "nosound", -1, shared), static_cast<UINT>(value));
    }
    DeleteFileA(shared);
}

// A change of length keeps what the file was: the file that its other name (a hard link) or the link
// at its place (a symbolic link, to a file out of the prefix) leads to, and its permissions as far
// as they were the program's own. (Under Wine a copy cannot take other permissions: the rights Wine
// shows for them come back as others.)
TEST_F(SettingsWrite, AChangeOfLengthKeepsTheFilesLinks)
{
    const std::string drive = UnixPath(L"c:\\");
    ASSERT_FALSE(drive.empty());
    // Out of the prefix but on its file system, where a second name of the file can stand (/tmp may
    // be a file system of its own).
    const std::string beside = LinuxOutput("realpath '" + drive + "/../..'");
    ASSERT_FALSE(beside.empty());
    const std::string elsewhere = LinuxOutput("mktemp -d -p '" + beside + "'");
    ASSERT_FALSE(elsewhere.empty());
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\n[Game]\r\nlevel=3\r\n";
    const std::string after = "[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n[Game]\r\nlevel=3\r\n";
    const std::string file = drive + "/dxerror.ini";
    const struct {
        const char *what;
        std::string arrange;
        // The file's other name, as a Linux path, that must see the change.
        std::string other;
    } cases[] = {
        {"a plain file", "true", ""},
        {"a second name", "ln '" + file + "' '" + elsewhere + "/shared.ini'", elsewhere + "/shared.ini"},
        {"a symbolic link out of the prefix",
         "mv '" + file + "' '" + elsewhere + "/target.ini' && ln -s '" + elsewhere + "/target.ini' '" + file +
             "'",
         elsewhere + "/target.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings_file::Clear();
        settings_file::Write(before);
        LinuxOutput(c.arrange);
        const std::string mode = LinuxOutput("stat -L -c %a '" + file + "'");
        const std::string kind = LinuxOutput("stat -c %F '" + file + "'");

        const WriteResult result = WriteSetting(kNosound, 1);
        ASSERT_TRUE(result) << sys::ErrorText(result.error);
        EXPECT_EQ(settings_file::Read(), after);
        EXPECT_EQ(LinuxOutput("stat -L -c %a '" + file + "'"), mode);
        EXPECT_EQ(LinuxOutput("stat -c %F '" + file + "'"), kind);
        if (!c.other.empty()) {
            EXPECT_EQ(LinuxOutput("cat '" + c.other + "' | tr -d '\\r' | grep -c nosound=1"), "1");
        }
        EXPECT_EQ(CopiesBeside(), std::vector<std::string>{});
        LinuxOutput("rm -f '" + file + "' '" + elsewhere + "/shared.ini' '" + elsewhere + "/target.ini'");
    }
    LinuxOutput("rm -rf '" + elsewhere + "'");
}

// Under Wine a change of length gives the copy the mode and owner that Wine gives any new file. The
// rights Wine shows hide the group's and the execute bits (600, 640 and 660 look alike), and rights
// set on a file give the group what they give the owner: applied to the copy, 600 would become 770.
TEST_F(SettingsWrite, AChangeOfLengthUnderWineGivesTheCopyTheModeAndOwnerOfANewFile)
{
    const std::string drive = UnixPath(L"c:\\");
    ASSERT_FALSE(drive.empty());
    const std::string file = drive + "/dxerror.ini";
    PutText("c:\\kastru-new.ini", "");
    const std::string asNew = LinuxOutput("stat -c '%a %u:%g' '" + drive + "/kastru-new.ini'");
    DeleteFileA("c:\\kastru-new.ini");
    ASSERT_FALSE(asNew.empty());
    const bool asRoot = LinuxOutput("id -u") == "0";
    const struct {
        const char *mode;
        // Another Unix user's file, where only root may make it so; empty for Wine's own user.
        const char *owner;
    } cases[] = {{"600", ""}, {"640", ""}, {"644", ""}, {"660", ""},
                 {"664", ""}, {"666", ""}, {"755", ""}, {"660", "65534:65534"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.owner);
        if (*c.owner && !asRoot)
            continue;
        settings_file::Clear();
        settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n");
        const std::string owned = *c.owner ? " && chown " + std::string(c.owner) + " '" + file + "'" : "";
        ASSERT_EQ(LinuxOutput("chmod " + std::string(c.mode) + " '" + file + "'" + owned +
                              " && stat -c %a '" + file + "'"),
                  c.mode);

        const WriteResult result = WriteSetting(kNosound, 1);
        ASSERT_TRUE(result) << sys::ErrorText(result.error);
        EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n");
        EXPECT_EQ(LinuxOutput("stat -c '%a %u:%g' '" + file + "'"), asNew);
        EXPECT_EQ(CopiesBeside(), std::vector<std::string>{});
    }
}

// A change the file can take in place lands wherever %TEMP% points, as the proof then goes beside
// the file; a change of length goes through a copy beside the file and needs no %TEMP% either.
TEST_F(SettingsWrite, ChangesLandWhatever_TEMP_Is)
{
    char saved[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", saved, sizeof saved);
    char savedTemp[MAX_PATH] = {};
    GetEnvironmentVariableA("TEMP", savedTemp, sizeof savedTemp);
    ASSERT_NO_FATAL_FAILURE(PutText("c:\\kastru-a-file", "not a folder"));
    // A link as %TEMP% leads to a folder elsewhere, where the proofs are made and from where they go.
    const std::string elsewhere = LinuxOutput("mktemp -d");
    ASSERT_FALSE(elsewhere.empty());
    LinuxOutput("ln -s '" + elsewhere + "' '" + UnixPath(L"c:\\") + "/kastru-temp-link'");
    const char *const places[] = {"c:\\kastru-no-such-folder", "c:\\kastru-a-file", "c:\\kastru-temp-link"};
    for (const char *place : places) {
        SCOPED_TRACE(place);
        SetEnvironmentVariableA("TMP", place);
        SetEnvironmentVariableA("TEMP", place);
        settings_file::Write("[DirectX Errors]\r\nnosound=0\r\n[Game]\r\nlevel=3\r\n");
        const WriteResult inPlace = WriteSetting(kNosound, 1);
        EXPECT_TRUE(inPlace) << sys::ErrorText(inPlace.error) << " at " << inPlace.place;
        const WriteResult added = WriteSetting(kPagesync, 1);
        EXPECT_TRUE(added) << sys::ErrorText(added.error) << " at " << added.place;
        EXPECT_EQ(settings_file::Read(),
                  "[DirectX Errors]\r\nnosound=1\r\npagesync=1\r\n[Game]\r\nlevel=3\r\n");
        EXPECT_EQ(CopiesBeside(), std::vector<std::string>{});
    }
    EXPECT_EQ(LinuxOutput("ls -A '" + elsewhere + "'"), "")
        << "a proof stayed where the link as %TEMP% leads";
    SetEnvironmentVariableA("TMP", saved);
    SetEnvironmentVariableA("TEMP", savedTemp);
    DeleteFileA("c:\\kastru-a-file");
    LinuxOutput("rm -rf '" + elsewhere + "' '" + UnixPath(L"c:\\") + "/kastru-temp-link'");
}

// While it lives, no file to prove new bytes in can be made: %TEMP% leads nowhere, and every name
// of a copy beside the settings file is taken.
class NoPlaceForAProof {
public:
    NoPlaceForAProof()
    {
        GetEnvironmentVariableA("TMP", tmp_, sizeof tmp_);
        GetEnvironmentVariableA("TEMP", temp_, sizeof temp_);
        SetEnvironmentVariableA("TMP", "c:\\kastru-no-such-folder");
        SetEnvironmentVariableA("TEMP", "c:\\kastru-no-such-folder");
        for (int n = 0; n < made_files::kNumbers; ++n)
            EXPECT_TRUE(CreateDirectoryA(Taken(n).c_str(), nullptr)) << Taken(n);
    }
    ~NoPlaceForAProof()
    {
        for (int n = 0; n < made_files::kNumbers; ++n)
            RemoveDirectoryA(Taken(n).c_str());
        SetEnvironmentVariableA("TMP", tmp_);
        SetEnvironmentVariableA("TEMP", temp_);
    }

private:
    static std::string Taken(int n) { return made_files::Path(made_files::kCopy, std::to_string(n)); }

    char tmp_[MAX_PATH] = {};
    char temp_[MAX_PATH] = {};
};

// With no place left where a proof could be made (%TEMP% missing, every name of a file beside the
// settings file taken by a folder), only a state whose exact bytes the platform's reader has read in
// this process can be written: after the read at the start and one proof, a toggle back and forth lands, a
// state never read is refused, and so is one whose file another program changed meanwhile. A refused write
// leaves the file as it was.
TEST_F(SettingsWrite, AStateReadBeforeNeedsNoNewProof)
{
    const std::string start = "[DirectX Errors]\r\nnosound=0\r\npagesync=0\r\n";
    settings_file::Write(start);
    {
        // Read as the dialog reads it when it opens.
        const SettingsReading reading;
        EXPECT_EQ(ReadSettings()[kNosound], 0);
    }
    ASSERT_TRUE(WriteSetting(kNosound, 1));

    std::optional<NoPlaceForAProof> noPlace;
    noPlace.emplace();
    const struct {
        const char *what;
        const Setting &setting;
        int value;
        bool lands;
    } clicks[] = {
        {"back to the state the write started from", kNosound, 0, true},
        {"on again, to the state proved first", kNosound, 1, true},
        {"off again", kNosound, 0, true},
        {"a state never read", kPagesync, 1, false},
    };
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.what);
        const std::string before = settings_file::Read().value_or("");
        const WriteResult result = WriteSetting(click.setting, click.value);
        EXPECT_EQ(static_cast<bool>(result), click.lands)
            << sys::ErrorText(result.error) << " at " << result.place;
        if (click.lands) {
            EXPECT_EQ(ReadSetting(click.setting), click.value);
            EXPECT_EQ(result.stored[click.setting], click.value);
        } else {
            EXPECT_EQ(settings_file::Read(), before);
        }
    }
    // Another program's change, of a byte the reader never sees, makes the state one never read.
    settings_file::Write(start + "; theirs\r\n");
    EXPECT_FALSE(WriteSetting(kNosound, 1)) << "a changed file was taken for one read before";
    EXPECT_EQ(settings_file::Read(), start + "; theirs\r\n");

    noPlace.reset();
    const WriteResult proved = WriteSetting(kNosound, 1);
    EXPECT_TRUE(proved) << sys::ErrorText(proved.error);
}

// `file` followed by other programs' sections up to 640 KB: large enough that the write lets its
// bytes go while the reader parses a proof.
std::string OfOtherSectionsTo640K(std::string file)
{
    for (int n = 0; file.size() < (640 << 10); ++n)
        file += "[Other " + std::to_string(n) + "]\r\nkey=" + std::string(60, 'a' + n % 26) + "\r\n";
    return file;
}

// A Linux program can write the file while a write holds it against Windows programs: here while the
// reader parses the proof of a click, on a file remembered whole afterwards. Whenever the change
// comes, the values the next write reports are those the file holds; a write that took the bytes
// again from the file after the parse would report what the reader never read there.
TEST_F(SettingsWrite, ALinuxProgramsChangeDuringAProofIsNotTakenForWhatTheReaderRead)
{
    const std::string file =
        OfOtherSectionsTo640K("[DirectX Errors]\r\nlanguage=1\r\npagesync=1\r\nnosound=0\r\n");
    const size_t digit = file.find("pagesync=1") + std::strlen("pagesync=");
    const std::string target = UnixPath(L"c:\\dxerror.ini");
    ASSERT_FALSE(target.empty());
    int wrong = 0;
    // From before the click to after its proof, in steps of 3 ms.
    for (int delayMs = 0; delayMs <= 150; delayMs += 3) {
        settings_file::Write(file);
        {
            const SettingsReading reading;
            ReadSettings();
        }
        char sleep[16];
        std::snprintf(sleep, sizeof sleep, "%d.%03d", delayMs / 1000, delayMs % 1000);
        ASSERT_TRUE(StartLinuxProgram("/bin/sh -c \"sleep " + std::string(sleep) + "; printf 0 | dd of='" +
                                      target + "' bs=1 seek=" + std::to_string(digit) +
                                      " conv=notrunc status=none\""));
        const WriteResult click = WriteSetting(kNosound, 1);
        for (int waited = 0; waited < 200 && settings_file::Read().value_or("").substr(digit, 1) != "0";
             ++waited)
            Sleep(10);
        const WriteResult next = WriteSetting(kTrailbug, 1);
        std::string differs;
        for (const Setting &setting : kSettings)
            if (next.stored[setting] != ReadSetting(setting))
                differs += std::string(" ") + setting.key;
        if (!click || !next || !differs.empty()) {
            ++wrong;
            ADD_FAILURE() << "Linux program's change after " << delayMs << " ms: "
                          << (!click || !next ? "a write failed"
                                              : "reported otherwise than the file holds:" + differs);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The states one click leads to, proved ahead while the dialog waits for the player: the click then
// lands where no file to prove it in can be made, and so does the click back to where it started.
// Where there is no file, the first click still needs a name for its copy: a file is never made at
// its own name, where a crash could leave it empty, so without one it is refused and none appears.
TEST_F(SettingsWrite, StatesProvedAheadNeedNoProofAtTheClick)
{
    const std::string file = "[Game]\r\nlevel=3\r\n[DirectX Errors]\r\nlanguage=1\r\nhighspeed=0\r\n"
                             "pagesync=1\r\nnosound=0\r\ntrailbug=0\r\n";
    // Large enough that its bytes are let go while the reader parses each proof and are made again
    // from the proof's file: a click finds them equal to the file only where that gave them back
    // byte for byte.
    const std::string large = OfOtherSectionsTo640K(file);
    const struct {
        const char *what;
        std::optional<std::string> start;
        int values[std::size(kSettings)]; // in the order of kSettings
    } starts[] = {
        {"a file", file, {1, 0, 1, 0, 0}},
        {"a file of 640 KB", large, {1, 0, 1, 0, 0}},
        {"no file", std::nullopt, {1, 1, 0, 0, 0}},
    };
    for (const auto &start : starts) {
        for (const Setting &setting : kSettings) {
            SCOPED_TRACE(std::string(start.what) + ", " + setting.key);
            if (start.start)
                settings_file::Write(*start.start);
            else
                settings_file::Clear();
            {
                const SettingsReading reading;
                ReadSettings();
            }
            int proved = 0;
            while (proved < 10 && ProveNextState())
                ++proved;
            EXPECT_EQ(proved, 5) << "one state for each setting";

            const NoPlaceForAProof noPlace;
            const int was = start.values[static_cast<size_t>(setting.id)];
            const WriteResult result = WriteSetting(setting, 1 - was);
            if (!start.start) {
                EXPECT_FALSE(result) << "a file was made at its own name";
                EXPECT_FALSE(settings_file::Exists());
                continue;
            }
            EXPECT_TRUE(result) << sys::ErrorText(result.error) << " at " << result.place;
            EXPECT_EQ(ReadSetting(setting), 1 - was);
            const WriteResult back = WriteSetting(setting, was);
            EXPECT_TRUE(back) << sys::ErrorText(back.error) << " at " << back.place;
            EXPECT_EQ(settings_file::Read(), start.start);
        }
    }
    // The proof is of the bytes: once another program changed them, nothing proved ahead counts.
    settings_file::Write(file);
    {
        const SettingsReading reading;
        ReadSettings();
    }
    while (ProveNextState()) {
    }
    settings_file::Write(file + "; theirs\r\n");
    const NoPlaceForAProof noPlace;
    EXPECT_FALSE(WriteSetting(kNosound, 1)) << "a changed file was taken for one proved ahead";
    EXPECT_EQ(settings_file::Read(), file + "; theirs\r\n");
}

// What writes that were ended in the middle leave under the copies' names goes with the next
// write; a link at such a name (under Wine, removing it by its name would remove what it leads to)
// and the file it leads to stay.
TEST_F(SettingsWrite, LeftoversOfEndedWritesGoAndNothingElse)
{
    const char *victim = "c:\\kastru-someone-elses.txt";
    ASSERT_NO_FATAL_FAILURE(PutText(victim, "theirs"));
    using enum made_files::Kind;
    const std::string leftovers[] = {made_files::Path(kCopy, "0"), made_files::Path(kCopy, "1"),
                                     made_files::Path(kCopy, "3"), made_files::Path(kOldFile, "0")};
    for (const std::string &path : leftovers)
        ASSERT_NO_FATAL_FAILURE(PutText(path.c_str(), "[DirectX Errors]\r\nnosound=1\r\n"));
    const std::string drive = UnixPath(L"c:\\");
    const std::string link = made_files::Path(kCopy, "2");
    LinuxOutput("ln -s '" + drive + "/kastru-someone-elses.txt' '" + drive + "/" +
                made_files::Name(kCopy, "2") + "'");
    ASSERT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES);
    settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n[Game]\r\nlevel=3\r\n");

    const WriteResult result = WriteSetting(kNosound, 1);
    ASSERT_TRUE(result) << sys::ErrorText(result.error) << " at " << result.place;
    EXPECT_EQ(ReadSetting(kNosound), 1);
    EXPECT_EQ(CopiesBeside(), std::vector<std::string>{made_files::Name(kCopy, "2")});
    EXPECT_EQ(GetFileAttributesA(made_files::Path(kOldFile, "0").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(TextOf(victim), "theirs");
    DeleteFileA(link.c_str());
    DeleteFileA(victim);
}

// Where every name for the old file's second name is taken by something no sweep removes (here
// folders; a scanner holding old files does it for a while), the write sweeps before it gives the
// name up, and the copy it has made by then stays: the line goes in through it.
TEST_F(SettingsWrite, AWriteThatFindsEveryNameOfTheOldFileTakenKeepsItsCopy)
{
    std::vector<std::string> taken;
    for (int n = 0; n < made_files::kNumbers; ++n)
        taken.push_back(made_files::Path(made_files::kOldFile, std::to_string(n)));
    for (const std::string &path : taken)
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    settings_file::Write("[DirectX Errors]\r\nlanguage=1\r\n[Game]\r\nlevel=3\r\n");

    const WriteResult result = WriteSetting(kNosound, 1);
    for (const std::string &path : taken)
        RemoveDirectoryA(path.c_str());
    ASSERT_TRUE(result) << sys::ErrorText(result.error) << " at " << result.place;
    EXPECT_EQ(ReadSetting(kNosound), 1);
    EXPECT_EQ(GetPrivateProfileIntA("Game", "level", 0, settings_file::kPath), 3u);
    EXPECT_EQ(CopiesBeside(), std::vector<std::string>{});
}

// After a refused write the caller learns what the file holds, which another program may have
// changed since the dialog read it.
TEST_F(SettingsWrite, ARefusedWriteTellsWhatTheFileHolds)
{
    settings_file::Write("[DirectX Errors]\r\nnosound=1\r\npagesync=1\r\n");
    const HANDLE game = CreateFileA(settings_file::kPath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    const WriteResult result = WriteSetting(kTrailbug, 1);
    CloseHandle(game);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(result.place, settings_file::kPath);
    ASSERT_TRUE(result.storedRead);
    EXPECT_EQ(result.stored[kNosound], 1);
    EXPECT_EQ(result.stored[kPagesync], 1);
    EXPECT_EQ(result.stored[kTrailbug], 0);
}

DWORD WINAPI CloseSoon(void *file)
{
    Sleep(200);
    CloseHandle(static_cast<HANDLE>(file));
    return 0;
}

// The wait cursor is shown for a file too large to be remembered, and for no other.
TEST_F(SettingsWrite, AWriteTakesAWhileOnlyForALargeFile)
{
    settings_file::Clear();
    EXPECT_FALSE(WriteTakesAWhile()) << "no file";
    settings_file::Write("[DirectX Errors]\r\nnosound=1\r\n");
    EXPECT_FALSE(WriteTakesAWhile()) << "a small file";
    settings_file::Write(std::string(4 << 20, ';'));
    EXPECT_FALSE(WriteTakesAWhile()) << "4 MB, the largest remembered";
    settings_file::Write(std::string((4 << 20) + 1, ';'));
    EXPECT_TRUE(WriteTakesAWhile()) << "a byte more";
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
    // Another program is using the file, which the player can act on; not a want of rights.
    EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << sys::ErrorText(refused.error);
    EXPECT_FALSE(refused.wantOfRights);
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

// A symbolic link in the file's place that leads out of c:\\ is not followed: what it leads to is
// someone else's file, which Wine would delete for the link.
TEST_F(SettingsRemove, ALinkIsRefusedAndWhatItLeadsToStays)
{
    const std::string elsewhere = LinuxOutput("mktemp -d");
    ASSERT_FALSE(elsewhere.empty());
    const std::string drive = UnixPath(L"c:\\");
    const struct {
        const char *what;
        std::string target;
    } links[] = {
        {"a link out of the drive", elsewhere + "/theirs.ini"},
        {"a link to a file of the drive", drive + "/kastru-theirs.ini"},
    };
    for (const auto &link : links) {
        SCOPED_TRACE(link.what);
        LinuxOutput("printf theirs > '" + link.target + "' && ln -sfn '" + link.target + "' '" + drive +
                    "/dxerror.ini'");
        ASSERT_TRUE(settings_file::Exists());
        try {
            RemoveSettingsFile();
            ADD_FAILURE() << "no exception";
        } catch (const CFileException &e) {
            EXPECT_EQ(e.osError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        EXPECT_EQ(LinuxOutput("cat '" + link.target + "'"), "theirs");
        LinuxOutput("rm -f '" + link.target + "' '" + drive + "/dxerror.ini'");
    }
    LinuxOutput("rm -rf '" + elsewhere + "'");
}

// A Linux program that swaps the name between a file and a link to someone else's file, at any
// moment, also while the removal runs: what goes is never what the link leads to.
TEST_F(SettingsRemove, ANameSwappedForALinkWhileItIsRemovedHarmsNothing)
{
    const std::string drive = UnixPath(L"c:\\");
    const std::string victim = drive + "/kastru-victim.ini";
    LinuxOutput("printf theirs > '" + victim + "'");
    const std::string swapper =
        LinuxOutput("cd '" + drive +
                    "' && (while :; do printf '[DirectX Errors]\\r\\n' > dxerror.swap && "
                    "mv -f dxerror.swap dxerror.ini; ln -sfn '" +
                    victim +
                    "' dxerror.swapl && mv -Tf dxerror.swapl dxerror.ini; "
                    "done) > /dev/null 2>&1 & echo $!");
    ASSERT_FALSE(swapper.empty());
    int removed = 0;
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        Sleep(round % 3);
        try {
            RemoveSettingsFile();
            ++removed;
        } catch (const CFileException &) {
            ++refused;
        }
    }
    LinuxOutput("kill " + swapper + "; sleep 0.1; rm -f '" + drive + "/dxerror.ini' '" + drive +
                "/dxerror.swap' '" + drive + "/dxerror.swapl'");
    std::printf("%d removals done, %d refused\n", removed, refused);
    EXPECT_EQ(LinuxOutput("cat '" + victim + "'"), "theirs");
    LinuxOutput("rm -f '" + victim + "'");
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
