// Another process at work on c:\dxerror.ini, for the concurrency tests:
//   settings_worker write KEY READY_EVENT          toggles KEY with WriteSetting until it is ended
//   settings_worker writes KEY COUNT RESULT_FILE   toggles KEY COUNT times, then writes
//                                                  "<failed writes> <last value written>"
//   settings_worker read STOP_EVENT RESULT_FILE    reads the five keys as a game does, again and
//                                                  again until told to stop, then writes
//                                                  "<rounds> <keys missed> <values that are neither 0 nor 1>"
//   settings_worker scan SEED STOP_EVENT RESULT_FILE   as a virus scanner or an indexer does: opens
//                                                  every file of c:\ that appears or changes for 2
//                                                  to 50 ms, sharing what the seed says, until told
//                                                  to stop, then writes "<files opened>"
//   settings_worker game SEED STOP_EVENT RESULT_FILE   as a game saving its state: sets the counter of
//                                                  its own section, one more each time, with the
//                                                  profile functions, until told to stop, checking
//                                                  before each write that the file still holds the
//                                                  last value it wrote, then writes
//                                                  "<writes> <writes lost> <writes refused> <last value>"
//   settings_worker once KEY VALUE                 after a start as the dialog's, one WriteSetting,
//                                                  for a trace of its system calls
//   settings_worker once-ahead KEY VALUE           the same after every state ahead is proved
//   settings_worker once-remove                    the same start, then one RemoveSettingsFile
//                                                  Each writes "kastru-call begun" to its standard
//                                                  output just before the call and "kastru-call
//                                                  returned <error>" as soon as it returns, so that
//                                                  a trace shows where the call lies.
// The modes write, read, scan and game count as they go in the shared memory named kastru-worker-<its process id>
// (WorkerCounts): "write" the writes begun and the writes ended, so that whoever ends it knows whether
// it was in the middle of one; "read" its rounds, "scan" the files it opened and "game" its writes, so
// that a test can go on until they have happened.
#include "app/file_exception.h"
#include "settings/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

struct Counts {
    volatile LONG first;
    volatile LONG second;
};

// The process's counts, which live as long as it does; none where the memory cannot be made.
Counts *SharedCounts()
{
    const std::string name = "kastru-worker-" + std::to_string(GetCurrentProcessId());
    const HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Counts), name.c_str());
    return mapping ? static_cast<Counts *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
}

bool PutResult(const char *path, const std::string &text)
{
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// One of the five, named on the command line; none for another name.
const Setting *SettingNamed(const char *key)
{
    for (const Setting &setting : kSettings)
        if (std::strcmp(setting.key, key) == 0)
            return &setting;
    return nullptr;
}

int WriteForever(const char *key, const char *readyName)
{
    const Setting *setting = SettingNamed(key);
    if (!setting)
        return 2;
    Counts *counts = SharedCounts();
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
    if (!counts || !ready)
        return 2;
    SetEvent(ready);
    for (int value = ReadSetting(*setting) != 0 ? 0 : 1;; value = 1 - value) {
        InterlockedIncrement(&counts->first);
        const WriteResult result = WriteSetting(*setting, value);
        InterlockedIncrement(&counts->second);
        if (!result)
            return 3;
    }
}

int WriteSome(const char *key, int count, const char *resultPath)
{
    const Setting *setting = SettingNamed(key);
    if (!setting)
        return 2;
    int failed = 0;
    int value = ReadSetting(*setting) != 0 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        value = 1 - value;
        if (!WriteSetting(*setting, value)) {
            ++failed;
            value = 1 - value;
        }
    }
    return PutResult(resultPath, std::to_string(failed) + " " + std::to_string(value)) ? 0 : 2;
}

int ReadLikeAGame(const char *stopName, const char *resultPath)
{
    const HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, stopName);
    Counts *counts = SharedCounts();
    if (!stop || !counts)
        return 2;
    const char *const keys[] = {"language", "highspeed", "pagesync", "nosound", "trailbug"};
    long rounds = 0;
    long missed = 0;
    long strange = 0;
    while (WaitForSingleObject(stop, 1) == WAIT_TIMEOUT) {
        for (const char *key : keys) {
            const UINT value = GetPrivateProfileIntA("DirectX Errors", key, 7, "c:\\dxerror.ini");
            missed += value == 7;
            strange += value != 7 && value != 0 && value != 1;
        }
        ++rounds;
        InterlockedIncrement(&counts->first);
    }
    return PutResult(resultPath,
                     std::to_string(rounds) + " " + std::to_string(missed) + " " + std::to_string(strange))
               ? 0
               : 2;
}

int ScanLikeAVirusScanner(unsigned seed, const char *stopName, const char *resultPath)
{
    const HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, stopName);
    const HANDLE changes = FindFirstChangeNotificationA(
        "c:\\", FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    Counts *counts = SharedCounts();
    if (!stop || changes == INVALID_HANDLE_VALUE || !counts)
        return 2;
    std::mt19937 random(seed);
    const DWORD sharing[] = {0, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SHARE_WRITE};
    std::map<std::string, FILETIME> seen;
    long opened = 0;
    const HANDLE waits[] = {stop, changes};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        FindNextChangeNotification(changes);
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA("c:\\*", &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const std::string path = std::string("c:\\") + found.cFileName;
            const auto known = seen.find(path);
            if (known != seen.end() && CompareFileTime(&known->second, &found.ftLastWriteTime) == 0)
                continue;
            seen[path] = found.ftLastWriteTime;
            const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, sharing[random() % 4], nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                continue;
            ++opened;
            InterlockedIncrement(&counts->first);
            Sleep(2 + random() % 49);
            CloseHandle(file);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    FindCloseChangeNotification(changes);
    return PutResult(resultPath, std::to_string(opened)) ? 0 : 2;
}

int PlayLikeAGame(unsigned seed, const char *stopName, const char *resultPath)
{
    const HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, stopName);
    Counts *counts = SharedCounts();
    if (!stop || !counts)
        return 2;
    const char *path = "c:\\dxerror.ini";
    std::mt19937 random(seed);
    long written = 0;
    long lost = 0;
    long refused = 0;
    int last = static_cast<int>(GetPrivateProfileIntA("Game", "counter", 0, path));
    const auto check = [&] {
        // A read that another program's hold kept from the file gives the default.
        const int now = static_cast<int>(GetPrivateProfileIntA("Game", "counter", -1, path));
        if (now != -1 && now != last) {
            ++lost;
            last = now;
        }
    };
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        check();
        if (WritePrivateProfileStringA("Game", "counter", std::to_string(last + 1).c_str(), path)) {
            ++last;
            ++written;
            InterlockedIncrement(&counts->first);
        } else {
            ++refused;
        }
        Sleep(random() % 3);
    }
    check();
    return PutResult(resultPath, std::to_string(written) + " " + std::to_string(lost) + " " +
                                     std::to_string(refused) + " " + std::to_string(last))
               ? 0
               : 2;
}

void Mark(const std::string &text)
{
    const std::string line = "kastru-call " + text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
              nullptr);
}

int CallOnce(const std::string &mode, const char *key, const char *value)
{
    const Setting *setting = key ? SettingNamed(key) : nullptr;
    if (mode != "once-remove" && !setting)
        return 2;
    // As the dialog starts: the settings read while the file is held, then the leftovers swept.
    {
        const SettingsReading reading;
        ReadSettings();
    }
    SweepLeftovers();
    if (mode == "once-ahead")
        while (ProveNextState()) {
        }
    DWORD error = ERROR_SUCCESS;
    Mark("begun");
    if (setting) {
        error = WriteSetting(*setting, std::atoi(value)).error;
    } else {
        try {
            RemoveSettingsFile();
        } catch (const CFileException &failure) {
            error = failure.osError();
        }
    }
    Mark("returned " + std::to_string(error));
    return error == ERROR_SUCCESS ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 4)
        return WriteForever(argv[2], argv[3]);
    if (mode == "writes" && argc == 5)
        return WriteSome(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "read" && argc == 4)
        return ReadLikeAGame(argv[2], argv[3]);
    if (mode == "scan" && argc == 5)
        return ScanLikeAVirusScanner(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), argv[3],
                                     argv[4]);
    if (mode == "game" && argc == 5)
        return PlayLikeAGame(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), argv[3], argv[4]);
    if ((mode == "once" || mode == "once-ahead") && argc == 4)
        return CallOnce(mode, argv[2], argv[3]);
    if (mode == "once-remove" && argc == 2)
        return CallOnce(mode, nullptr, nullptr);
    std::fprintf(stderr,
                 "usage: settings_worker write|writes|read|scan|game|once|once-ahead|once-remove ...\n");
    return 2;
}
