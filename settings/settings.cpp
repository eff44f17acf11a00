#include "settings.h"

#include "key_edit.h"

#include "app/file_exception.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The copies that a change of length writes beside the file before they take its place: each
// with a name of its own, so that nothing that stands at a name given in advance is written
// through or taken away. A copy that a write ended in the middle left is not removed by the next:
// under Wine, deleting a name that is a link deletes what it points to.
constexpr char kCopyFolder[] = "c:\\";
constexpr char kCopyPrefix[] = "dxerror.";
constexpr char kCopySuffix[] = ".new";
// Held around every change of the file, by every running copy of the program.
constexpr char kWriterMutex[] = "Kastru dxerror.ini writer";

// How long a write or the dialog waits for a game that holds the file for a moment.
constexpr DWORD kPatienceMs = 1000;
constexpr DWORD kRetryMs = 2;

using Bytes = std::string;

// The profile functions keep a parsed copy of the files they used last; this drops the one of
// `path`.
void ForgetCachedFile(const char *path)
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
}

// Runs `attempt` until it stops failing with one of the errors of a file that another process has
// open, or until patience runs out; returns its last result.
template <class Attempt> DWORD Retrying(std::initializer_list<DWORD> transient, Attempt attempt)
{
    const DWORD started = GetTickCount();
    for (;;) {
        const DWORD error = attempt();
        if (std::find(transient.begin(), transient.end(), error) == transient.end() ||
            GetTickCount() - started >= kPatienceMs)
            return error;
        Sleep(kRetryMs);
    }
}

DWORD ErrorOr(DWORD fallback)
{
    const DWORD error = GetLastError();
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
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Windows 9x refuses FILE_SHARE_DELETE, so no open here asks for it.
HANDLE OpenForReading(const char *path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD ReadWhole(HANDLE file, Bytes &bytes)
{
    bytes.clear();
    const DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE)
        bytes.reserve(size);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
        if (got == 0)
            return ERROR_SUCCESS;
        bytes.append(buffer, got);
    }
    return ErrorOr(ERROR_READ_FAULT);
}

// Writes `bytes` at `offset` in one call. A write that stops short without an error is what a
// full disk does under Wine: the rest, tried once more, then names the reason.
DWORD WriteAt(HANDLE file, size_t offset, std::string_view bytes)
{
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return GetLastError();
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    DWORD rest = 0;
    if (written != bytes.size() &&
        !WriteFile(file, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &rest, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    return written + rest == bytes.size() ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_WRITE_FAULT);
}

// A file that the proof dated back takes the settings file's place with the time it is written.
void DateNow(HANDLE file)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SetFileTime(file, nullptr, nullptr, &now);
}

// A file written to prove new bytes with, removed again when this goes. It is new, under a name
// that nothing held before. The profile reader that proves it opens it beside us, for writing too
// when it lets go of its parsed copy.
class ProofFile {
public:
    ProofFile() = default;
    ~ProofFile() { Remove(); }
    ProofFile(const ProofFile &) = delete;
    ProofFile &operator=(const ProofFile &) = delete;

    DWORD Create(const char *folder, const char *prefix, const char *suffix)
    {
        static unsigned serial = 0;
        for (int tries = 0; tries < 100; ++tries) {
            char name[32] = {};
            std::to_chars(name, name + 12, GetCurrentProcessId(), 16);
            const size_t length = std::strlen(name);
            name[length] = '-';
            std::to_chars(name + length + 1, name + sizeof name - 1, ++serial, 16);
            path_ = std::string(folder) + prefix + name + suffix;
            file_ = Handle(CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_)
                return ERROR_SUCCESS;
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        const DWORD error = ErrorOr(ERROR_FILE_EXISTS);
        // A name this did not make is not this one's to remove.
        path_.clear();
        return error;
    }
    DWORD CreateTemporary()
    {
        char folder[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathA(sizeof folder, folder);
        if (length == 0 || length >= sizeof folder)
            return ErrorOr(ERROR_PATH_NOT_FOUND);
        return Create(folder, "kastru-", ".tmp");
    }
    HANDLE handle() const { return file_.get(); }
    const std::string &path() const { return path_; }
    // Once the file has taken the settings file's place, nothing of it is left to remove.
    void Moved() { path_.clear(); }
    void Close() { file_.Close(); }

private:
    void Remove()
    {
        file_.Close();
        if (!path_.empty())
            DeleteFileA(path_.c_str());
    }

    Handle file_;
    std::string path_;
};

// What a profile reader reads from `path` for the five settings, when it reads `value` for the one
// that was set: the key is looked up with the other value as the default, so that a file the reader
// could not open or did not find the key in does not pass.
DWORD Prove(const char *path, const Setting &set, int value, StoredSettings &stored)
{
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        const bool isSet = std::strcmp(kSettings[i].key, set.key) == 0;
        stored.values[i] = static_cast<int>(GetPrivateProfileIntA(
            kSettingsSection, kSettings[i].key, isSet ? 1 - value : kSettings[i].fallback, path));
    }
    ForgetCachedFile(path);
    return stored[set] == value ? ERROR_SUCCESS : kErrorFileForm;
}

// Wine's profile functions trust the file they parsed last only while its time of last write lies
// more than two seconds back; dated back, a file of the proof's own is parsed once, not for every
// key.
DWORD ProveIn(ProofFile &proof, const Bytes &bytes, const Setting &set, int value, StoredSettings &stored)
{
    DWORD error = WriteAt(proof.handle(), 0, bytes);
    SYSTEMTIME longAgo{};
    longAgo.wYear = 1998;
    longAgo.wMonth = 5;
    longAgo.wDay = 7;
    FILETIME dated{};
    if (error == ERROR_SUCCESS && SystemTimeToFileTime(&longAgo, &dated))
        SetFileTime(proof.handle(), nullptr, nullptr, &dated);
    if (error == ERROR_SUCCESS)
        error = Prove(proof.path().c_str(), set, value, stored);
    return error;
}

// The copy takes the file's place in one step: a game that opens the file meanwhile gets the old
// one or the new one, never a part.
DWORD MoveIntoPlace(const char *copy)
{
    if (MoveFileExA(copy, kSettingsPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error != ERROR_CALL_NOT_IMPLEMENTED)
        return error;
    // Windows 9x has no MoveFileEx. The closest it offers is to delete the file and rename the copy,
    // which leaves a moment without a file (a game starting then sees its defaults) but never a part.
    if (!DeleteFileA(kSettingsPath) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return GetLastError();
    return MoveFileA(copy, kSettingsPath) ? ERROR_SUCCESS : GetLastError();
}

// Every write and the removal run one at a time across all running copies of the program. A copy
// that was ended while it held the mutex leaves it abandoned, which is as good as free.
class WriterLock {
public:
    WriterLock() : mutex_(CreateMutexA(nullptr, FALSE, kWriterMutex))
    {
        if (!mutex_) {
            error_ = GetLastError();
            return;
        }
        const DWORD waited = WaitForSingleObject(mutex_.get(), 10 * kPatienceMs);
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!owned_)
            error_ = waited == WAIT_TIMEOUT ? static_cast<DWORD>(ERROR_TIMEOUT) : ErrorOr(ERROR_TIMEOUT);
    }
    ~WriterLock()
    {
        if (owned_)
            ReleaseMutex(mutex_.get());
    }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

    DWORD error() const { return error_; }

private:
    Handle mutex_;
    bool owned_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

// The settings file as a write finds it: open, so that no one else writes it until the write is
// done, or absent.
struct Current {
    Handle file;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    Bytes bytes;

    bool exists() const { return static_cast<bool>(file); }
};

DWORD OpenCurrent(Current &current, bool &wantOfRights)
{
    current.attributes = GetFileAttributesA(kSettingsPath);
    if (current.attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
    // Under Wine a program with root's rights could write a read-only file; Windows refuses, and
    // so does this program: the player made it read-only to keep it as it is.
    if (current.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_ACCESS_DENIED;
    DWORD error = Retrying({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}, [&] {
        current.file = Handle(CreateFileA(kSettingsPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return current.file ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
    });
    wantOfRights = error == ERROR_ACCESS_DENIED;
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error == ERROR_SUCCESS)
        error = ReadWhole(current.file.get(), current.bytes);
    return error;
}

// The change made in the file itself: the changed bytes in one write. A line added at the end that
// does not go in whole is taken away again.
DWORD ChangeInPlace(Current &current, const KeyEdit &edit)
{
    const DWORD error = WriteAt(current.file.get(), edit.offset, edit.bytes);
    if (error != ERROR_SUCCESS && edit.AppendsTo(current.bytes.size())) {
        SetFilePointer(current.file.get(), static_cast<LONG>(current.bytes.size()), nullptr, FILE_BEGIN);
        SetEndOfFile(current.file.get());
    }
    return error;
}

DWORD ChangeThroughCopy(Current &current, ProofFile &copy, const Bytes &after, const Setting &set, int value,
                        StoredSettings &stored)
{
    DWORD error = ProveIn(copy, after, set, value, stored);
    if (error == ERROR_SUCCESS && !FlushFileBuffers(copy.handle()))
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        return error;
    DateNow(copy.handle());
    copy.Close();
    // The copy carries the old file's attributes into its place.
    if (current.exists() && (current.attributes & ~FILE_ATTRIBUTE_NORMAL) &&
        !SetFileAttributesA(copy.path().c_str(), current.attributes))
        return GetLastError();
    // A file that is open cannot be replaced; a game, or a program that looks at every changed
    // file, has it open for a moment.
    current.file.Close();
    error = Retrying({ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION},
                     [&] { return MoveIntoPlace(copy.path().c_str()); });
    if (error == ERROR_SUCCESS)
        copy.Moved();
    return error;
}

DWORD WriteLocked(const Setting &set, int value, StoredSettings &stored, bool &wantOfRights)
{
    Current current;
    DWORD error = OpenCurrent(current, wantOfRights);
    if (error != ERROR_SUCCESS)
        return error;
    char text[16] = {};
    std::to_chars(text, text + sizeof text - 1, value);
    const std::optional<KeyEdit> edit = SetKeyEdit(current.bytes, kSettingsSection, set.key, text);
    if (!edit)
        return kErrorFileForm;
    const Bytes after = Applied(current.bytes, *edit);
    if (!current.exists() || !edit->KeepsLength()) {
        ProofFile copy;
        error = copy.Create(kCopyFolder, kCopyPrefix, kCopySuffix);
        if (error == ERROR_SUCCESS)
            return ChangeThroughCopy(current, copy, after, set, value, stored);
        // Where no file can be made beside the settings file (c:\ on Windows Vista and later, for
        // a program without an administrator's rights), a line that goes at its end is added there.
        wantOfRights = error == ERROR_ACCESS_DENIED;
        if (!wantOfRights || !current.exists() || !edit->AppendsTo(current.bytes.size()))
            return error;
        wantOfRights = false;
    }
    ProofFile proof;
    error = proof.CreateTemporary();
    if (error == ERROR_SUCCESS)
        error = ProveIn(proof, after, set, value, stored);
    if (error == ERROR_SUCCESS && !edit->bytes.empty())
        error = ChangeInPlace(current, *edit);
    return error;
}

} // namespace

int StoredSettings::operator[](const Setting &setting) const
{
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        if (std::strcmp(kSettings[i].key, setting.key) == 0)
            return values[i];
    }
    std::abort();
}

int ReadSetting(const Setting &setting)
{
    return static_cast<int>(
        GetPrivateProfileIntA(kSettingsSection, setting.key, setting.fallback, kSettingsPath));
}

StoredSettings ReadSettings()
{
    StoredSettings stored;
    for (size_t i = 0; i < std::size(kSettings); ++i)
        stored.values[i] = ReadSetting(kSettings[i]);
    return stored;
}

SettingsReading::SettingsReading()
{
    error_ = Retrying({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}, [this] {
        file_ = OpenForReading(kSettingsPath);
        return file_ != INVALID_HANDLE_VALUE ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
    });
    if (error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND)
        error_ = ERROR_SUCCESS;
}

SettingsReading::~SettingsReading()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

WriteResult WriteSetting(const Setting &setting, int value)
{
    WriteResult result;
    const WriterLock lock;
    result.error = lock.error();
    if (result.error == ERROR_SUCCESS)
        result.error = WriteLocked(setting, value, result.stored, result.wantOfRights);
    return result;
}

void RemoveSettingsFile()
{
    const WriterLock lock;
    if (lock.error() != ERROR_SUCCESS)
        CFileException::ThrowOsError(lock.error());
    if (!DeleteFileA(kSettingsPath))
        CFileException::ThrowOsError(GetLastError());
    // Under Wine the file goes when its last handle closes, and a directory that refuses then is
    // not reported: the deletion succeeds and the file stays.
    if (GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES)
        CFileException::ThrowOsError(ERROR_ACCESS_DENIED);
}
