#include "settings.h"

#include "app/file_exception.h"
#include "app/system.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<char>;

// The profile functions keep a parsed copy of the file they read last; this makes the next read
// go to the disk.
void ForgetCachedFile()
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSettingsPath);
}

// The file's bytes, or nothing when it cannot be read.
std::optional<Bytes> ReadFileBytes()
{
    const HANDLE file = CreateFileA(kSettingsPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    Bytes bytes;
    char buffer[4096];
    DWORD got = 0;
    BOOL ok = FALSE;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// A list as the profile functions return it, "one\0two\0", read into a buffer that grows until
// the list fits.
template <class Read> Bytes ReadList(Read read)
{
    for (DWORD size = 4096;; size *= 4) {
        Bytes list(size);
        const DWORD length = read(list.data(), size);
        if (length + 2 < size || size >= (1u << 28)) {
            list.resize(length);
            return list;
        }
    }
}

Bytes SectionNames()
{
    return ReadList(
        [](char *list, DWORD size) { return GetPrivateProfileSectionNamesA(list, size, kSettingsPath); });
}

// The name that comes last in a list of section names, or an empty one.
const char *LastName(const Bytes &names)
{
    if (names.empty())
        return "";
    const char *last = names.data() + names.size() - 1;
    while (last > names.data() && last[-1] != '\0')
        --last;
    return last;
}

// Whether a section line "key=value" belongs to the key; the profile functions ignore case.
bool IsLineOf(const char *line, const char *key)
{
    for (; *key; ++line, ++key) {
        if (std::tolower(static_cast<unsigned char>(*line)) != *key)
            return false;
    }
    return *line == '=' || *line == '\0';
}

// The lines of a section as the profile functions read them, but for the line of `key`.
Bytes LinesBesides(const char *section, const char *key)
{
    const Bytes lines = ReadList([&](char *list, DWORD size) {
        return GetPrivateProfileSectionA(section, list, size, kSettingsPath);
    });
    Bytes others;
    bool keySeen = false;
    for (const char *line = lines.data(); line < lines.data() + lines.size(); line += lstrlenA(line) + 1) {
        if (!keySeen && IsLineOf(line, key))
            keySeen = true;
        else
            others.insert(others.end(), line, line + lstrlenA(line) + 1);
    }
    return others;
}

// What a write that is cut short loses first, the end of the file, shows in the section names and
// in the lines of the section that comes last.
struct FileEnd {
    Bytes names;
    Bytes lastLines;
};

FileEnd ReadFileEnd(const char *key)
{
    FileEnd end{SectionNames(), {}};
    end.lastLines = LinesBesides(LastName(end.names), key);
    return end;
}

// Whether a list lost entries from its end, the last one left perhaps cut too. The platform's
// writer also changes lists for reasons of its own (a header without a name is dropped, and its
// lines join the section above); such a list is not one that was cut.
bool CutShort(const Bytes &now, const Bytes &was)
{
    const size_t kept = now.empty() ? 0 : now.size() - 1;
    return now != was && kept <= was.size() && std::equal(now.begin(), now.begin() + kept, was.begin());
}

// The platform's writer does not check its own writes: on a full disk it reports success for a
// file cut short. So the file is read back from the disk: a cut shows in the key, in the section
// names, in the section that was last, or in a last line without its line break.
bool Landed(const char *key, const char *text, const FileEnd &before)
{
    ForgetCachedFile();
    char value[16] = {};
    GetPrivateProfileStringA(kSettingsSection, key, "", value, sizeof value, kSettingsPath);
    if (lstrcmpA(value, text) != 0)
        return false;
    if (CutShort(SectionNames(), before.names) ||
        CutShort(LinesBesides(LastName(before.names), key), before.lastLines))
        return false;
    // The writer ends every line with CR LF (in UTF-16 the last byte is then the zero after LF).
    const std::optional<Bytes> bytes = ReadFileBytes();
    return bytes && bytes->size() >= 2 && (bytes->back() == '\n' || (*bytes)[bytes->size() - 2] == '\n');
}

// Puts the file back as it was before a write that did not land whole.
DWORD PutBack(bool existed, const std::optional<Bytes> &bytes)
{
    DWORD error = ERROR_DISK_FULL;
    if (!existed) {
        if (!DeleteFileA(kSettingsPath))
            error = GetLastError();
    } else if (bytes) {
        const HANDLE file = CreateFileA(kSettingsPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE)
            error = GetLastError();
        else if (!WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr))
            error = GetLastError();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    ForgetCachedFile();
    return error;
}

} // namespace

int ReadSetting(const char *key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileIntA(kSettingsSection, key, defaultValue, kSettingsPath));
}

WriteResult WriteSetting(const char *key, const char *text)
{
    // The file as it is on the disk, to put back should the write not land whole.
    ForgetCachedFile();
    const bool existed = GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES;
    const std::optional<Bytes> bytes = existed ? ReadFileBytes() : std::nullopt;
    const FileEnd end = existed ? ReadFileEnd(key) : FileEnd{};
    // A second plain attempt rides out a game that holds the file for a moment. The section is
    // never rewritten as a whole: that would take the other keys with it.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        if (WritePrivateProfileStringA(kSettingsSection, key, text, kSettingsPath))
            return {Landed(key, text, end) ? static_cast<DWORD>(ERROR_SUCCESS) : PutBack(existed, bytes)};
        error = GetLastError();
    }
    return {error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_WRITE_FAULT)};
}

std::wstring WriteResult::Reason() const
{
    std::wstring reason = sys::ErrorText(error);
    if (reason.empty()) {
        std::wstring digits;
        for (DWORD rest = error; digits.empty() || rest; rest /= 10)
            digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + rest % 10));
        reason = L"System error " + digits + L".";
    }
    return reason;
}

void RemoveSettingsFile()
{
    if (!DeleteFileA(kSettingsPath))
        CFileException::ThrowOsError(GetLastError());
    // Under Wine the file goes when its last handle closes, and a directory that refuses then is
    // not reported: the deletion succeeds and the file stays.
    if (GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES)
        CFileException::ThrowOsError(ERROR_ACCESS_DENIED);
}
