#include "settings.h"

#include "app/file_exception.h"
#include "app/system.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Where a write builds the new file before it takes the old one's place in one step. Beside the
// file, so that the move stays within the directory; no game looks at it.
constexpr char kCopyPath[] = "c:\\dxerror.new";
// Held around every change of the file, by every running copy of the program.
constexpr char kWriterMutex[] = "Kastru dxerror.ini writer";

// How long a write or the dialog waits for a game that holds the file for a moment.
constexpr DWORD kPatienceMs = 1000;
constexpr DWORD kRetryMs = 2;

using Bytes = std::string;

// The profile functions keep a parsed copy of the files they used last; this drops the one of
// `path`, and with it any chance of reading an older state of that path.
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
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (*this)
            CloseHandle(handle_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Windows 9x refuses FILE_SHARE_DELETE, so no open here asks for it.
HANDLE OpenForReading(const char *path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD ReadWhole(const char *path, Bytes &bytes)
{
    const Handle file(OpenForReading(path));
    if (!file)
        return GetLastError();
    bytes.clear();
    const DWORD size = GetFileSize(file.get(), nullptr);
    if (size != INVALID_FILE_SIZE)
        bytes.reserve(size);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
        if (got == 0)
            return ERROR_SUCCESS;
        bytes.append(buffer, got);
    }
    return ErrorOr(ERROR_READ_FAULT);
}

DWORD WriteWhole(const char *path, const Bytes &bytes)
{
    const Handle file(
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    // A write that stops short without an error is what a full disk does under Wine: try the rest,
    // which then names the reason.
    if (written != bytes.size() && !WriteFile(file.get(), bytes.data() + written,
                                              static_cast<DWORD>(bytes.size() - written), &written, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    return written == bytes.size() ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_WRITE_FAULT);
}

// The copy reaches the disk before it takes the file's place, so that a machine that stops right
// after the move still finds the whole file.
DWORD FlushToDisk(const char *path)
{
    const Handle file(
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !FlushFileBuffers(file.get()))
        return GetLastError();
    return ERROR_SUCCESS;
}

DWORD RemoveCopy()
{
    SetFileAttributesA(kCopyPath, FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(kCopyPath) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    return GetLastError();
}

// The copy takes the file's place in one step: a game that opens the file meanwhile gets the old
// one or the new one, never a part.
DWORD MoveCopyIntoPlace()
{
    if (MoveFileExA(kCopyPath, kSettingsPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error != ERROR_CALL_NOT_IMPLEMENTED)
        return error;
    // Windows 9x has no MoveFileEx. The closest it offers is to delete the file and rename the copy,
    // which leaves a moment without a file (a game starting then sees its defaults) but never a part.
    if (!DeleteFileA(kSettingsPath) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return GetLastError();
    return MoveFileA(kCopyPath, kSettingsPath) ? ERROR_SUCCESS : GetLastError();
}

// Every write and the removal run one at a time across all running copies of the program. A copy
// that was ended while it held the mutex leaves it abandoned, which is as good as free: what it
// left behind is cleaned up by the next write.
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

// The text of a file as lines, each with its line break, in the file's own characters: one byte
// each, or two for a UTF-16 file. The mark of a Unicode file, which the profile functions keep,
// comes before the first line.
class Text {
public:
    explicit Text(std::string_view bytes)
        : bytes_(bytes), unit_(bytes.starts_with("\xFF\xFE") ? 2 : 1),
          begin_(bytes.starts_with("\xEF\xBB\xBF") ? 3
                 : unit_ == 2                      ? 2
                                                   : 0)
    {
    }

    size_t unit() const { return unit_; }
    size_t begin() const { return begin_; }
    std::string_view mark() const { return bytes_.substr(0, begin_); }
    // Whether a line begins at `at`: after a line break, at the first line, or (as the end of a
    // stretch that begins at `from`) there or at the end.
    bool LineStartsAt(size_t at, size_t from) const
    {
        return at == from || at == bytes_.size() || AfterLineBreak(at);
    }
    bool AfterLineBreak(size_t at) const { return at <= begin_ || IsLineEnd(at - unit_); }
    // The lines of [from, to), which begins and ends at line starts.
    std::vector<std::string_view> Lines(size_t from, size_t to) const
    {
        std::vector<std::string_view> lines;
        size_t start = from;
        for (size_t at = from; at < to; at += unit_) {
            if (IsLineEnd(at) || at + unit_ >= to) {
                lines.push_back(bytes_.substr(start, at + unit_ - start));
                start = at + unit_;
            }
        }
        return lines;
    }
    // A line as plain characters, or nothing when it holds one outside ASCII: no line that this
    // program writes or looks for does.
    std::optional<std::string> Plain(std::string_view line) const
    {
        std::string plain;
        for (size_t at = 0; at + unit_ <= line.size(); at += unit_) {
            if (unit_ == 2 && line[at + 1] != '\0')
                return std::nullopt;
            plain += line[at];
        }
        return plain;
    }

private:
    bool IsLineEnd(size_t at) const { return bytes_[at] == '\n' && (unit_ == 1 || bytes_[at + 1] == '\0'); }

    std::string_view bytes_;
    size_t unit_;
    size_t begin_;
};

// What tells two files apart: the lines of the one and of the other between their common first and
// last lines, and whether that stretch reaches the end of the files.
struct Difference {
    std::vector<std::string> before;
    std::vector<std::string> after;
    bool atEnd = false;
    // False when the two do not have the same kind of characters, or a file ends mid-character.
    bool comparable = true;
};

Difference Compare(const Bytes &before, const Bytes &after)
{
    const Text was(before);
    const Text now(after);
    Difference difference;
    if (was.mark() != now.mark() || before.size() % was.unit() != 0 || after.size() % now.unit() != 0) {
        difference.comparable = false;
        return difference;
    }
    const size_t unit = was.unit();
    const size_t shorter = std::min(before.size(), after.size());
    size_t first = static_cast<size_t>(
        std::mismatch(before.begin(), before.begin() + shorter, after.begin()).first - before.begin());
    first -= first % unit;
    while (!was.AfterLineBreak(first))
        first -= unit;
    size_t common = static_cast<size_t>(
        std::mismatch(before.rbegin(), before.rbegin() + (shorter - first), after.rbegin()).first -
        before.rbegin());
    common -= common % unit;
    size_t wasEnd = before.size() - common;
    size_t nowEnd = after.size() - common;
    while (!was.LineStartsAt(wasEnd, first) || !now.LineStartsAt(nowEnd, first)) {
        wasEnd += unit;
        nowEnd += unit;
    }
    difference.atEnd = wasEnd == before.size();
    for (const std::string_view line : was.Lines(first, wasEnd)) {
        const std::optional<std::string> plain = was.Plain(line);
        difference.before.push_back(plain.value_or(std::string(1, '\x7F')));
    }
    for (const std::string_view line : now.Lines(first, nowEnd)) {
        const std::optional<std::string> plain = now.Plain(line);
        difference.after.push_back(plain.value_or(std::string(1, '\x7F')));
    }
    return difference;
}

// Names compare as the profile functions compare them, without regard to case; the names this
// program looks for are plain ASCII.
bool SameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of a key's line, "name=value" or a bare "name", without the line break and blanks.
std::string_view NameOf(std::string_view line)
{
    std::string_view name = line.substr(0, line.find_first_of("=\r\n"));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    return name;
}

bool IsLineSetting(const std::string &line, const char *key, const char *text)
{
    const std::string_view name = NameOf(line);
    return SameName(name, key) && line == std::string(name) + "=" + text + "\r\n";
}

// Whether `after` is `before` with exactly the one change that setting `key` to `text` makes: the
// key's line changed, the line added to the section, or the section with that line added at the
// end; nothing else differs. When nothing differs, the key must hold the text already.
bool OnlyKeySet(const Bytes &before, const Bytes &after, const char *key, const char *text, const char *path)
{
    const Difference change = Compare(before, after);
    if (!change.comparable)
        return false;
    if (change.before.empty() && change.after.empty()) {
        char value[64] = {};
        GetPrivateProfileStringA(kSettingsSection, key, "\x7F", value, sizeof value, path);
        return lstrcmpA(value, text) == 0;
    }
    if (change.after.size() == 1 && change.before.size() <= 1)
        return IsLineSetting(change.after[0], key, text) &&
               (change.before.empty() || SameName(NameOf(change.before[0]), NameOf(change.after[0])));
    return change.after.size() == 2 && change.before.empty() && change.atEnd &&
           change.after[0] == std::string("[") + kSettingsSection + "]\r\n" &&
           IsLineSetting(change.after[1], key, text);
}

// The section that marks the end of the copy while it is rewritten in the profile functions' form.
std::vector<std::string> MarkLines(const std::string &mark, const std::string &count)
{
    return {"[" + mark + "]\r\n", "end=" + count + "\r\n"};
}

// Whether the file's last lines are the mark's section, which the profile functions add at the end.
bool EndsWithMark(const Bytes &bytes, const std::string &mark, const std::string &count)
{
    const Text text(bytes);
    const std::vector<std::string_view> lines = text.Lines(text.begin(), bytes.size());
    const std::vector<std::string> expected = MarkLines(mark, count);
    return lines.size() >= 2 && text.Plain(lines[lines.size() - 2]) == expected[0] &&
           text.Plain(lines.back()) == expected[1];
}

// Whether the mark's count went from round - 1 to round and nothing else changed.
bool OnlyMarkCounted(const Bytes &before, const Bytes &after, const std::string &mark, int round)
{
    const Difference change = Compare(before, after);
    return change.comparable && change.atEnd &&
           change.before == std::vector<std::string>{MarkLines(mark, std::to_string(round - 1))[1]} &&
           change.after == std::vector<std::string>{MarkLines(mark, std::to_string(round))[1]};
}

// Whether `after` is `before` without the mark's section and with nothing else changed.
bool OnlyMarkRemoved(const Bytes &before, const Bytes &after, const std::string &mark,
                     const std::string &count)
{
    const Difference change = Compare(before, after);
    return change.comparable && change.after.empty() && change.before == MarkLines(mark, count);
}

// Why a copy came out short: a write of the missing length at its end meets the reason, which the
// profile functions keep to themselves (under Wine they report success for a file cut short).
DWORD WhyShort(size_t needed)
{
    const Handle file(
        CreateFileA(kCopyPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    const std::string room(65536, '\0');
    for (size_t size = GetFileSize(file.get(), nullptr); size < needed + room.size();) {
        DWORD written = 0;
        if (!WriteFile(file.get(), room.data(), static_cast<DWORD>(room.size()), &written, nullptr) ||
            written == 0)
            return ErrorOr(ERROR_WRITE_FAULT);
        size += written;
    }
    // There is room now: the shortfall has no reason the system could name.
    return ERROR_WRITE_FAULT;
}

DWORD SetInCopy(const char *section, const char *key, const char *text)
{
    SetLastError(ERROR_SUCCESS);
    if (!WritePrivateProfileStringA(section, key, text, kCopyPath))
        return ErrorOr(ERROR_WRITE_FAULT);
    return ERROR_SUCCESS;
}

// Builds the new file as the copy, through the profile functions, and makes sure it is whole: it
// holds every line of `before` but the key's. A file as the profile functions write it differs
// from its new version in that line alone. Any other file (edited by hand, or cut by an earlier
// writer) the profile functions also rewrite in their own form; then each step is one that can be
// checked exactly: a mark section added at the end proves the rewrite reached the end, the key is
// set beside it, and the mark is taken away again.
DWORD BuildCopy(bool existed, const Bytes &before, const char *key, const char *text)
{
    ForgetCachedFile(kCopyPath);
    DWORD error = existed ? WriteWhole(kCopyPath, before) : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS)
        error = SetInCopy(kSettingsSection, key, text);
    Bytes after;
    if (error == ERROR_SUCCESS)
        error = ReadWhole(kCopyPath, after);
    // Wine's profile functions give a file without a byte to tell its encoding by the encoding of the
    // file they read before, and may open it with a UTF-8 mark: the games of 1998 would not find the
    // section behind it. Such a file has its first line only from this write.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (error == ERROR_SUCCESS && before.empty() && after.starts_with(kUtf8Mark)) {
        after.erase(0, kUtf8Mark.size());
        error = WriteWhole(kCopyPath, after);
    }
    if (error != ERROR_SUCCESS || OnlyKeySet(before, after, key, text, kCopyPath))
        return error;

    const std::string mark =
        "Kastru check " + std::to_string(GetCurrentProcessId()) + "." + std::to_string(GetTickCount());
    error = RemoveCopy();
    ForgetCachedFile(kCopyPath);
    if (error == ERROR_SUCCESS && existed)
        error = WriteWhole(kCopyPath, before);
    // Reading their own form back, the profile functions may change it once more (a line they wrote
    // empty they then leave out), so the mark's value counts the rounds until one changes nothing else.
    Bytes marked;
    std::string count;
    for (int round = 1; error == ERROR_SUCCESS; ++round) {
        Bytes next;
        count = std::to_string(round);
        error = SetInCopy(mark.c_str(), "end", count.c_str());
        if (error == ERROR_SUCCESS)
            error = ReadWhole(kCopyPath, next);
        if (error == ERROR_SUCCESS && !EndsWithMark(next, mark, count))
            return WhyShort(std::max(before.size(), marked.size()) + mark.size());
        const bool settled = round > 1 && OnlyMarkCounted(marked, next, mark, round);
        marked = std::move(next);
        if (settled)
            break;
        if (round == 4)
            return ERROR_WRITE_FAULT;
    }
    Bytes set;
    if (error == ERROR_SUCCESS)
        error = SetInCopy(kSettingsSection, key, text);
    if (error == ERROR_SUCCESS)
        error = ReadWhole(kCopyPath, set);
    if (error == ERROR_SUCCESS && !OnlyKeySet(marked, set, key, text, kCopyPath))
        return WhyShort(marked.size());
    if (error == ERROR_SUCCESS)
        error = SetInCopy(mark.c_str(), nullptr, nullptr);
    if (error == ERROR_SUCCESS)
        error = ReadWhole(kCopyPath, after);
    if (error == ERROR_SUCCESS && !OnlyMarkRemoved(set, after, mark, count))
        return WhyShort(set.size());
    return error;
}

DWORD WriteLocked(const char *key, const char *text)
{
    DWORD error = RemoveCopy();
    if (error != ERROR_SUCCESS)
        return error;
    const DWORD attributes = GetFileAttributesA(kSettingsPath);
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (!existed && GetLastError() != ERROR_FILE_NOT_FOUND)
        return GetLastError();
    // A move would replace a read-only file under Wine; Windows refuses, and so does this program:
    // the player made it read-only to keep it as it is.
    if (existed && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return ERROR_ACCESS_DENIED;
    Bytes before;
    if (existed) {
        error = Retrying({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION},
                         [&] { return ReadWhole(kSettingsPath, before); });
        if (error != ERROR_SUCCESS)
            return error;
    }
    error = BuildCopy(existed, before, key, text);
    if (error == ERROR_SUCCESS)
        error = FlushToDisk(kCopyPath);
    // The copy carries the old file's attributes into its place.
    if (error == ERROR_SUCCESS && existed && GetFileAttributesA(kCopyPath) != attributes &&
        !SetFileAttributesA(kCopyPath, attributes))
        error = GetLastError();
    // Under Wine a file that any process has open cannot be replaced; a game reads it for a moment.
    if (error == ERROR_SUCCESS)
        error =
            Retrying({ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}, MoveCopyIntoPlace);
    if (error != ERROR_SUCCESS)
        RemoveCopy();
    ForgetCachedFile(kCopyPath);
    return error;
}

} // namespace

int ReadSetting(const Setting &setting)
{
    return static_cast<int>(
        GetPrivateProfileIntA(kSettingsSection, setting.key, setting.fallback, kSettingsPath));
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
    char text[16] = {};
    std::to_chars(text, text + sizeof text - 1, value);
    const WriterLock lock;
    if (lock.error() != ERROR_SUCCESS)
        return {lock.error()};
    return {WriteLocked(setting.key, text)};
}

std::wstring WriteResult::Reason() const
{
    return sys::ErrorText(error);
}

void RemoveSettingsFile()
{
    const WriterLock lock;
    if (lock.error() != ERROR_SUCCESS)
        CFileException::ThrowOsError(lock.error());
    RemoveCopy();
    if (!DeleteFileA(kSettingsPath))
        CFileException::ThrowOsError(GetLastError());
    // Under Wine the file goes when its last handle closes, and a directory that refuses then is
    // not reported: the deletion succeeds and the file stays.
    if (GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES)
        CFileException::ThrowOsError(ERROR_ACCESS_DENIED);
}
