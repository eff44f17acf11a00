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

// The stored integer, or the setting's fallback when the file, the section or the key is absent.
// Reading never creates or changes the file.
int ReadSetting(const Setting &setting);

// Keeps the settings file open while it lives, waiting a moment for a game that holds it, so that
// the settings read meanwhile come from the file and from one state of it. error() says why the
// file could not be opened (and every setting read then gives its default), or ERROR_SUCCESS when
// it could be, or when there is no file.
class SettingsReading {
public:
    SettingsReading();
    ~SettingsReading();
    SettingsReading(const SettingsReading &) = delete;
    SettingsReading &operator=(const SettingsReading &) = delete;

    DWORD error() const { return error_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    DWORD error_;
};

// Sets one key and leaves every other line of the file as it was. The file changes in one step:
// anyone who opens it meanwhile, or after the program was ended at any moment, finds the whole old
// file or the whole new one. A write that does not reach the file leaves the file unchanged and
// says why. Running copies of the program write one at a time.
// The value is written in decimal.
[[nodiscard]] WriteResult WriteSetting(const Setting &setting, int value);

// Deletes the settings file; throws CFileException with the system's reason when it cannot.
void RemoveSettingsFile();
