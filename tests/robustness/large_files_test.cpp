// Hand-edited settings files of 1, 10, 50 and 200 MB: what a write costs in time and memory, that it
// changes nothing else although the program lets go of its copy of the bytes while the reader parses
// the proof, and a file too large for the program's memory refused at once, for that reason, with
// the file kept.
#include "app/system.h"
#include "settings/settings.h"

#include "settings_file.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A file of `megabytes` MB of other programs' lines, with our section in its middle.
void WriteLargeFile(size_t megabytes)
{
    const HANDLE file = CreateFileA(settings_file::kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string block;
    for (int line = 0; block.size() < (1 << 20); ++line)
        block += "key" + std::to_string(line) + "=" + std::string(70, 'a' + line % 26) + "\r\n";
    block.resize(1 << 20);
    block.replace(block.find_last_of('\n') + 1, std::string::npos,
                  std::string(block.size() - block.find_last_of('\n') - 1, ';'));
    DWORD written = 0;
    for (size_t mb = 0; mb < megabytes; ++mb) {
        std::string chunk = "\r\n[Program " + std::to_string(mb) + "]\r\n" + block;
        if (mb == megabytes / 2)
            chunk = "\r\n[DirectX Errors]\r\nlanguage=0\r\nnosound=0\r\n" + chunk;
        ASSERT_TRUE(WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr));
    }
    CloseHandle(file);
}

size_t PeakMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize >> 20;
}

using LargeFiles = SettingsFileTest;

TEST_F(LargeFiles, AWriteOfALargeFileLandsOrIsRefusedAtOnceForWantOfMemory)
{
    const struct {
        size_t megabytes;
        bool fits;
    } cases[] = {{1, true}, {10, true}, {50, true}, {200, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.megabytes) + " MB");
        ASSERT_NO_FATAL_FAILURE(WriteLargeFile(c.megabytes));
        const std::string before = c.fits ? settings_file::Read().value_or("") : std::string();
        for (const auto &[what, setting, value] : {std::tuple{"a value changed in place", kNosound, 1},
                                                   std::tuple{"a line added", kPagesync, 1}}) {
            const DWORD started = GetTickCount();
            const WriteResult result = WriteSetting(setting, value);
            const DWORD tookMs = GetTickCount() - started;
            std::printf("%zu MB, %s: %s in %lu ms; peak working set so far %zu MB\n", c.megabytes, what,
                        result ? "saved" : "refused", static_cast<unsigned long>(tookMs), PeakMegabytes());
            if (c.fits) {
                EXPECT_TRUE(result) << what << ": " << sys::ErrorText(result.error);
            } else {
                EXPECT_FALSE(result) << what;
                EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << what;
                EXPECT_LT(tookMs, 300u) << what << ": not refused at once";
            }
        }
        if (c.fits) {
            // One line added and one byte changed: taken back out, the file is what it was.
            std::string after = settings_file::Read().value_or("");
            const size_t added = after.find("pagesync=1\r\n");
            ASSERT_NE(added, std::string::npos);
            after.erase(added, std::strlen("pagesync=1\r\n"));
            const size_t changed = after.find("nosound=1");
            ASSERT_NE(changed, std::string::npos);
            after[changed + std::strlen("nosound=")] = '0';
            EXPECT_TRUE(after == before) << "other bytes changed";
        }
        const SettingsReading reading;
        EXPECT_EQ(ReadSetting(kNosound), c.fits ? 1 : 0);
    }
}

} // namespace
