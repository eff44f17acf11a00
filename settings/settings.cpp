#include "settings.h"

#include "app/file_exception.h"

int ReadSetting(const char *key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileIntA(kSettingsSection, key, defaultValue, kSettingsPath));
}

WriteResult WriteSetting(const char *key, const char *text)
{
    // A second plain attempt rides out a game that holds the file for a moment. The section is
    // never rewritten as a whole: that would take the other keys with it.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        if (WritePrivateProfileStringA(kSettingsSection, key, text, kSettingsPath))
            return {};
        error = GetLastError();
    }
    return {error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_WRITE_FAULT)};
}

std::wstring WriteResult::Reason() const
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring reason = length ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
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
}
