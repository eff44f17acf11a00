#pragma once

#include <windows.h>

#include <string>

// The settings file that the games read. Its place is fixed: the games look nowhere else.
inline constexpr char kSettingsPath[] = "c:\\dxerror.ini";
inline constexpr char kSettingsSection[] = "DirectX Errors";

// The five keys of the section and what each reads as while the file does not hold it.
struct Setting {
    const char *key;
    int fallback;
};
inline constexpr Setting kLanguage{"language", 1};
inline constexpr Setting kHighspeed{"highspeed", 1};
inline constexpr Setting kPagesync{"pagesync", 0};
inline constexpr Setting kNosound{"nosound", 0};
inline constexpr Setting kTrailbug{"trailbug", 0};

// The outcome of a write: success, or the system error that kept the value out of the file.
struct WriteResult {
    DWORD error = ERROR_SUCCESS;

    explicit operator bool() const { return error == ERROR_SUCCESS; }
    std::wstring Reason() const;
};

// The stored integer, or defaultValue when the file, the section or the key is absent.
// Reading never creates or changes the file.
int ReadSetting(const char *key, int defaultValue);

// Sets one key and leaves every other line of the file as it was. A write that does not reach
// the file leaves the file unchanged and says why.
[[nodiscard]] WriteResult WriteSetting(const char *key, const char *text);

// Deletes the settings file; throws CFileException with the system's reason when it cannot.
void RemoveSettingsFile();
