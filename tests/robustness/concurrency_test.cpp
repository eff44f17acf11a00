// What happens while a write is under way, with real processes: a writer or the real dialog ended at
// random moments, a game reading all the while, two writers, two starts of the program. Each case
// counts damaged files, missed keys, lost writes and false reports, and expects none.
#include "app/system.h"
#include "resources/resource.h"
#include "settings/settings.h"

#include "dialog_view.h"
#include "load_rounds.h"
#include "made_files.h"
#include "process.h"
#include "random_settings_file.h"
#include "seed.h"
#include "settings_file.h"
#include "worker_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

uint32_t Seed()
{
    return SeedOr(1998);
}

// About a megabyte in the profile functions' own form, as any file is once they have written it:
// other programs' sections and comments around ours, which holds all five keys.
std::string BigFile(const char *pagesync)
{
    std::string file = "; settings of the games on this machine\r\n";
    for (int section = 0; section < 1000; ++section) {
        if (section == 500)
            file.append("[DirectX Errors]\r\nlanguage=0\r\nhighspeed=1\r\npagesync=")
                .append(pagesync)
                .append("\r\nnosound=0\r\ntrailbug=0\r\n");
        file.append("[Program ").append(std::to_string(section)).append("]\r\n");
        for (int key = 0; key < 10; ++key)
            file.append("key")
                .append(std::to_string(key))
                .append("=")
                .append(80, 'a' + key % 26)
                .append("\r\n");
        file.append("; written by program ").append(std::to_string(section)).append("\r\n");
    }
    return file.append("; the end of the file\r\n");
}

int CountDialogs()
{
    int dialogs = 0;
    for (HWND window = FindWindowExW(nullptr, nullptr, L"#32770", kDialogCaption); window;
         window = FindWindowExW(nullptr, window, L"#32770", kDialogCaption))
        dialogs += !GetWindow(window, GW_OWNER) && IsWindowVisible(window);
    return dialogs;
}

class Concurrency : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        std::printf("seed %u (KASTRU_SEED=n replays)\n", Seed());
    }

    // The file is the old one or the new one, whole; counts it otherwise.
    void ExpectOneOf(const std::string &was, const std::string &now, int &damaged)
    {
        const std::string file = settings_file::Read().value_or("<no file>");
        if (file != was && file != now) {
            ++damaged;
            ADD_FAILURE() << "the file is neither the old one nor the new one (" << file.size() << " bytes)";
        }
    }
};

TEST_F(Concurrency, AWriterEndedAtRandomMomentsLeavesTheOldFileOrTheNew)
{
    const std::string off = BigFile("0");
    const std::string on = BigFile("1");
    settings_file::Write(off);
    Random random(Seed());
    int damaged = 0;
    int hits = 0;
    // More than half of the 40 ends must hit a write to prove anything.
    const LoadRounds kills{40, 200};
    const int hitsNeeded = kills.least / 2 + 1;
    int round = 0;
    for (; kills.More(round, hits >= hitsNeeded); ++round) {
        const std::string ready = "kastru-ready-" + std::to_string(GetCurrentProcessId());
        const HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
        const Process writer("\"" + BesideThisProgram("settings_worker.exe") + "\" write pagesync " + ready);
        ASSERT_EQ(WaitForSingleObject(readyEvent, 20000), WAIT_OBJECT_0) << "the writer did not start";
        CloseHandle(readyEvent);
        WorkerCounts begunEnded(writer);
        ASSERT_TRUE(begunEnded.Open());
        Sleep(random.Below(400));
        // Ended while it runs: the moment is the seed's, the rest the scheduler's.
        writer.Kill();
        hits += begunEnded.first() != begunEnded.second();
        ExpectOneOf(off, on, damaged);
    }
    // Changes in place make no copy that an ended writer could leave behind.
    const bool was = settings_file::Read() == on;
    ASSERT_TRUE(WriteSetting(kPagesync, was ? 0 : 1));
    EXPECT_EQ(settings_file::Read(), was ? off : on);
    EXPECT_EQ(made_files::Found(made_files::kCopy, "*"), std::vector<std::string>{})
        << "a copy was left behind";
    std::printf("%d writers ended, %d of them in the middle of a write: %d damaged files\n", round, hits,
                damaged);
    if (hits < hitsNeeded)
        GTEST_SKIP() << "too few ends hit a write to prove anything: " << hits << " of " << round;
}

TEST_F(Concurrency, TheDialogEndedDuringAClickLeavesTheOldFileOrTheNew)
{
    const std::string off = BigFile("0");
    const std::string on = BigFile("1");
    settings_file::Write(off);
    Random random(Seed() + 1);
    int damaged = 0;
    int changed = 0;
    const int kills = 16;
    for (int round = 0; round < kills; ++round) {
        const std::string before = settings_file::Read().value_or("");
        ASSERT_NO_FATAL_FAILURE(ClickThenEnd(IDC_OPT_PAGESYNC, random.Below(60)));
        ExpectOneOf(off, on, damaged);
        changed += settings_file::Read() != before;
    }
    std::printf("%d dialogs ended during a click, %d after the file changed: %d damaged files\n", kills,
                changed, damaged);
}

TEST_F(Concurrency, AGameReadingAllTheWhileMissesNoKey)
{
    settings_file::Write(BigFile("0"));
    const std::string stop = "kastru-stop-" + std::to_string(GetCurrentProcessId());
    const HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, stop.c_str());
    const char *result = "c:\\kastru-reader.txt";
    const Process game("\"" + BesideThisProgram("settings_worker.exe") + "\" read " + stop + " " + result);
    Sleep(200);
    int falseReports = 0;
    // The game must have read at least 10 times meanwhile.
    const LoadRounds writes{40, 400};
    const int roundsNeeded = 10;
    WorkerCounts gameRounds(game);
    int i = 0;
    for (; writes.More(i, gameRounds.first() >= roundsNeeded); ++i) {
        const int value = i % 2 ? 0 : 1;
        const WriteResult written = WriteSetting(kPagesync, value);
        const int now = ReadSetting({kPagesync.id, kPagesync.key, -1});
        if (!written || now != value) {
            ++falseReports;
            ADD_FAILURE() << "write " << i << " reported " << (written ? "saved" : "failed")
                          << ", the file holds " << now;
        }
    }
    SetEvent(stopEvent);
    EXPECT_EQ(game.Wait(20000), 0u);
    CloseHandle(stopEvent);
    long rounds = 0;
    long missed = -1;
    long strange = -1;
    std::sscanf(WorkerResult(result).c_str(), "%ld %ld %ld", &rounds, &missed, &strange);
    std::printf(
        "%d writes while a game read the five keys %ld times: %ld keys missed, %ld strange values, %d "
        "false reports\n",
        i, rounds, missed, strange, falseReports);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(strange, 0);
    if (rounds < roundsNeeded)
        GTEST_SKIP() << "the game hardly read: " << rounds << " times in " << i << " writes";
}

// A program that opens every new or changed file for a moment, as a virus scanner or an indexer
// does, with any sharing: writes that change the file in place and writes that add a line (through
// a copy) wait for it, and none fails.
TEST_F(Concurrency, AProgramThatOpensEveryChangedFileForAMomentFailsNoWrite)
{
    const std::string without = "[DirectX Errors]\r\nlanguage=1\r\n[Sound]\r\nvolume=8\r\n";
    settings_file::Write(without);
    const std::string stop = "kastru-stop-" + std::to_string(GetCurrentProcessId());
    const HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, stop.c_str());
    const char *result = "c:\\kastru-scanner.txt";
    const Process scanner("\"" + BesideThisProgram("settings_worker.exe") + "\" scan " +
                          std::to_string(Seed()) + " " + stop + " " + result);
    Sleep(200);
    int failed = 0;
    // The scanner must have looked at half of the 40 writes' files at least.
    const LoadRounds writes{40, 400};
    const int looksNeeded = writes.least / 2;
    WorkerCounts looks(scanner);
    int i = 0;
    for (; writes.More(i, looks.first() >= looksNeeded); ++i) {
        // Every fourth write adds the key's line again; the others change its value in place.
        if (i % 4 == 0) {
            for (int tries = 0; tries < 500 && !settings_file::TryWrite(without); ++tries)
                Sleep(2);
        }
        const WriteResult written = WriteSetting(kNosound, i % 2);
        // Read as the dialog reads: held open, waited for while the scanner holds it alone, so
        // that the read meets the file and not the scanner.
        const SettingsReading reading;
        ASSERT_EQ(reading.error(), static_cast<DWORD>(ERROR_SUCCESS))
            << "write " << i << ": the file stayed held";
        if (!written || ReadSetting({kNosound.id, kNosound.key, -1}) != i % 2) {
            ++failed;
            ADD_FAILURE() << "write " << i << ": "
                          << (written ? L"the file does not hold it" : sys::ErrorText(written.error))
                          << " (at " << written.place << ")";
        }
    }
    SetEvent(stopEvent);
    EXPECT_EQ(scanner.Wait(20000), 0u);
    CloseHandle(stopEvent);
    long opened = -1;
    std::sscanf(WorkerResult(result).c_str(), "%ld", &opened);
    std::printf("%d writes while another program opened %ld changed files for a moment: %d failed\n", i,
                opened, failed);
    EXPECT_EQ(failed, 0);
    if (opened < looksNeeded)
        GTEST_SKIP() << "the scanner hardly looked: " << opened << " files in " << i << " writes";
}

TEST_F(Concurrency, TwoWritersLoseNothing)
{
    std::string expected = BigFile("0");
    settings_file::Write(expected);
    const int count = 20;
    const char *results[] = {"c:\\kastru-writer-1.txt", "c:\\kastru-writer-2.txt"};
    const char *keys[] = {"nosound", "trailbug"};
    {
        const Process first("\"" + BesideThisProgram("settings_worker.exe") + "\" writes " + keys[0] + " " +
                            std::to_string(count) + " " + results[0]);
        const Process second("\"" + BesideThisProgram("settings_worker.exe") + "\" writes " + keys[1] + " " +
                             std::to_string(count + 1) + " " + results[1]);
        EXPECT_EQ(first.Wait(60000), 0u);
        EXPECT_EQ(second.Wait(60000), 0u);
    }
    int failed[2] = {-1, -1};
    int last[2] = {-1, -1};
    for (int i = 0; i < 2; ++i)
        std::sscanf(WorkerResult(results[i]).c_str(), "%d %d", &failed[i], &last[i]);
    int lost = 0;
    for (int i = 0; i < 2; ++i) {
        const int now = static_cast<int>(GetPrivateProfileIntA(kSettingsSection, keys[i], -1, kSettingsPath));
        lost += now != last[i];
        EXPECT_EQ(now, last[i]) << keys[i] << ": the last write was lost";
        EXPECT_EQ(failed[i], 0) << keys[i] << ": writes failed";
        const std::string line = std::string(keys[i]) + "=";
        expected.replace(expected.find(line) + line.size(), 1, std::to_string(last[i]));
    }
    const bool damaged = settings_file::Read() != expected;
    EXPECT_FALSE(damaged) << "the file changed elsewhere";
    std::printf("two writers, %d and %d writes: %d failed, %d lost, %d damaged files\n", count, count + 1,
                failed[0] + failed[1], lost, damaged ? 1 : 0);
}

// The window in front, given up to two seconds to become `expected`: Wine 10 brings a window to the
// front a few milliseconds after the process that asked for it has ended, Wine 8 before.
HWND ForegroundOnceSettled(HWND expected)
{
    HWND front = GetForegroundWindow();
    for (int tries = 0; tries < 400 && front != expected; ++tries) {
        Sleep(5);
        front = GetForegroundWindow();
    }
    return front;
}

TEST_F(Concurrency, ASecondStartShowsTheRunningDialogAndEnds)
{
    settings_file::Write("[DirectX Errors]\r\nlanguage=1\r\n");
    const Process first("\"" + BesideThisProgram("Kastru.exe") + "\"");
    const HWND dialog = WaitForProgramDialog(first.id());
    ASSERT_NE(dialog, nullptr);
    SetForegroundWindow(GetDesktopWindow());

    int secondDialogs = 0;
    {
        const Process second("\"" + BesideThisProgram("Kastru.exe") + "\"");
        DWORD code = STILL_ACTIVE;
        for (int tries = 0; tries < 2000 && code == STILL_ACTIVE; ++tries) {
            secondDialogs += ProgramDialog(second.id()) != nullptr;
            code = second.Wait(5);
        }
        EXPECT_EQ(code, 0u) << "the second start did not end";
    }
    EXPECT_EQ(secondDialogs, 0) << "the second start showed a dialog";
    EXPECT_EQ(ForegroundOnceSettled(dialog), dialog) << "the running dialog did not come to the front";

    // With the removal's question open, the question is what comes to the front.
    PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    HWND question = nullptr;
    for (int tries = 0; tries < 2000 && !question; ++tries) {
        question = GetLastActivePopup(dialog) != dialog ? GetLastActivePopup(dialog) : nullptr;
        Sleep(5);
    }
    ASSERT_NE(question, nullptr) << "no question";
    SetForegroundWindow(GetDesktopWindow());
    {
        const Process third("\"" + BesideThisProgram("Kastru.exe") + "\"");
        EXPECT_EQ(third.Wait(10000), 0u);
    }
    EXPECT_EQ(ForegroundOnceSettled(question), question);
    PostMessageA(GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
    EXPECT_EQ(first.Wait(10000), 0u) << "No did not end the first";
    EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nlanguage=1\r\n");
}

TEST_F(Concurrency, TwoStartsAtOnceShowOneDialog)
{
    int extraDialogs = 0;
    for (int round = 0; round < 5; ++round) {
        const Process first("\"" + BesideThisProgram("Kastru.exe") + "\"");
        const Process second("\"" + BesideThisProgram("Kastru.exe") + "\"");
        ASSERT_NE(WaitForProgramDialog(0), nullptr);
        // Whichever started first shows the dialog; the other ends.
        int ended = 0;
        for (int tries = 0; tries < 1000 && ended == 0; ++tries) {
            extraDialogs += CountDialogs() > 1;
            ended = (first.Wait(0) != STILL_ACTIVE) + (second.Wait(0) != STILL_ACTIVE);
            Sleep(5);
        }
        EXPECT_EQ(ended, 1) << "round " << round;
        extraDialogs += CountDialogs() > 1;
        first.Kill();
        second.Kill();
        for (int tries = 0; tries < 1000 && CountDialogs() > 0; ++tries)
            Sleep(5);
    }
    EXPECT_EQ(extraDialogs, 0) << "two dialogs were open at once";
}

} // namespace
