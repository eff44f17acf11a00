// Other programs at work on the file while writes run: a game that saves its own section between
// first clicks (a line added, through a copy) and later ones (a value changed in place), with and
// without a scanner that holds every changed file for a moment; a process that swaps the files a
// write makes for links to someone else's files; writers ended in the middle of first clicks.
// Seeded; each counts what was lost, harmed, left behind or falsely reported, and expects none.
#include "app/system.h"
#include "settings/settings.h"

#include "load_rounds.h"
#include "made_files.h"
#include "process.h"
#include "random_settings_file.h"
#include "seed.h"
#include "settings_file.h"
#include "worker_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

uint32_t Seed()
{
    return SeedOr(1998);
}

// Takes the key's line out of the file, as a player editing it would, with writers kept out while
// it does, so that no change of the game's is lost to the test itself.
void TakeOutLine(const std::string &line)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 1000 && file == INVALID_HANDLE_VALUE; ++tries) {
        file = CreateFileA(settings_file::kPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            Sleep(1);
    }
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    for (const char *value : {"0", "1"}) {
        const size_t at = bytes.find(line + value + "\r\n");
        if (at != std::string::npos)
            bytes.erase(at, line.size() + 3);
    }
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    SetEndOfFile(file);
    CloseHandle(file);
}

// What the profile reader finds for nosound, read held open as the dialog reads it.
int StoredNosound()
{
    const SettingsReading reading;
    return ReadSetting({kNosound.id, kNosound.key, -1});
}

int StoredCounter()
{
    const SettingsReading reading;
    return static_cast<int>(GetPrivateProfileIntA("Game", "counter", -1, settings_file::kPath));
}

class LostChanges : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        std::printf("seed %u (KASTRU_SEED=n replays)\n", Seed());
    }
};

// The game's writes that come back undone, and clicks reported saved that the file does not hold
// or reported refused that it does: none, beside a game, and beside a game and a scanner.
TEST_F(LostChanges, AGameSavingBesideFirstAndLaterClicksLosesNothing)
{
    const struct {
        const char *what;
        bool scanner;
    } cases[] = {{"a game", false}, {"a game and a scanner", true}};
    std::string loadShort;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings_file::Clear();
        // The game's section after ours, so that a line added to ours moves the game's bytes.
        settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n[Game]\r\ncounter=0\r\nname=" +
                             std::string(2000, 'x') + "\r\n");
        const std::string stop = "kastru-lost-stop-" + std::to_string(GetCurrentProcessId());
        const HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, stop.c_str());
        const char *gameResult = "c:\\kastru-game.txt";
        const char *scanResult = "c:\\kastru-scan.txt";
        const std::string worker = "\"" + BesideThisProgram("settings_worker.exe") + "\" ";
        const Process game(worker + "game " + std::to_string(Seed()) + " " + stop + " " + gameResult);
        std::unique_ptr<Process> scanner;
        if (c.scanner)
            scanner = std::make_unique<Process>(worker + "scan " + std::to_string(Seed()) + " " + stop + " " +
                                                scanResult);
        Sleep(200);

        Random random(Seed() + (c.scanner ? 1 : 0));
        // The game must have saved at least as often as the 60 clicks.
        const LoadRounds clicking{60, 600};
        const long gameWritesNeeded = clicking.least;
        WorkerCounts gameWritesSoFar(game);
        int clicks = 0;
        int saved = 0;
        int refused = 0;
        int falseReports = 0;
        int undoneByTheGame = 0;
        int shown = -1;
        for (; clicking.More(clicks, gameWritesSoFar.first() >= gameWritesNeeded); ++clicks) {
            const int i = clicks;
            // A game that a busy machine slowed gets up to 20 ms to save before the click, so that its
            // saves and the clicks still take turns: clicking faster only keeps it out.
            for (int waited = 0; waited < 20 && gameWritesSoFar.first() < clicks; ++waited)
                Sleep(1);
            const bool first = random.Percent(50);
            if (first) {
                ASSERT_NO_FATAL_FAILURE(TakeOutLine("nosound="));
                shown = -1;
            }
            const int value = static_cast<int>(random.Below(2));
            const int counterBefore = StoredCounter();
            const WriteResult result = WriteSetting(kNosound, value);
            const int stored = StoredNosound();
            if (result) {
                ++saved;
                shown = value;
            } else {
                ++refused;
            }
            if (stored == shown)
                continue;
            // The game's profile writer reads the whole file and writes it back by its name: a click
            // that lands in between is undone by the game, as any other writer's change would be.
            // Only where the game did not write meanwhile is a wrong value the click's fault.
            if (StoredCounter() != counterBefore) {
                ++undoneByTheGame;
            } else {
                ++falseReports;
                ADD_FAILURE() << "click " << i << (first ? " (first)" : "") << ": "
                              << (result ? L"saved" : sys::ErrorText(result.error)) << ", the file holds "
                              << stored;
            }
            shown = stored;
            Sleep(random.Below(10));
        }
        SetEvent(stopEvent);
        ASSERT_EQ(game.Wait(20000), 0u);
        if (scanner) {
            EXPECT_EQ(scanner->Wait(20000), 0u);
        }
        CloseHandle(stopEvent);
        long gameWrites = -1;
        long lost = -1;
        long gameRefused = -1;
        long last = -1;
        std::sscanf(WorkerResult(gameResult).c_str(), "%ld %ld %ld %ld", &gameWrites, &lost, &gameRefused,
                    &last);
        const int kept = static_cast<int>(GetPrivateProfileIntA("Game", "counter", -1, settings_file::kPath));
        if (kept != last)
            ++lost;
        long opened = 0;
        if (scanner)
            std::sscanf(WorkerResult(scanResult).c_str(), "%ld", &opened);
        std::printf(
            "%s: %d clicks (%d saved, %d refused, %d undone by the game's own write), %d false "
            "reports; the game saved %ld times, %ld refused, %ld lost; the scanner opened %ld files\n",
            c.what, clicks, saved, refused, undoneByTheGame, falseReports, gameWrites, gameRefused, lost,
            opened);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(falseReports, 0);
        EXPECT_GE(saved, clicks / 2);
        if (gameWrites < gameWritesNeeded)
            loadShort += std::string(c.what) + ": the game hardly wrote, " + std::to_string(gameWrites) +
                         " times in " + std::to_string(clicks) + " clicks; ";
    }
    if (!loadShort.empty())
        GTEST_SKIP() << loadShort;
}

// A process that, at seeded moments, moves the files a write makes (its copy beside the file, the
// proof in %TEMP%) away and puts links to someone else's files at their names: the write goes on or
// fails, truly, and what the links lead to stays as it was, in bytes and mode.
TEST_F(LostChanges, FilesTheWriteMadeSwappedForLinksHarmNothing)
{
    const std::string drive = UnixPath(L"c:\\");
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    const std::string temp = UnixPath(temporary);
    ASSERT_FALSE(drive.empty());
    ASSERT_FALSE(temp.empty());
    const std::string victims = drive + "/kastru-victims";
    // A script of the Linux side, which counts what it did in $swaps.
    const auto shell = [](const std::string &script) {
        return std::make_unique<LinuxCommand>(script + "; echo $swaps");
    };
    // Its count, once it has ended.
    const auto counted = [](const std::unique_ptr<LinuxCommand> &script) {
        const std::optional<std::string> output = script->Output();
        EXPECT_TRUE(output) << "a script of the Linux side did not end";
        long count = 0;
        std::sscanf(output.value_or("").c_str(), "%ld", &count);
        return count;
    };
    // Two of them read-only, whose mode a write that set its copy's attributes by name would change.
    counted(shell("swaps=0; mkdir -p '" + victims + "'; for n in 0 1 2 3; do printf theirs > '" + victims +
                  "'/victim$n; done; chmod 444 '" + victims + "'/victim0 '" + victims + "'/victim1"));
    std::string names;
    for (int n = 0; n < made_files::kNumbers; ++n) {
        for (const made_files::Kind kind : made_files::kKinds)
            names += " '" + (kind == made_files::kProof ? temp : drive) + "/" +
                     made_files::Name(kind, std::to_string(n)) + "'";
    }

    Random random(Seed());
    const std::string big =
        "[DirectX Errors]\r\nlanguage=0\r\n[Game]\r\n" + std::string(400000, ';') + "\r\n";
    // At least one swap must meet a write.
    const LoadRounds writes{40, 200};
    int rounds = 0;
    long swaps = 0;
    long linksInPlace = 0;
    int falseReports = 0;
    int saved = 0;
    for (; writes.More(rounds, swaps > 0); ++rounds) {
        const int i = rounds;
        const bool first = random.Percent(50);
        if (first || !settings_file::Exists())
            settings_file::Write(big);
        const int value = static_cast<int>(random.Below(2));
        const int delayMs = static_cast<int>(random.Below(40));
        const int before = StoredNosound();
        const auto swap =
            shell("swaps=0; sleep 0." + std::to_string(1000 + delayMs).substr(1) + "; for f in" + names +
                  "; do if [ -f $f ] && [ ! -L $f ]; then mv -f $f $f.moved 2>/dev/null && ln -s '" +
                  victims + "'/victim$((swaps % 4)) $f && swaps=$((swaps + 1)); fi; done");
        const WriteResult result = WriteSetting(kNosound, value);
        swaps += counted(swap);
        const int stored = StoredNosound();
        if (result ? stored != value : stored != before) {
            ++falseReports;
            ADD_FAILURE() << "round " << i << ": " << (result ? L"saved" : sys::ErrorText(result.error))
                          << ", the file holds " << stored;
        }
        saved += result ? 1 : 0;
        // A link that a swap got into the file's place (which none should) goes before the test
        // writes the file again, through it.
        linksInPlace += counted(shell("swaps=0; [ -L '" + drive + "/dxerror.ini' ] && rm -f '" + drive +
                                      "/dxerror.ini' && swaps=1; for f in" + names +
                                      "; do rm -f $f.moved; [ -L $f ] && rm -f $f; done"));
    }
    const long harmed = counted(shell("swaps=0; cd '" + victims +
                                      "'; for n in 0 1 2 3; do mode=644; "
                                      "[ $n -lt 2 ] && mode=444; { grep -qx theirs victim$n && "
                                      "[ $(stat -c %a victim$n) = $mode ]; } || swaps=$((swaps + 1)); done"));
    // Under Wine a rename goes by the name a file was opened by, and a Unix process is kept out by no
    // sharing: a swap between the write's last check and its rename puts the link in the file's
    // place, and the write then puts a new copy there in its stead (as the test below shows at that
    // very moment).
    std::printf("%d writes (%d saved) while their files were swapped for links %ld times: %ld of 4 victims "
                "harmed, %d false reports, %ld links left in the file's place\n",
                rounds, saved, swaps, harmed, falseReports, linksInPlace);
    EXPECT_EQ(harmed, 0);
    EXPECT_EQ(falseReports, 0);
    EXPECT_EQ(linksInPlace, 0);
    counted(shell("swaps=0; rm -rf '" + victims + "'"));
    if (swaps == 0)
        GTEST_SKIP() << "no swap met a write in " << rounds << " writes";
}

// A Linux process that puts a link to someone else's file in the place of the write's copy at the
// moments the write touches it (swap_before_rename.py): just after the write made it, which it then
// writes, proves by its name and gives the old file's attributes; and at its last look before the
// rename, there also in the place of the old file's second name. The settings file's name never
// becomes a name of that file, that file keeps its bytes and its mode (read-only or not), and each
// click is saved.
TEST_F(LostChanges, LinksPutAtTheWritesNamesAsItTouchesThemChangeNoOneElsesFile)
{
    const char *script = std::getenv("KASTRU_SWAP_SCRIPT");
    ASSERT_TRUE(script) << "KASTRU_SWAP_SCRIPT names swap_before_rename.py";
    const std::string drive = UnixPath(L"c:\\");
    ASSERT_FALSE(drive.empty());
    const std::string victim = drive + "/kastru-victim";
    const char *ready = "c:\\kastru-swap.ready";
    const struct {
        const char *what;
        const char *kind;
        const char *moment;
        const char *names;
    } attacks[] = {
        {"a symbolic link at the copy's name as it is made", "symbolic", "made", "copy"},
        {"a hard link at the copy's name before the rename", "hard", "last-look", "copy"},
        {"hard links at the copy's name and the old file's second name before the rename", "hard",
         "last-look", "copy+old"},
        {"a symbolic link at the copy's name before the rename", "symbolic", "last-look", "copy"},
        {"symbolic links at the copy's name and the old file's second name before the rename", "symbolic",
         "last-look", "copy+old"},
    };
    Random random(Seed());
    for (const auto &attack : attacks) {
        SCOPED_TRACE(attack.what);
        constexpr int kRounds = 10;
        long swapped = 0;
        int inThePlace = 0;
        int harmed = 0;
        int falseReports = 0;
        int saved = 0;
        for (int round = 0; round < kRounds; ++round) {
            const char *mode = random.Percent(50) ? "444" : "644";
            LinuxOutput("printf theirs > '" + victim + "'; chmod " + mode + " '" + victim + "'");
            // Large enough that the write's last look at the copy takes a moment; without the line
            // the click adds, so that it goes through a copy.
            settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n[Game]\r\n" +
                                 std::string(100000 + random.Below(300000), ';') + "\r\n");
            const int value = static_cast<int>(random.Below(2));
            const int before = StoredNosound();
            DeleteFileA(ready);
            LinuxCommand attacker(std::string("python3 '") + script + "' '" + drive + "' '" + victim + "' " +
                                  attack.kind + " " + attack.moment + " " + attack.names + " 3 '" + drive +
                                  "/kastru-swap.ready'");
            for (int waited = 0; waited < 1000 && GetFileAttributesA(ready) == INVALID_FILE_ATTRIBUTES;
                 ++waited)
                Sleep(5);
            ASSERT_NE(GetFileAttributesA(ready), INVALID_FILE_ATTRIBUTES)
                << "the swapping process did not start";
            const WriteResult result = WriteSetting(kNosound, value);
            long swaps = 0;
            std::sscanf(attacker.Output().value_or("").c_str(), "%ld", &swaps);
            swapped += swaps;
            saved += result ? 1 : 0;
            // A name of the victim in the file's place is taken out before anything reads it.
            const std::string found =
                LinuxOutput("cd '" + drive +
                            "'; [ dxerror.ini -ef kastru-victim ] && rm -f dxerror.ini && echo place; "
                            "now=$(cat kastru-victim)$(stat -c %a kastru-victim); [ $now = theirs" +
                            mode +
                            " ] || echo harmed; "
                            "for f in dxerror.?.new dxerror.?.old; do { [ -L $f ] || [ $f -ef kastru-victim "
                            "]; } && rm -f $f; "
                            "done; rm -f kastru-swap.ready");
            if (found.find("place") != std::string::npos) {
                ++inThePlace;
                ADD_FAILURE() << "round " << round << ": c:\\dxerror.ini became a name of the victim ("
                              << mode << "); the click: "
                              << (result ? L"saved" : sys::ErrorText(result.error));
                continue;
            }
            if (found.find("harmed") != std::string::npos) {
                ++harmed;
                ADD_FAILURE() << "round " << round << ": the victim changed";
            }
            const int stored = StoredNosound();
            if (result ? stored != value : stored != before) {
                ++falseReports;
                ADD_FAILURE() << "round " << round << ": "
                              << (result ? L"saved" : sys::ErrorText(result.error)) << ", the file holds "
                              << stored;
            }
        }
        std::printf("%s: %d clicks (%d saved), %ld names swapped: %d times a name of the victim in the "
                    "file's place, %d victims harmed, %d false reports\n",
                    attack.what, kRounds, saved, swapped, inThePlace, harmed, falseReports);
        EXPECT_GT(swapped, 0) << "no swap met a write";
        // The process swaps once; the write that met it starts again and is saved.
        EXPECT_EQ(saved, kRounds);
    }
    LinuxOutput("rm -f '" + victim + "'");
}

// A Linux editor beside clicks, which no sharing keeps out, saving the file its own way: in place
// (truncated and written again) or as a new file renamed over it. Each save puts a comment line at
// the top or takes it out again, so that every offset below it moves, and takes out the trailbug
// line, so that the next click on it adds the line through a copy. Before each save it checks that
// the file still holds its last save's comment line; a click that undid it counts as a save lost.
// No save in place may be lost to a click that did not read it. Two things are counted, not held to
// none, since no write can close the moment they need: a save by a rename that lands between the
// write's last look at the name and its own rename (Wine has no rename that swaps two files), and a
// line damaged where the editor truncates the file between the write's comparison of the bytes it
// replaces and its write of them.
TEST_F(LostChanges, ALinuxEditorSavingInPlaceBesideClicksLosesNoSave)
{
    const std::string drive = UnixPath(L"c:\\");
    ASSERT_FALSE(drive.empty());
    const struct {
        const char *what;
        const char *save;
        bool everySaveKept;
    } editors[] = {
        {"saving in place", "cat kastru-editor.tmp > dxerror.ini", true},
        {"saving by a rename", "mv -f kastru-editor.tmp dxerror.ini", false},
    };
    for (const auto &editor : editors) {
        SCOPED_TRACE(editor.what);
        settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\nnosound=0\r\n");
        DeleteFileA("c:\\kastru-editor.stop");
        // The editor's saves and lost saves, printed once it is told to stop.
        LinuxCommand running(
            "cd '" + drive +
            "' && saves=0 lost=0 mine=0; while [ ! -e kastru-editor.stop ]; do "
            "has=$(grep -c '^; editor' dxerror.ini); [ \"$has\" = \"$mine\" ] || lost=$((lost + 1)); "
            "if [ \"$has\" = 0 ]; then { echo '; editor'; grep -v '^trailbug' dxerror.ini; } > "
            "kastru-editor.tmp; "
            "mine=1; else grep -v '^; editor' dxerror.ini | grep -v '^trailbug' > kastru-editor.tmp; mine=0; "
            "fi; " +
            std::string(editor.save) +
            "; saves=$((saves + 1)); sleep 0.00$((saves % 5)); done; echo $saves $lost");
        Random random(Seed());
        int clicks = 0;
        int refused = 0;
        for (; clicks < 300; ++clicks) {
            const Setting &setting = random.Percent(70) ? kNosound : kTrailbug;
            if (!WriteSetting(setting, static_cast<int>(random.Below(2))))
                ++refused;
        }
        CloseHandle(
            CreateFileA("c:\\kastru-editor.stop", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        long saves = 0;
        long lost = 0;
        std::sscanf(running.Output().value_or("").c_str(), "%ld %ld", &saves, &lost);
        DeleteFileA("c:\\kastru-editor.stop");
        DeleteFileA("c:\\kastru-editor.tmp");
        // Every line is one that the editor or a click writes, whole.
        const std::string text = settings_file::Read().value_or("");
        int damaged = 0;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end;
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const char *const whole[] = {"; editor",  "[DirectX Errors]", "language=0", "nosound=0",
                                         "nosound=1", "trailbug=0",       "trailbug=1"};
            if (std::find(std::begin(whole), std::end(whole), line) == std::end(whole))
                ++damaged;
            at = end + 1;
        }
        std::printf("%s: %d clicks (%d refused) beside %ld saves: %d lines damaged, %ld saves lost\n",
                    editor.what, clicks, refused, saves, damaged, lost);
        if (editor.everySaveKept) {
            EXPECT_EQ(lost, 0);
        }
        EXPECT_GT(saves, 0) << "the editor did not save";
    }
}

// The files that writes ended in the middle can leave, under the fixed names a write gives them.
int Leftovers(std::string *names = nullptr)
{
    int found = 0;
    for (const made_files::Kind kind : made_files::kKinds) {
        for (const std::string &name : made_files::Found(kind)) {
            ++found;
            if (names)
                *names += name + " ";
        }
    }
    return found;
}

// Writers ended at seeded moments of a first click (a line added through a copy beside the file)
// and the later ones (in place, proved in %TEMP%): the file is whole, what they leave stays within
// the fixed names, and the next program's write takes it all away.
TEST_F(LostChanges, WritersEndedInTheMiddleLeaveBoundedLeftoversThatTheNextWriteRemoves)
{
    const std::string without =
        "[DirectX Errors]\r\nlanguage=0\r\n[Game]\r\n" + std::string(1 << 20, ';') + "\r\n";
    const std::string with0 =
        "[DirectX Errors]\r\nlanguage=0\r\nnosound=0\r\n[Game]\r\n" + std::string(1 << 20, ';') + "\r\n";
    std::string with1 = with0;
    with1.replace(with1.find("nosound=0"), 9, "nosound=1");
    Random random(Seed());
    const int kills = 30;
    int damaged = 0;
    int mostLeft = 0;
    int beyondBound = 0;
    for (int round = 0; round < kills; ++round) {
        settings_file::Write(without);
        const std::string ready = "kastru-lost-ready-" + std::to_string(GetCurrentProcessId());
        const HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
        const Process writer("\"" + BesideThisProgram("settings_worker.exe") + "\" write nosound " + ready);
        ASSERT_EQ(WaitForSingleObject(readyEvent, 20000), WAIT_OBJECT_0) << "the writer did not start";
        CloseHandle(readyEvent);
        Sleep(random.Below(60));
        writer.Kill();
        writer.Wait(5000);
        const std::string now = settings_file::Read().value_or("<none>");
        if (now != without && now != with0 && now != with1) {
            ++damaged;
            ADD_FAILURE() << "round " << round << ": the file is torn (" << now.size() << " bytes)";
        }
        const int left = Leftovers();
        mostLeft = std::max(mostLeft, left);
        beyondBound += left > 12;
    }
    // The next program's first write sweeps; within one process a write sweeps again only where it
    // finds all of a file's names taken (settings_test).
    const char *next = "c:\\kastru-next.txt";
    const Process nextWriter("\"" + BesideThisProgram("settings_worker.exe") + "\" writes nosound 1 " + next);
    ASSERT_EQ(nextWriter.Wait(20000), 0u);
    long failed = -1;
    std::sscanf(WorkerResult(next).c_str(), "%ld", &failed);
    ASSERT_EQ(failed, 0) << "the next write failed";
    std::string left;
    const int afterAll = Leftovers(&left);
    std::printf("%d writers ended in the middle: %d damaged files, at most %d files left behind, %d left "
                "after the next write\n",
                kills, damaged, mostLeft, afterAll);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(beyondBound, 0);
    EXPECT_EQ(afterAll, 0) << left;
}

} // namespace
