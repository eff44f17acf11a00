#include "settings.h"

#include "key_edit.h"
#include "write_route.h"

#include "app/file_exception.h"

#include <winternl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char kSettingsFolder[] = "c:\\";
// Held around every change of the file, by every running copy of the program.
constexpr char kWriterMutex[] = "Kastru dxerror.ini writer";

// The files a write makes: the copy that takes the settings file's place, a second name for the old
// file while the copy goes in (to see what it held at the last moment), and the file a change in
// place is proved in. Their names come from a few fixed ones, so that what writes that were ended
// in the middle leave is bounded: the next write removes such a leftover, but only where the name
// leads to a plain file of one name, not through a link.
struct MadeName {
    const char *prefix;
    const char *suffix;
};
constexpr MadeName kCopyName{"dxerror.", ".new"};
constexpr MadeName kOldName{"dxerror.", ".old"};
constexpr MadeName kProofName{"kastru-proof.", ".tmp"};
constexpr char kNameDigits[] = "0123";

// How long a write or the dialog waits for a game that holds the file for a moment.
constexpr DWORD kPatienceMs = 1000;
constexpr DWORD kRetryMs = 2;
// The largest file a write takes on. The platform's reader that proves it needs about seven times
// the file (measured under Wine: 358 MB for 50 MB, 1,412 MB for 200 MB), beside the program's own
// copy of it; a 32-bit process has 2 GB, and a larger file is refused before any of that is spent.
constexpr DWORD kLargestFile = 128 << 20;
// A write that finds the file changed by another program since it read it starts again, this often.
constexpr int kStarts = 4;
constexpr DWORD kChangedMeanwhile = 0x20000000 | 2;

using Bytes = std::string;

// The profile functions keep a parsed copy of the files they used last; this drops the one of
// `path`.
void ForgetCachedFile(const char *path)
{
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
}

bool IsTransient(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Runs `attempt` until it stops failing with one of the errors of a file that another process has
// open, or until patience runs out; returns its last result.
template <class Attempt> DWORD Retrying(std::initializer_list<DWORD> transient, Attempt attempt)
{
    const DWORD started = ::GetTickCount();
    for (;;) {
        const DWORD error = attempt();
        if (std::find(transient.begin(), transient.end(), error) == transient.end() ||
            ::GetTickCount() - started >= kPatienceMs)
            return error;
        ::Sleep(kRetryMs);
    }
}

DWORD ErrorOr(DWORD fallback)
{
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    Handle &operator=(Handle &&other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    void Close()
    {
        if (*this)
            ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A function that Windows 95, 98, ME or NT 4.0 lack, looked up where it is; null where it is not.
template <class Function> Function Lookup(const char *module, const char *name)
{
    HMODULE loaded = ::GetModuleHandleA(module);
    if (!loaded)
        loaded = ::LoadLibraryA(module);
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void *>(::GetProcAddress(loaded, name)))
                  : nullptr;
}

// The native calls that rename and remove a file through a handle, on every Windows NT; Windows 9x
// has neither, nor links, nor other users' processes.
struct Native {
    using SetInformationFile = LONG(WINAPI *)(HANDLE, IO_STATUS_BLOCK *, void *, ULONG, int);
    using StatusToError = ULONG(WINAPI *)(LONG);
    SetInformationFile setInformation = Lookup<SetInformationFile>("ntdll.dll", "NtSetInformationFile");
    StatusToError statusToError = Lookup<StatusToError>("ntdll.dll", "RtlNtStatusToDosError");

    static const Native &Get()
    {
        static const Native native;
        return native;
    }
    bool Present() const { return setInformation && statusToError; }
    DWORD Set(HANDLE file, void *information, ULONG size, int kind) const
    {
        IO_STATUS_BLOCK status{};
        const LONG result = setInformation(file, &status, information, size, kind);
        return result >= 0 ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(statusToError(result));
    }
};
constexpr int kFileRenameInformation = 10;
constexpr int kFileDispositionInformation = 13;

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
    static const auto query = Lookup<QueryInformationFile>("ntdll.dll", "NtQueryInformationFile");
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
    static const FinalPathName finalPath = Lookup<FinalPathName>("kernel32.dll", "GetFinalPathNameByHandleA");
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

// Windows 9x refuses FILE_SHARE_DELETE, so no open here asks for it.
HANDLE OpenForReading(const char *path)
{
    return ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsWindows9x()
{
    return (::GetVersion() & 0x80000000) != 0;
}

// The file at `path`, opened as itself to be renamed or removed: only when it is the file `expected`
// names, or, without one, a plain file of this one name or a second name of `alsoSame`.
DWORD OpenMade(const std::string &path, const FileFacts *expected, const FileFacts *alsoSame, DWORD access,
               DWORD share, Handle &file)
{
    file = Handle(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                IsWindows9x() ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return ErrorOr(ERROR_FILE_NOT_FOUND);
    FileFacts facts;
    const bool ours =
        FactsOf(file.get(), facts) &&
        !(facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        ReachedDirectly(file.get(), path) &&
        (expected ? facts.SameFile(*expected) : facts.links == 1 || (alsoSame && facts.SameFile(*alsoSame)));
    if (!ours) {
        file.Close();
        return ERROR_FILE_EXISTS;
    }
    return ERROR_SUCCESS;
}

// Removes the file at `path` where OpenMade finds it, through the handle that checked it: nothing
// that another process put at the name since goes, and under Wine nothing a link leads to.
bool RemoveMade(const std::string &path, const FileFacts *expected, const FileFacts *alsoSame = nullptr)
{
    const Native &native = Native::Get();
    if (!native.Present())
        return ::DeleteFileA(path.c_str()) != 0;
    Handle file;
    if (OpenMade(path, expected, alsoSame, DELETE | FILE_READ_ATTRIBUTES,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, file) != ERROR_SUCCESS)
        return false;
    BOOLEAN remove = TRUE;
    return native.Set(file.get(), &remove, sizeof remove, kFileDispositionInformation) == ERROR_SUCCESS;
}

std::string MadePath(const std::string &folder, const MadeName &name, size_t n)
{
    return folder + name.prefix + kNameDigits[n] + name.suffix;
}

DWORD ReadWhole(HANDLE file, Bytes &bytes)
{
    bytes.clear();
    const DWORD size = ::GetFileSize(file, nullptr);
    try {
        if (size != INVALID_FILE_SIZE)
            bytes.reserve(size);
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            if (got == 0)
                return ERROR_SUCCESS;
            bytes.append(buffer, got);
        }
    } catch (const std::bad_alloc &) {
        Bytes().swap(bytes);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ErrorOr(ERROR_READ_FAULT);
}

// Bytes let go while the platform's reader parses a proof, which takes several times their size,
// so that the two are not held at once; and what tells the bytes read again afterwards from those
// that went: their length and an FNV-1a checksum, which any one byte changed changes, more than one
// all but by chance, in about a millisecond for a megabyte.
class LetGoBytes {
public:
    void Of(Bytes &bytes)
    {
        size_ = bytes.size();
        sum_ = Checksum(bytes);
        Bytes().swap(bytes);
    }
    explicit operator bool() const { return size_ != 0; }
    size_t size() const { return size_; }
    bool Same(const Bytes &bytes) const { return bytes.size() == size_ && Checksum(bytes) == sum_; }

private:
    static unsigned long long Checksum(const Bytes &bytes)
    {
        unsigned long long sum = 14695981039346656037ULL;
        for (const char byte : bytes)
            sum = (sum ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
        return sum;
    }

    size_t size_ = 0;
    unsigned long long sum_ = 0;
};

// The bytes of a file after an edit, as the three parts they are made of, so that no second copy
// of a large file is held.
struct Edited {
    std::string_view head;
    std::string_view bytes;
    std::string_view tail;

    Edited(std::string_view text, const KeyEdit &edit)
        : head(text.substr(0, edit.offset)), bytes(edit.bytes), tail(text.substr(edit.offset + edit.length))
    {
    }
    size_t size() const { return head.size() + bytes.size() + tail.size(); }
};

// Writes `bytes` at `offset` in one call. A write that stops short without an error is what a
// full disk does under Wine: the rest, tried once more, then names the reason.
DWORD WriteAt(HANDLE file, size_t offset, std::string_view bytes)
{
    if (::SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        ::GetLastError() != NO_ERROR)
        return ::GetLastError();
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    DWORD rest = 0;
    if (written != bytes.size() && !::WriteFile(file, bytes.data() + written,
                                                static_cast<DWORD>(bytes.size() - written), &rest, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    return written + rest == bytes.size() ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_WRITE_FAULT);
}

DWORD WriteEdited(HANDLE file, const Edited &edited)
{
    size_t at = 0;
    for (const std::string_view part : {edited.head, edited.bytes, edited.tail}) {
        if (const DWORD error = WriteAt(file, at, part); error != ERROR_SUCCESS)
            return error;
        at += part.size();
    }
    return ::SetFilePointer(file, static_cast<LONG>(at), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                   ::SetEndOfFile(file)
               ? static_cast<DWORD>(ERROR_SUCCESS)
               : ErrorOr(ERROR_WRITE_FAULT);
}

// Whether the file read from its start holds exactly `parts`, one after the other.
bool Holds(HANDLE file, std::initializer_list<std::string_view> parts)
{
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    char buffer[65536];
    auto part = parts.begin();
    size_t at = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return false;
        if (got == 0)
            break;
        for (DWORD i = 0; i < got;) {
            while (part != parts.end() && at == part->size()) {
                ++part;
                at = 0;
            }
            if (part == parts.end())
                return false;
            const size_t same = std::min<size_t>(got - i, part->size() - at);
            if (std::memcmp(buffer + i, part->data() + at, same) != 0)
                return false;
            i += static_cast<DWORD>(same);
            at += same;
        }
    }
    while (part != parts.end() && at == part->size()) {
        ++part;
        at = 0;
    }
    return part == parts.end();
}

void RemoveAllLeftovers();

// A fixed name that a file stands at already: a leftover of a write that was ended, or another's.
bool IsTaken(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Tries each of a made file's fixed names in turn until `attempt` takes one; where all are taken,
// the leftovers of ended writes are removed and the names tried once more.
template <class Attempt> DWORD FirstFreeName(const std::string &folder, const MadeName &name, Attempt attempt)
{
    DWORD error = ERROR_FILE_EXISTS;
    for (int round = 0; round < 2 && IsTaken(error); ++round) {
        if (round == 1)
            RemoveAllLeftovers();
        for (size_t n = 0; n + 1 < sizeof kNameDigits && IsTaken(error); ++n)
            error = attempt(MadePath(folder, name, n));
    }
    return error;
}

// A file this write made, under one of the fixed names: it goes when this goes, through a handle
// that reaches this very file, unless it took the settings file's place.
class MadeFile {
public:
    MadeFile() : next_(live_) { live_ = this; }
    ~MadeFile()
    {
        Remove();
        MadeFile **link = &live_;
        while (*link != this)
            link = &(*link)->next_;
        *link = next_;
    }
    MadeFile(const MadeFile &) = delete;
    MadeFile &operator=(const MadeFile &) = delete;

    // Whether a file that this write made and still has stands at `path`.
    static bool StandsAt(const std::string &path)
    {
        for (const MadeFile *made = live_; made; made = made->next_) {
            if (!made->path_.empty() && lstrcmpiA(made->path_.c_str(), path.c_str()) == 0)
                return true;
        }
        return false;
    }

    DWORD Create(const std::string &folder, const MadeName &name)
    {
        return FirstFreeName(folder, name, [this](const std::string &path) {
            file_ = Handle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_ && FactsOf(file_.get(), facts_)) {
                path_ = path;
                return static_cast<DWORD>(ERROR_SUCCESS);
            }
            const DWORD error = ErrorOr(ERROR_FILE_EXISTS);
            file_.Close();
            return error;
        });
    }
    // A second name for `file` (Windows 2000 and later, and Wine), made while `file` is held open.
    DWORD Link(const std::string &folder, const MadeName &name, const std::string &target, HANDLE file)
    {
        using CreateHardLink = BOOL(WINAPI *)(LPCSTR, LPCSTR, LPSECURITY_ATTRIBUTES);
        static const CreateHardLink link = Lookup<CreateHardLink>("kernel32.dll", "CreateHardLinkA");
        if (!link || !FactsOf(file, facts_))
            return ERROR_CALL_NOT_IMPLEMENTED;
        return FirstFreeName(folder, name, [&](const std::string &path) {
            if (!link(path.c_str(), target.c_str(), nullptr))
                return ErrorOr(ERROR_FILE_EXISTS);
            path_ = path;
            return static_cast<DWORD>(ERROR_SUCCESS);
        });
    }
    HANDLE handle() const { return file_.get(); }
    const std::string &path() const { return path_; }
    const FileFacts &facts() const { return facts_; }
    void Close() { file_.Close(); }
    // Opened again by its name for reading, and checked to be this file still.
    DWORD Reopen(DWORD access, DWORD share)
    {
        return OpenMade(path_, &facts_, nullptr, access, share, file_);
    }

    bool StillAtItsName() const
    {
        Handle file;
        return OpenMade(path_, &facts_, nullptr, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        file) == ERROR_SUCCESS;
    }
    // Whether the file at `target` is this one, reached without a link: what a rename through the
    // handle was to put there.
    bool Arrived(const std::string &target) const
    {
        Handle file(::CreateFileA(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
        FileFacts facts;
        return file && FactsOf(file.get(), facts) && facts.SameFile(facts_) &&
               ReachedDirectly(file.get(), target);
    }
    // Readies the copy to take a file's place: opened again through a handle that keeps writers
    // out, checked to be this file and to hold `parts` still, so that what takes the place is what
    // was proved.
    DWORD Prepare(std::initializer_list<std::string_view> parts)
    {
        if (!Native::Get().Present())
            return ERROR_SUCCESS;
        const DWORD error =
            OpenMade(path_, &facts_, nullptr, DELETE | SYNCHRONIZE | GENERIC_READ, FILE_SHARE_READ, moving_);
        if (error != ERROR_SUCCESS)
            return error == ERROR_FILE_EXISTS ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : error;
        return Holds(moving_.get(), parts) ? static_cast<DWORD>(ERROR_SUCCESS) : ERROR_FILE_INVALID;
    }
    // Takes `target`'s place in one step, with nothing but the rename itself: the moment between
    // letting go of the target and this is as short as the platform makes it.
    DWORD Commit(const std::wstring &ntTarget, const std::string &target, bool replace)
    {
        const Native &native = Native::Get();
        if (!native.Present())
            return MoveByName(target, replace);
        std::string information(sizeof(FILE_RENAME_INFORMATION) + 2 * ntTarget.size(), '\0');
        auto *rename = reinterpret_cast<FILE_RENAME_INFORMATION *>(information.data());
        rename->ReplaceIfExists = replace;
        rename->FileNameLength = static_cast<ULONG>(2 * ntTarget.size());
        std::memcpy(rename->FileName, ntTarget.data(), 2 * ntTarget.size());
        const DWORD error = native.Set(moving_.get(), information.data(),
                                       static_cast<ULONG>(information.size()), kFileRenameInformation);
        moving_.Close();
        if (error == ERROR_SUCCESS)
            path_.clear();
        return error;
    }

private:
    // Windows 9x has no MoveFileEx and no rename through a handle. The closest it offers is to
    // delete the file and rename the copy, which leaves a moment without a file (a game starting
    // then sees its defaults) but never a part.
    DWORD MoveByName(const std::string &target, bool replace)
    {
        if (!::MoveFileExA(path_.c_str(), target.c_str(),
                           (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) &&
            ::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
            return ::GetLastError();
        if (::GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (replace && !::DeleteFileA(target.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
                return ::GetLastError();
            if (!::MoveFileA(path_.c_str(), target.c_str()))
                return ::GetLastError();
        }
        path_.clear();
        return ERROR_SUCCESS;
    }
    void Remove()
    {
        file_.Close();
        if (!path_.empty())
            RemoveMade(path_, &facts_);
        path_.clear();
    }

    Handle file_;
    Handle moving_;
    std::string path_;
    FileFacts facts_;
    // Every MadeFile that lives, newest first: the paths of the files this write made are theirs.
    MadeFile *next_;
    static inline MadeFile *live_ = nullptr;
};

// Removes what writes ended in the middle left in `folder` under `name`. Every write runs under the
// writer mutex, so no other write still uses such a file; a sweep in the middle of a write, which
// found all of a kind's names taken, leaves the files the write made before.
void RemoveLeftovers(const std::string &folder, const MadeName &name, const FileFacts *settingsFile)
{
    for (size_t n = 0; n + 1 < sizeof kNameDigits; ++n) {
        const std::string path = MadePath(folder, name, n);
        if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && !MadeFile::StandsAt(path))
            RemoveMade(path, nullptr, settingsFile);
    }
}

// What a profile reader reads from `path` for the five settings, when it reads `value` for the one
// that was set: the key is looked up with the other value as the default, so that a file the reader
// could not open or did not find the key in does not pass.
// Where `carried` holds what the reader read from the bytes before the edit, only the set key is
// read: the edit leaves every other line byte for byte, and the reader tells a file's form by its
// first bytes, which an edit changes only where the file had no section at all.
DWORD Prove(const char *path, const Setting &set, int value, const StoredSettings *carried,
            StoredSettings &stored)
{
    if (carried)
        stored = *carried;
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        const bool isSet = kSettings[i].id == set.id;
        if (isSet || !carried)
            stored.values[i] = static_cast<int>(::GetPrivateProfileIntA(
                kSettingsSection, kSettings[i].key, isSet ? 1 - value : kSettings[i].fallback, path));
    }
    ForgetCachedFile(path);
    return stored[set] == value ? ERROR_SUCCESS : kErrorFileForm;
}

// The time a proof's file is dated back to: two seconds after the one before, for all proofs of the
// process alike.
bool NextProofDate(FILETIME &dated)
{
    static unsigned long long proofs = 0;
    SYSTEMTIME longAgo{};
    longAgo.wYear = 1998;
    longAgo.wMonth = 5;
    longAgo.wDay = 7;
    if (!::SystemTimeToFileTime(&longAgo, &dated))
        return false;
    const unsigned long long time =
        ((static_cast<unsigned long long>(dated.dwHighDateTime) << 32) | dated.dwLowDateTime) +
        20000000ULL * proofs++;
    dated.dwLowDateTime = static_cast<DWORD>(time);
    dated.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return true;
}

// Wine's profile functions trust the file they parsed last only while its time of last write lies
// more than two seconds back; dated back, a file of the proof's own is parsed once, not again for
// every key read and once more when the parse is dropped. They also trust a parse they kept of a
// file of the same name and time: each proof is dated two seconds (a FAT drive's step) after the one
// before, so that a parse whose drop failed, as when a scanner held the file, never answers for the
// next proof made under the same name.
// `beforeReading` runs once all the proof's bytes are written, before the reader parses them.
template <class BeforeReading>
DWORD ProveIn(MadeFile &proof, const Edited &edited, const Setting &set, int value,
              const StoredSettings *carried, StoredSettings &stored, BeforeReading beforeReading)
{
    DWORD error = WriteEdited(proof.handle(), edited);
    if (error == ERROR_SUCCESS)
        beforeReading();
    FILETIME dated{};
    if (error == ERROR_SUCCESS && NextProofDate(dated))
        ::SetFileTime(proof.handle(), nullptr, nullptr, &dated);
    if (error == ERROR_SUCCESS)
        error = Prove(proof.path().c_str(), set, value, carried, stored);
    // The reader opened the file by its name: what it read counts only if the name still leads to
    // this file, which no other process could then have taken away.
    if ((error == ERROR_SUCCESS || error == kErrorFileForm) && !proof.StillAtItsName())
        error = ERROR_FILE_INVALID;
    return error;
}

// A file that the proof dated back takes the settings file's place with the time it is written.
void DateNow(HANDLE file)
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(file, nullptr, nullptr, &now);
}

// The old file's access rights go to the copy on Windows NT, when both have the same owner: another
// owner's rights could lock the program's own copy out. Not under Wine: the rights it shows leave out
// the group's and the execute bits (600, 640 and 660 look alike), and rights set on a file give the
// group what they give the owner, so the copy would get more than the file allowed (640 as 770); it
// keeps the mode of a new file. Nor on Windows 9x, which has none. advapi32 is looked up, as
// Windows 9x has only stubs of these.
void KeepRights(const std::string &from, const std::string &to)
{
    using GetSecurity = BOOL(WINAPI *)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
    using SetSecurity = BOOL(WINAPI *)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
    using GetOwner = BOOL(WINAPI *)(PSECURITY_DESCRIPTOR, PSID *, LPBOOL);
    using SameSid = BOOL(WINAPI *)(PSID, PSID);
    static const auto get = Lookup<GetSecurity>("advapi32.dll", "GetFileSecurityA");
    static const auto set = Lookup<SetSecurity>("advapi32.dll", "SetFileSecurityA");
    static const auto owner = Lookup<GetOwner>("advapi32.dll", "GetSecurityDescriptorOwner");
    static const auto same = Lookup<SameSid>("advapi32.dll", "EqualSid");
    if (!get || !set || !owner || !same || IsWindows9x() ||
        Lookup<void (*)()>("ntdll.dll", "wine_get_version"))
        return;
    const auto descriptor = [&](const std::string &path, SECURITY_INFORMATION what, std::string &bytes) {
        DWORD needed = 0;
        get(path.c_str(), what, nullptr, 0, &needed);
        bytes.assign(needed, '\0');
        return needed != 0 && get(path.c_str(), what, bytes.data(), needed, &needed);
    };
    std::string old;
    std::string copy;
    PSID oldOwner = nullptr;
    PSID copyOwner = nullptr;
    BOOL defaulted = FALSE;
    if (descriptor(from, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, old) &&
        descriptor(to, OWNER_SECURITY_INFORMATION, copy) && owner(old.data(), &oldOwner, &defaulted) &&
        owner(copy.data(), &copyOwner, &defaulted) && oldOwner && copyOwner && same(oldOwner, copyOwner))
        set(to.c_str(), DACL_SECURITY_INFORMATION, old.data());
}

// Every write and the removal run one at a time across all running copies of the program. A copy
// that was ended while it held the mutex leaves it abandoned, which is as good as free.
class WriterLock {
public:
    WriterLock()
    {
        // Made once and kept for the process: the wait is all that each write needs.
        static const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, kWriterMutex);
        mutex_ = mutex;
        if (!mutex_) {
            error_ = ::GetLastError();
            return;
        }
        const DWORD waited = ::WaitForSingleObject(mutex_, 10 * kPatienceMs);
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!owned_)
            error_ = waited == WAIT_TIMEOUT ? static_cast<DWORD>(ERROR_TIMEOUT) : ErrorOr(ERROR_TIMEOUT);
    }
    ~WriterLock()
    {
        if (owned_)
            ::ReleaseMutex(mutex_);
    }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

    DWORD error() const { return error_; }

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

unsigned Bit(const Setting &setting)
{
    return 1u << static_cast<unsigned>(setting.id);
}
constexpr unsigned kEveryBit = (1u << std::size(kSettings)) - 1;

// What the platform's reader read from one state of the file: the five values, and in `read` the
// settings it read from those very bytes (the others were carried over from the state before).
struct Remembered {
    StoredSettings stored;
    unsigned read = 0;
};

// The states of the file whose exact bytes the platform's reader has read in this process: a state
// to which a click returns needs no new proof. The state the file was left in is held whole, and
// serves the next write as its bytes; a few others are held as the edit that makes them from it.
// Files larger than a few megabytes are not remembered, so that memory stays what it was.
class ProvenStates {
public:
    static ProvenStates &Get()
    {
        static ProvenStates states;
        return states;
    }

    void Forget()
    {
        Bytes().swap(bytes_);
        known_ = false;
        letGo_ = {};
        others_.clear();
    }
    // The bytes of the state held whole go while the reader parses a proof made of them, and come
    // back from the proof's file afterwards.
    void LetGo()
    {
        if (bytes_.size() > kLetGoAbove)
            letGo_.Of(bytes_);
    }
    // The bytes back from `proof`, which holds what `edit` made of them, `replaced` being what the
    // edit replaced. The proof's file can be written by others while the reader parses it: the
    // state is forgotten where what comes back is not what went.
    bool TakeBackFrom(HANDLE proof, const KeyEdit &edit, const Bytes &replaced)
    {
        const LetGoBytes went = std::exchange(letGo_, {});
        if (!went)
            return true;
        Bytes bytes;
        try {
            if (::SetFilePointer(proof, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                ReadWhole(proof, bytes) == ERROR_SUCCESS &&
                bytes.size() + edit.length == went.size() + edit.bytes.size() &&
                bytes.compare(edit.offset, edit.bytes.size(), edit.bytes) == 0 &&
                went.Same(bytes.replace(edit.offset, edit.bytes.size(), replaced))) {
                bytes_ = std::move(bytes);
                return true;
            }
        } catch (const std::bad_alloc &) {
        }
        Forget();
        return false;
    }
    // Whether `file`, of `size` bytes, holds the state held whole.
    bool HeldBy(HANDLE file, size_t size) const
    {
        return known_ && size == bytes_.size() && Holds(file, {bytes_});
    }
    const Remembered &Whole() const { return whole_; }
    // The bytes of the state held whole, lent to a write, which gives them back through Advance.
    Bytes TakeBytes()
    {
        known_ = false;
        return std::move(bytes_);
    }
    // What the reader read from the state that `edit` makes of `bytes` (the state held whole),
    // where it read `set` from it.
    std::optional<Remembered> Find(const Bytes &bytes, const KeyEdit &edit, const Setting &set) const
    {
        const auto found = [&](const Remembered &remembered) {
            return remembered.read & Bit(set) ? std::optional<Remembered>(remembered) : std::nullopt;
        };
        if (edit.KeepsLength() && bytes.compare(edit.offset, edit.length, edit.bytes) == 0)
            return found(whole_);
        for (const Other &other : others_)
            if (Same(bytes, edit, other.edit))
                return found(other.remembered);
        return std::nullopt;
    }
    // The file now holds what `edit` made of `bytes`, read as `now`: the state held whole becomes
    // that, in place, and the one before, where the reader had read it (`before`), is remembered as
    // the edit back to it.
    void Advance(Bytes &bytes, const KeyEdit &edit, const Remembered *before, const Remembered &now)
    {
        try {
            if (bytes.size() > kLargestRemembered) {
                Forget();
                return;
            }
            std::vector<Other> others;
            if (before)
                others.push_back(
                    {{edit.offset, edit.bytes.size(), bytes.substr(edit.offset, edit.length)}, *before});
            else
                others_.clear();
            for (const Other &other : others_) {
                const size_t from = std::min(other.edit.offset, edit.offset);
                const size_t to = std::max(other.edit.offset + other.edit.length, edit.offset + edit.length);
                const size_t length = to + other.edit.bytes.size() - other.edit.length - from;
                // The state the file is now in is the one held whole, not one of the others.
                if (length > kLongestDifference || others.size() == kOtherStates ||
                    Same(bytes, other.edit, edit))
                    continue;
                std::string slice(length, '\0');
                for (size_t i = 0; i < length; ++i)
                    slice[i] = At(bytes, other.edit, from + i);
                others.push_back({{from, to + edit.bytes.size() - edit.length - from, std::move(slice)},
                                  other.remembered});
            }
            bytes.replace(edit.offset, edit.length, edit.bytes);
            bytes_ = std::move(bytes);
            whole_ = now;
            others_ = std::move(others);
            known_ = true;
        } catch (const std::bad_alloc &) {
            Forget();
        }
    }
    // The bytes of the state held whole, where it is known.
    const Bytes *Known() const { return known_ ? &bytes_ : nullptr; }
    // A state that `edit` makes of the one held whole, proved before any click asked for it: it goes
    // first, before the states that earlier clicks left.
    void Add(const KeyEdit &edit, const Remembered &remembered)
    {
        try {
            others_.insert(others_.begin(), {edit, remembered});
            if (others_.size() > kOtherStates)
                others_.pop_back();
        } catch (const std::bad_alloc &) {
            Forget();
        }
    }
    // No file, which the reader reads as an empty one: each setting its default.
    void StartAbsent()
    {
        Remembered defaults{{}, kEveryBit};
        for (size_t i = 0; i < std::size(kSettings); ++i)
            defaults.stored.values[i] = kSettings[i].fallback;
        Bytes none;
        Start(none, defaults);
    }
    // A state read whole, with what the reader read from it.
    void Start(Bytes &bytes, const Remembered &now)
    {
        if (bytes.size() > kLargestRemembered)
            return Forget();
        bytes_ = std::move(bytes);
        whole_ = now;
        others_.clear();
        known_ = true;
    }

    static constexpr size_t kLargestRemembered = 4 << 20;
    // Below about half a megabyte the heap keeps what is freed for what is allocated next, and to
    // let bytes go during a parse would save nothing.
    static constexpr size_t kLetGoAbove = 512 << 10;

private:
    static constexpr size_t kOtherStates = 8;
    static constexpr size_t kLongestDifference = 4096;

    struct Other {
        KeyEdit edit;
        Remembered remembered;
    };

    // The byte at `at` of what `edit` makes of `bytes`.
    static char At(const Bytes &bytes, const KeyEdit &edit, size_t at)
    {
        if (at < edit.offset)
            return bytes[at];
        if (at < edit.offset + edit.bytes.size())
            return edit.bytes[at - edit.offset];
        return bytes[at - edit.bytes.size() + edit.length];
    }
    // Whether two edits of `bytes` make the same bytes: outside the span of both they are `bytes`.
    static bool Same(const Bytes &bytes, const KeyEdit &one, const KeyEdit &other)
    {
        if (one.bytes.size() + other.length != other.bytes.size() + one.length)
            return false;
        const size_t from = std::min(one.offset, other.offset);
        const size_t to =
            std::max(one.offset + one.length, other.offset + other.length) + one.bytes.size() - one.length;
        for (size_t at = from; at < to; ++at)
            if (At(bytes, one, at) != At(bytes, other, at))
                return false;
        return true;
    }

    Bytes bytes_;
    bool known_ = false;
    LetGoBytes letGo_;
    Remembered whole_;
    std::vector<Other> others_;
};

// The settings file as a write finds it: open, so that no one else writes it until the write is
// done, or absent.
struct Current {
    Handle file;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    Bytes bytes;
    // What the file holds where that is not `bytes`: a write that starts again from what another
    // program wrote, after its copy took the file's place.
    std::optional<Bytes> held;
    bool existed = false;
    FileFacts facts;
    // Where its bytes are: the settings file's own path, or, where that is a link, where it leads.
    std::string realPath = kSettingsPath;
    bool resolved = false;

    // What the reader read from `bytes`, where they are a state it read before; and from the new
    // state, where it read that before too.
    std::optional<Remembered> known;
    std::optional<Remembered> proven;

    const StoredSettings *Carried() const { return known ? &known->stored : nullptr; }
    // A large file's bytes are let go while the reader parses a proof, and read again afterwards
    // from the file, which no Windows program could write meanwhile. A Linux program could: where
    // the bytes read again are not those let go, the write starts again from them.
    void LetGo()
    {
        if (bytes.size() > ProvenStates::kLetGoAbove && file && !held)
            letGo.Of(bytes);
    }
    DWORD TakeBack()
    {
        const LetGoBytes went = std::exchange(letGo, {});
        if (!went)
            return ERROR_SUCCESS;
        if (::SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return ::GetLastError();
        if (const DWORD error = ReadWhole(file.get(), bytes); error != ERROR_SUCCESS)
            return error;
        return went.Same(bytes) ? static_cast<DWORD>(ERROR_SUCCESS) : kChangedMeanwhile;
    }
    LetGoBytes letGo;
    bool exists() const { return existed; }
    const Bytes &Held() const { return held ? *held : bytes; }
    // A file of more than one name (a hard link) stays one only when it is changed in place.
    bool Linked() const { return existed && facts.links > 1; }
    // Asked of the platform only by the routes that need it: under Wine it costs a look-up.
    const std::string &RealPath()
    {
        if (!resolved && file) {
            if (const std::string final = FinalPath(file.get()); !final.empty())
                realPath = final;
            resolved = true;
        }
        return realPath;
    }
    std::string folder() { return RealPath().substr(0, RealPath().find_last_of('\\') + 1); }
};

DWORD OpenHeld(Current &current)
{
    return Retrying({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}, [&] {
        current.file = Handle(::CreateFileA(kSettingsPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return current.file ? static_cast<DWORD>(ERROR_SUCCESS) : ::GetLastError();
    });
}

// %TEMP% in long names, as the platform names a file it opened: %TEMP% often holds a short name
// ("C:\\Users\\FIRSTN~1\\..."), and a file made there is checked by its name before it goes.
std::string TemporaryFolder()
{
    char folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return {};
    // The long name is asked for once for each %TEMP%: under Wine that takes a millisecond.
    static std::string asked;
    static std::string named;
    if (asked == folder && !named.empty())
        return named;
    using LongPathName = DWORD(WINAPI *)(LPCSTR, LPSTR, DWORD);
    static const LongPathName longPath = Lookup<LongPathName>("kernel32.dll", "GetLongPathNameA");
    char full[MAX_PATH + 1] = {};
    const DWORD fullLength = longPath ? longPath(folder, full, sizeof full) : 0;
    if (fullLength == 0 || fullLength >= sizeof full)
        return folder;
    asked = folder;
    named = full;
    return named;
}

// What writes ended in the middle left, wherever a write makes its files. It goes before the file is
// held: a second name of the file among it can go only while no handle keeps its removal out.
void RemoveAllLeftovers()
{
    FileFacts facts;
    std::string folder = kSettingsFolder;
    Handle look(::CreateFileA(kSettingsPath, 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | (IsWindows9x() ? 0 : FILE_SHARE_DELETE),
                              nullptr, OPEN_EXISTING, 0, nullptr));
    const bool known = look && FactsOf(look.get(), facts);
    if (const std::string final = look ? FinalPath(look.get()) : std::string(); !final.empty())
        folder = final.substr(0, final.find_last_of('\\') + 1);
    look.Close();
    RemoveLeftovers(folder, kCopyName, known ? &facts : nullptr);
    RemoveLeftovers(folder, kOldName, known ? &facts : nullptr);
    if (const std::string temporary = TemporaryFolder(); !temporary.empty())
        RemoveLeftovers(temporary, kProofName, nullptr);
}

bool leftoversSwept = false;

DWORD OpenCurrent(Current &current, WriteResult &result)
{
    // Once in each process, at its first write: every write runs under the writer mutex, so only a
    // write that was ended leaves anything, and a write that finds all of a file's names taken sweeps
    // again before it gives up.
    if (!leftoversSwept) {
        RemoveAllLeftovers();
        leftoversSwept = true;
    }
    current.attributes = ::GetFileAttributesA(kSettingsPath);
    if (current.attributes == INVALID_FILE_ATTRIBUTES) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            return ::GetLastError();
        // Without a file the reader gives each setting the default it is asked with, as for an
        // empty one; states proved from no file stay known.
        ProvenStates &states = ProvenStates::Get();
        if (const Bytes *known = states.Known(); !known || !known->empty())
            states.StartAbsent();
        current.known = states.Whole();
        current.bytes = states.TakeBytes();
        return ERROR_SUCCESS;
    }
    // Under Wine a program with root's rights could write a read-only file; Windows refuses, and
    // so does this program: the player made it read-only to keep it as it is.
    if (current.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_ACCESS_DENIED;
    DWORD error = OpenHeld(current);
    result.wantOfRights = error == ERROR_ACCESS_DENIED;
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    current.existed = true;
    if (!FactsOf(current.file.get(), current.facts))
        return ErrorOr(ERROR_READ_FAULT);
    DWORD high = 0;
    const DWORD size = ::GetFileSize(current.file.get(), &high);
    if (high != 0 || (size != INVALID_FILE_SIZE && size > kLargestFile))
        return ERROR_NOT_ENOUGH_MEMORY;
    ProvenStates &states = ProvenStates::Get();
    if (states.HeldBy(current.file.get(), size)) {
        current.known = states.Whole();
        current.bytes = states.TakeBytes();
        return ERROR_SUCCESS;
    }
    states.Forget();
    if (::SetFilePointer(current.file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return ::GetLastError();
    return ReadWhole(current.file.get(), current.bytes);
}

// The change made in the file itself: the changed bytes in one write. A line added at the end that
// does not go in whole is taken away again. A file of more names changes its length here too,
// from the edit on.
DWORD ChangeInPlace(Current &current, const KeyEdit &edit)
{
    if (!edit.KeepsLength() && !edit.AppendsTo(current.bytes.size())) {
        const Edited edited(current.bytes, edit);
        Bytes rest;
        try {
            rest.reserve(edited.bytes.size() + edited.tail.size());
        } catch (const std::bad_alloc &) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        rest.append(edited.bytes).append(edited.tail);
        if (const DWORD error = WriteAt(current.file.get(), edit.offset, rest); error != ERROR_SUCCESS)
            return error;
        return ::SetFilePointer(current.file.get(), static_cast<LONG>(edited.size()), nullptr, FILE_BEGIN) !=
                           INVALID_SET_FILE_POINTER &&
                       ::SetEndOfFile(current.file.get())
                   ? static_cast<DWORD>(ERROR_SUCCESS)
                   : ErrorOr(ERROR_WRITE_FAULT);
    }
    const DWORD error = WriteAt(current.file.get(), edit.offset, edit.bytes);
    if (error != ERROR_SUCCESS && edit.AppendsTo(current.bytes.size())) {
        ::SetFilePointer(current.file.get(), static_cast<LONG>(current.bytes.size()), nullptr, FILE_BEGIN);
        ::SetEndOfFile(current.file.get());
    }
    return error;
}

bool IsWantOfRoom(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// The proof of a change in place needs a file of the new bytes: in %TEMP%, or, where that cannot
// take it, beside the settings file. A refusal names the last place tried; `noRoom` says that the
// place beside the file, the last, had no room for it.
DWORD ProveInPlaceChange(Current &current, const KeyEdit &edit, const Setting &set, int value,
                         WriteResult &result, bool &noRoom)
{
    std::vector<std::string> places;
    if (const std::string temporary = TemporaryFolder(); !temporary.empty())
        places.push_back(temporary);
    places.push_back(current.folder());
    DWORD error = ERROR_PATH_NOT_FOUND;
    for (const std::string &place : places) {
        MadeFile proof;
        error = proof.Create(place, place == current.folder() ? kCopyName : kProofName);
        if (error == ERROR_SUCCESS) {
            error = ProveIn(proof, Edited(current.bytes, edit), set, value, current.Carried(), result.stored,
                            [&] { current.LetGo(); });
            if (const DWORD back = current.TakeBack(); back != ERROR_SUCCESS) {
                result.place = kSettingsPath;
                return back;
            }
        }
        result.place = place;
        if (error == ERROR_SUCCESS || error == kErrorFileForm)
            return error;
    }
    noRoom = IsWantOfRoom(error);
    return error;
}

// After the copy took the place: what the old file held at the very end, seen through the second
// name it was given while it was held. Differs from what the edit started from only where another
// program wrote in the moment between letting go of the file and the copy taking its place.
bool OldFileKept(MadeFile &old, const Current &current, Bytes &changed)
{
    if (old.path().empty() || old.Reopen(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != ERROR_SUCCESS)
        return true;
    if (Holds(old.handle(), {current.Held()}))
        return true;
    ::SetFilePointer(old.handle(), 0, nullptr, FILE_BEGIN);
    return ReadWhole(old.handle(), changed) != ERROR_SUCCESS;
}

// What another program wrote in the moment before a copy took the file's place, and what the copy
// brought: the write starts again from the one, if the file still holds the other.
struct Restart {
    Bytes old;
    Bytes put;
};

// The change made through a copy beside the file; `copyRefused` when the folder takes no copy for
// want of rights.
DWORD ChangeThroughCopy(Current &current, const KeyEdit &edit, const Setting &set, int value,
                        WriteResult &result, Restart &restart, bool &copyRefused)
{
    Edited edited(current.bytes, edit);
    const std::string folder = current.folder();
    const std::string realPath = current.RealPath();
    MadeFile copy;
    result.place = folder;
    DWORD error = copy.Create(folder, kCopyName);
    copyRefused = error == ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS)
        return error;
    if (current.exists())
        KeepRights(realPath, copy.path());
    error = current.proven ? WriteEdited(copy.handle(), edited)
                           : ProveIn(copy, edited, set, value, current.Carried(), result.stored,
                                     [&] { current.LetGo(); });
    if (const DWORD back = current.TakeBack(); back != ERROR_SUCCESS)
        return back;
    edited = Edited(current.bytes, edit);
    // On the disk before it replaces a file; where there was none, a power cut leaves none or a part,
    // which reads as the defaults did.
    if (error == ERROR_SUCCESS && current.exists() && !::FlushFileBuffers(copy.handle()))
        error = ::GetLastError();
    if (error != ERROR_SUCCESS)
        return error;
    if (!current.proven)
        DateNow(copy.handle());
    copy.Close();
    // The copy carries the old file's attributes into its place.
    if (current.exists() && (current.attributes & ~FILE_ATTRIBUTE_NORMAL) &&
        !::SetFileAttributesA(copy.path().c_str(), current.attributes))
        return ::GetLastError();
    MadeFile old;
    if (current.exists())
        old.Link(folder, kOldName, realPath, current.file.get());
    // A file that is open cannot be replaced, so writers are kept out until the last moment before
    // each try; a change another program made while the file was let go starts the write again.
    result.place = realPath;
    const std::string ntName = "\\??\\" + realPath;
    std::wstring ntTarget(ntName.size(), L'\0');
    ntTarget.resize(
        static_cast<size_t>(::MultiByteToWideChar(CP_ACP, 0, ntName.data(), static_cast<int>(ntName.size()),
                                                  ntTarget.data(), static_cast<int>(ntTarget.size()))));
    const DWORD started = ::GetTickCount();
    for (;;) {
        error = copy.Prepare({edited.head, edited.bytes, edited.tail});
        if (error == ERROR_SUCCESS) {
            // Not to be preempted between letting go of the file and the rename, where another
            // program's write would go to the old file.
            const HANDLE thread = ::GetCurrentThread();
            const int priority = ::GetThreadPriority(thread);
            ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
            current.file.Close();
            error = copy.Commit(ntTarget, realPath, current.exists());
            ::SetThreadPriority(thread, priority);
        }
        if (error == ERROR_SUCCESS || !IsTransient(error) || ::GetTickCount() - started >= kPatienceMs)
            break;
        ::Sleep(kRetryMs);
        if (current.file)
            continue;
        if (!current.exists()) {
            if (::GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES)
                return kChangedMeanwhile;
            continue;
        }
        error = OpenHeld(current);
        if (error == ERROR_FILE_NOT_FOUND ||
            (error == ERROR_SUCCESS && !Holds(current.file.get(), {current.Held()})))
            return kChangedMeanwhile;
        if (error != ERROR_SUCCESS)
            return error;
    }
    // A file that came into being while there was none is not replaced: the write starts again.
    if (IsTaken(error))
        return kChangedMeanwhile;
    // Under Wine a rename through a handle goes by the name the file was opened by, and a Unix
    // process, which no sharing keeps out, may have put something else at that name meanwhile:
    // then that took the file's place, and the old file goes back from its second name.
    if (error == ERROR_SUCCESS && !copy.Arrived(realPath)) {
        if (current.exists() && old.Prepare({current.Held()}) == ERROR_SUCCESS)
            old.Commit(ntTarget, realPath, true);
        return ERROR_FILE_INVALID;
    }
    if (error == ERROR_SUCCESS && current.exists() && !OldFileKept(old, current, restart.old)) {
        restart.put = Applied(current.bytes, edit);
        return kChangedMeanwhile;
    }
    return error;
}

// The change made in the file itself, after its proof: the bytes that differ, or a line at the end.
// `noRoom` where no file to prove them in could be made for want of room.
DWORD WriteInPlace(Current &current, const KeyEdit &edit, const Setting &set, int value, WriteResult &result,
                   bool &noRoom)
{
    DWORD error = current.proven ? static_cast<DWORD>(ERROR_SUCCESS)
                                 : ProveInPlaceChange(current, edit, set, value, result, noRoom);
    if (error == ERROR_SUCCESS && !edit.bytes.empty()) {
        result.place = kSettingsPath;
        error = ChangeInPlace(current, edit);
    }
    return error;
}

// Whether the file at the settings file's name is the one `facts` describe: what the platform's
// reader opened by that name was then the file held.
bool NameLeadsTo(const FileFacts &facts)
{
    const Handle look(::CreateFileA(kSettingsPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    FileFacts now;
    return look && FactsOf(look.get(), now) && now.SameFile(facts);
}

// On a disk that has no room for a file of the new bytes anywhere, a change of the same length is
// made in the file itself while it is held against writers, and the platform's reader reads it
// there; where it does not find the value, the old bytes go back, which needs no room either. The
// one case in which new bytes are in the file before the reader has read them: a game that reads
// in that moment may find a value the write then takes back.
DWORD WriteInPlaceProvedAfter(Current &current, const KeyEdit &edit, const Setting &set, int value,
                              WriteResult &result)
{
    result.place = kSettingsPath;
    DWORD error = WriteAt(current.file.get(), edit.offset, edit.bytes);
    if (error == ERROR_SUCCESS) {
        ForgetCachedFile(kSettingsPath);
        error = Prove(kSettingsPath, set, value, current.Carried(), result.stored);
        if (error == ERROR_SUCCESS && !NameLeadsTo(current.facts))
            error = ERROR_FILE_INVALID;
    }
    if (error != ERROR_SUCCESS) {
        if (const DWORD undone = WriteAt(current.file.get(), edit.offset,
                                         std::string_view(current.bytes).substr(edit.offset, edit.length));
            undone != ERROR_SUCCESS)
            return undone;
    }
    return error;
}

DWORD WriteBy(Current &current, const KeyEdit &edit, const Setting &set, int value, WriteResult &result,
              Restart &restart, WriteFacts facts);

// Where there was no file, one of bytes the reader has read already, made at the settings file's
// name and shared with no one until its bytes are in: anyone who opens it meanwhile finds none (a
// game reads its defaults) or all of them. A file that came into being meanwhile is not replaced:
// the write starts again. One that took only a part is removed, by its handle where it could have
// been swapped for another.
DWORD WriteNewFile(const KeyEdit &edit, WriteResult &result)
{
    result.place = kSettingsFolder;
    Handle file(
        ::CreateFileA(kSettingsPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        result.wantOfRights = error == ERROR_ACCESS_DENIED;
        return IsTaken(error) ? kChangedMeanwhile : error;
    }
    FileFacts facts;
    const bool known = FactsOf(file.get(), facts);
    const DWORD error = WriteAt(file.get(), 0, edit.bytes);
    file.Close();
    if (error != ERROR_SUCCESS)
        RemoveMade(kSettingsPath, known ? &facts : nullptr);
    return error;
}

// The edit that sets `set` to `value` in `bytes`, the value in decimal; none where the file's form
// allows none.
std::optional<KeyEdit> EditFor(const Bytes &bytes, const Setting &set, int value)
{
    char text[16] = {};
    std::to_chars(text, text + sizeof text - 1, value);
    return SetKeyEdit(bytes, kSettingsSection, set.key, text);
}

DWORD WriteOnce(const Setting &set, int value, WriteResult &result, Restart &restart)
{
    ProvenStates &states = ProvenStates::Get();
    Current current;
    DWORD error = OpenCurrent(current, result);
    result.place = kSettingsPath;
    if (error != ERROR_SUCCESS)
        return error;
    const bool restoring = !restart.old.empty() && current.bytes == restart.put;
    if (restoring) {
        current.known.reset();
        states.Forget();
        current.held.emplace();
        current.held->swap(current.bytes);
        current.bytes.swap(restart.old);
    }
    restart = {};
    const std::optional<KeyEdit> edit = EditFor(current.bytes, set, value);
    if (!edit) {
        states.Forget();
        return kErrorFileForm;
    }
    if (current.known)
        current.proven = states.Find(current.bytes, *edit, set);
    // What the reader read from a state proved before is what this write returns, whatever route
    // it takes.
    if (current.proven)
        result.stored = current.proven->stored;
    WriteFacts facts;
    facts.fileExists = current.exists();
    facts.keepsLength = edit->KeepsLength();
    facts.appends = edit->AppendsTo(current.bytes.size());
    facts.moreNames = current.Linked();
    facts.bytesElsewhere = restoring;
    facts.proven = current.proven.has_value();
    error = WriteBy(current, *edit, set, value, result, restart, facts);
    if (error == ERROR_SUCCESS)
        states.Advance(current.bytes, *edit, current.known ? &*current.known : nullptr,
                       current.proven ? *current.proven
                                      : Remembered{result.stored, current.known ? Bit(set) : kEveryBit});
    else
        states.Forget();
    return error;
}

DWORD WriteBy(Current &current, const KeyEdit &edit, const Setting &set, int value, WriteResult &result,
              Restart &restart, WriteFacts facts)
{
    DWORD error = ERROR_SUCCESS;
    switch (ChooseRoute(facts)) {
    case WriteRoute::ThroughCopy: {
        bool copyRefused = false;
        error = ChangeThroughCopy(current, edit, set, value, result, restart, copyRefused);
        if (!copyRefused)
            return error;
        // Where no file can be made beside the settings file (c:\ on Windows Vista and later, for
        // a program without an administrator's rights), a line that goes at its end is added there.
        facts.copyRefused = true;
        if (ChooseRoute(facts) != WriteRoute::AtTheEnd) {
            result.wantOfRights = true;
            return error;
        }
        [[fallthrough]];
    }
    case WriteRoute::InPlace:
    case WriteRoute::AtTheEnd: {
        bool noRoom = false;
        error = WriteInPlace(current, edit, set, value, result, noRoom);
        facts.noRoomForProof = noRoom;
        if (!noRoom || ChooseRoute(facts) != WriteRoute::InPlaceProvedAfter)
            return error;
        return WriteInPlaceProvedAfter(current, edit, set, value, result);
    }
    case WriteRoute::NewFile: return WriteNewFile(edit, result);
    case WriteRoute::InPlaceProvedAfter: return WriteInPlaceProvedAfter(current, edit, set, value, result);
    case WriteRoute::Refused: break;
    }
    return ERROR_ACCESS_DENIED;
}

DWORD WriteLocked(const Setting &set, int value, WriteResult &result)
{
    Restart restart;
    DWORD error = kChangedMeanwhile;
    for (int start = 0; start < kStarts && error == kChangedMeanwhile; ++start)
        error = WriteOnce(set, value, result, restart);
    return error == kChangedMeanwhile ? static_cast<DWORD>(ERROR_LOCK_VIOLATION) : error;
}

// The settings read while a SettingsReading holds the file, and the bytes it read.
struct HeldReading {
    bool active = false;
    Bytes bytes;
    FileFacts facts;
    std::optional<StoredSettings> stored;
};
HeldReading reading;

} // namespace

int ReadSetting(const Setting &setting)
{
    return static_cast<int>(
        ::GetPrivateProfileIntA(kSettingsSection, setting.key, setting.fallback, kSettingsPath));
}

StoredSettings ReadSettings()
{
    StoredSettings stored;
    for (size_t i = 0; i < std::size(kSettings); ++i)
        stored.values[i] = ReadSetting(kSettings[i]);
    if (reading.active)
        reading.stored = stored;
    return stored;
}

SettingsReading::SettingsReading()
{
    // Held against writers, where no game holds it for writing: the bytes read now are then those
    // that ReadSettings reads, and a write after it needs to prove only the set key.
    file_ = ::CreateFileA(kSettingsPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ != INVALID_HANDLE_VALUE) {
        error_ = ERROR_SUCCESS;
        held_ = true;
        DWORD high = 0;
        const DWORD size = ::GetFileSize(file_, &high);
        if (high == 0 && size <= ProvenStates::kLargestRemembered && FactsOf(file_, reading.facts) &&
            ReadWhole(file_, reading.bytes) == ERROR_SUCCESS) {
            ForgetCachedFile(kSettingsPath);
            reading.active = true;
        }
        return;
    }
    error_ = Retrying({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}, [this] {
        file_ = OpenForReading(kSettingsPath);
        return file_ != INVALID_HANDLE_VALUE ? static_cast<DWORD>(ERROR_SUCCESS) : ::GetLastError();
    });
    if (error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND) {
        error_ = ERROR_SUCCESS;
        // What no file holds needs no reading; whatever comes at the name later is compared with it.
        ProvenStates::Get().StartAbsent();
    }
}

SettingsReading::~SettingsReading()
{
    if (held_ && reading.stored) {
        // The reader opened the file by its name: what it read counts if the name leads to the file
        // held, which no other program could write meanwhile.
        const Handle look(::CreateFileA(kSettingsPath, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
        FileFacts facts;
        if (look && FactsOf(look.get(), facts) && facts.SameFile(reading.facts))
            ProvenStates::Get().Start(reading.bytes, {*reading.stored, kEveryBit});
    }
    reading = {};
    if (file_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(file_);
    // The reader's parsed copy of the file is not kept beside the program's own, nor beside the
    // parse of a proof: for a large file it is several times the file. Dropping it opens the file
    // for writing, which the handle held until now would refuse.
    ForgetCachedFile(kSettingsPath);
}

WriteResult WriteSetting(const Setting &setting, int value)
{
    WriteResult result;
    const WriterLock lock;
    result.error = lock.error();
    if (result.error == ERROR_SUCCESS)
        result.error = WriteLocked(setting, value, result);
    // A file too large to be written is too large to be read at once as well.
    if (result.error == ERROR_NOT_ENOUGH_MEMORY)
        result.storedRead = false;
    else if (result.error != ERROR_SUCCESS) {
        // What the file holds now, which another program may have changed; unknown where the file
        // cannot be read.
        const SettingsReading reading;
        result.storedRead = reading.error() == ERROR_SUCCESS;
        if (result.storedRead)
            result.stored = ReadSettings();
    }
    return result;
}

void SweepLeftovers()
{
    const WriterLock lock;
    if (lock.error() == ERROR_SUCCESS && !leftoversSwept) {
        RemoveAllLeftovers();
        leftoversSwept = true;
    }
}

bool ProveNextState()
{
    const WriterLock lock;
    ProvenStates &states = ProvenStates::Get();
    const Bytes *bytes = states.Known();
    if (lock.error() != ERROR_SUCCESS || !bytes)
        return false;
    const Remembered &whole = states.Whole();
    for (const Setting &set : kSettings) {
        // What a click on its control writes: the other of off and on, or of the two languages.
        const int value = whole.stored[set] != 0 ? 0 : 1;
        const std::optional<KeyEdit> edit = EditFor(*bytes, set, value);
        if (!edit || states.Find(*bytes, *edit, set))
            continue;
        MadeFile proof;
        const std::string temporary = TemporaryFolder();
        if (temporary.empty() || proof.Create(temporary, kProofName) != ERROR_SUCCESS)
            return false;
        const Bytes replaced = bytes->substr(edit->offset, edit->length);
        StoredSettings stored;
        const DWORD error =
            ProveIn(proof, Edited(*bytes, *edit), set, value, &whole.stored, stored, [&] { states.LetGo(); });
        if (!states.TakeBackFrom(proof.handle(), *edit, replaced) || error != ERROR_SUCCESS)
            return false;
        states.Add(*edit, {stored, Bit(set)});
        return true;
    }
    return false;
}

bool WriteTakesAWhile()
{
    // Windows 95 has no GetFileAttributesEx, and a search for the one name gives the size as well;
    // but under Wine a search takes half a millisecond, a tenth of a click, and the look-up a
    // hundredth of one.
    using AttributesEx = BOOL(WINAPI *)(LPCSTR, GET_FILEEX_INFO_LEVELS, void *);
    static const AttributesEx attributes = Lookup<AttributesEx>("kernel32.dll", "GetFileAttributesExA");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (attributes) {
        if (!attributes(kSettingsPath, GetFileExInfoStandard, &data))
            return false;
    } else {
        WIN32_FIND_DATAA found{};
        const HANDLE search = ::FindFirstFileA(kSettingsPath, &found);
        if (search == INVALID_HANDLE_VALUE)
            return false;
        ::FindClose(search);
        data.nFileSizeHigh = found.nFileSizeHigh;
        data.nFileSizeLow = found.nFileSizeLow;
    }
    return data.nFileSizeHigh != 0 || data.nFileSizeLow > ProvenStates::kLargestRemembered;
}

void RemoveSettingsFile()
{
    const WriterLock lock;
    if (lock.error() != ERROR_SUCCESS)
        CFileException::ThrowOsError(lock.error());
    // Where the file is a link that leads out of c:\, deleting it by its name would under Wine
    // delete what it leads to, someone else's file; Windows deletes the link itself.
    {
        const Handle file(OpenForReading(kSettingsPath));
        const std::string final = file ? FinalPath(file.get()) : std::string();
        if (!final.empty() && !ReachedDirectly(file.get(), kSettingsPath) &&
            !(::GetFileAttributesA(kSettingsPath) & FILE_ATTRIBUTE_REPARSE_POINT) &&
            (final.size() < 3 || lstrcmpiA(final.substr(0, 3).c_str(), kSettingsFolder) != 0))
            CFileException::ThrowOsError(ERROR_ACCESS_DENIED);
    }
    if (!::DeleteFileA(kSettingsPath))
        CFileException::ThrowOsError(::GetLastError());
    // Under Wine the file goes when its last handle closes, and a directory that refuses then is
    // not reported: the deletion succeeds and the file stays.
    if (::GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES)
        CFileException::ThrowOsError(ERROR_ACCESS_DENIED);
}
