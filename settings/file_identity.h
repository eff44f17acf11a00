#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the question which file a handle or a name reaches: its identity (volume and file index),
// its number of names, and the platform's own name of it after every link. Guarantees one answer
// to "does this name reach that file", NameReaches, for every check of the write that asks it.

// Which file a handle reaches, however it was named. On NT the volume is not asked for: under Wine
// that takes most of a millisecond, and every comparison of files is between handles that reached
// the same name directly (ReachedDirectly), so on the same volume.
struct FileFacts {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD links = 0;
    DWORD attributes = 0;

    bool SameFile(const FileFacts &other) const
    {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

bool FactsOf(HANDLE file, FileFacts &facts)
{
    using QueryInformationFile = LONG(WINAPI *)(HANDLE, IO_STATUS_BLOCK *, void *, ULONG, int);
    static const auto query = platform::Lookup<QueryInformationFile>("ntdll.dll", "NtQueryInformationFile");
    if (query) {
        constexpr int kBasic = 4;
        constexpr int kStandard = 5;
        constexpr int kInternal = 6;
        struct {
            LARGE_INTEGER times[4];
            ULONG attributes;
        } basic{};
        struct {
            LARGE_INTEGER allocated;
            LARGE_INTEGER size;
            ULONG links;
            BOOLEAN deletePending;
            BOOLEAN directory;
        } standard{};
        ULARGE_INTEGER index{};
        IO_STATUS_BLOCK status{};
        if (query(file, &status, &basic, sizeof basic, kBasic) < 0 ||
            query(file, &status, &standard, sizeof standard, kStandard) < 0 ||
            query(file, &status, &index, sizeof index, kInternal) < 0)
            return false;
        facts = {0, index.HighPart, index.LowPart, standard.links, basic.attributes};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        return false;
    facts = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nNumberOfLinks,
             info.dwFileAttributes};
    return true;
}

// The platform's own name of the file a handle reaches, after every link (Windows Vista and later,
// and Wine, which shows its links in no other way); empty where the platform cannot tell, as
// Windows before Vista, which has no links to files.
std::string FinalPath(HANDLE file)
{
    using FinalPathName = DWORD(WINAPI *)(HANDLE, LPSTR, DWORD, DWORD);
    static const auto finalPath =
        platform::Lookup<FinalPathName>("kernel32.dll", "GetFinalPathNameByHandleA");
    char name[MAX_PATH + 8] = {};
    const DWORD length = finalPath ? finalPath(file, name, sizeof name, 0) : 0;
    if (length == 0 || length >= sizeof name)
        return {};
    return std::strncmp(name, "\\\\?\\", 4) == 0 ? std::string(name + 4) : std::string(name);
}

// Whether the handle reached the file at `path` itself, not one that a link there leads to.
bool ReachedDirectly(HANDLE file, const std::string &path)
{
    const std::string final = FinalPath(file);
    return final.empty() || lstrcmpiA(final.c_str(), path.c_str()) == 0;
}

enum class Reach {
    // The name, or a link at it, leads to the file.
    ThroughLinks,
    // The file stands at the name itself.
    Directly,
};

// Whether the name `path` reaches the file `facts` describe now: what a program that opens the
// name finds is that file.
bool NameReaches(const std::string &path, const FileFacts &facts, Reach reach)
{
    const Handle look(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    FileFacts now;
    return look && FactsOf(look.get(), now) && now.SameFile(facts) &&
           (reach == Reach::ThroughLinks || ReachedDirectly(look.get(), path));
}
