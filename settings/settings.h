#pragma once

#include <windows.h>

#include <cstddef>
#include <iterator>
#include <string>

// The settings file that the games read. Its place is fixed: the games look nowhere else.
inline constexpr char kSettingsPath[] = "c:\\dxerror.ini";
inline constexpr char kSettingsSection[] = "DirectX Errors";

// The five keys of the section and what each reads as while the file does not hold it.
// Each is known by its place in kSettings, named here once.
enum class SettingId : unsigned char { language, highspeed, pagesync, nosound, trailbug, count };

struct Setting {
    SettingId id;
    const char *key;
    int fallback;
};
inline constexpr Setting kLanguage{SettingId::language, "language", 1};
inline constexpr Setting kHighspeed{SettingId::highspeed, "highspeed", 1};
inline constexpr Setting kPagesync{SettingId::pagesync, "pagesync", 0};
inline constexpr Setting kNosound{SettingId::nosound, "nosound", 0};
inline constexpr Setting kTrailbug{SettingId::trailbug, "trailbug", 0};

// All five, in one table, each at the place its id names.
inline constexpr Setting kSettings[] = {kLanguage, kHighspeed, kPagesync, kNosound, kTrailbug};
static_assert(
    [] {
        if (std::size(kSettings) != static_cast<size_t>(SettingId::count))
            return false;
        for (size_t i = 0; i < std::size(kSettings); ++i)
            if (static_cast<size_t>(kSettings[i].id) != i)
                return false;
        return true;
    }(),
    "every setting stands in kSettings, at the place its id names");

// What a profile reader, and so a game, reads for each of the five settings from one state of the
// file, in the order of kSettings.
struct StoredSettings {
    int values[std::size(kSettings)] = {};

    int operator[](const Setting &setting) const { return values[static_cast<size_t>(setting.id)]; }
};

// Set in a WriteResult's error when the file's text is of a form in which the one key cannot be
// set so that a profile reader reads it, with every other line kept as it is.
inline constexpr DWORD kErrorFileForm = 0x20000000 | 1;

// The outcome of a write: success, with what the file holds now, or the system error (or
// kErrorFileForm) that kept the value out of the file, with the place that stopped it and what the
// file holds after all.
struct WriteResult {
    DWORD error = ERROR_SUCCESS;
    StoredSettings stored;
    // False only for a failed write after which the file could not be read either.
    bool storedRead = true;
    // The file or folder at which the write stopped: the settings file, the folder a copy or a
    // proof could not be made in.
    std::string place;
    // Whether the program's rights refused it: the file could not be opened for writing, or no
    // new file made beside it. Not for a read-only file, nor for one that another program holds.
    bool wantOfRights = false;

    explicit operator bool() const { return error == ERROR_SUCCESS; }
};

// The stored integer, or the setting's fallback when the file, the section or the key is absent.
// Reading never creates or changes the file.
int ReadSetting(const Setting &setting);

// All five, read as ReadSetting reads each. While a SettingsReading lives, the values read are
// also kept beside the bytes it read, so that the next write knows what the reader read from them.
StoredSettings ReadSettings();

// Keeps the settings file open while it lives, waiting a moment for a game that holds it, so that
// the settings read meanwhile come from the file and from one state of it. error() says why the
// file could not be opened (and every setting read then gives its default), or ERROR_SUCCESS when
// it could be, or when there is no file. Where it could hold the file against writers, what
// ReadSettings read meanwhile is remembered, at its end, as what the reader read from those bytes:
// a write after it needs to prove only the key it sets.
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
    // Other programs kept from writing while it lives, so that a write after it knows the bytes the
    // settings were read from.
    bool held_ = false;
};

// Sets one key to `value`, in decimal, and leaves every other byte of the file as it was: the
// key's value changes, or one line is added where the key is missing. What it does:
// - Proof first. Before the new bytes reach the file, the platform's reader reads them from a file
//   of those bytes and must find the value. What it reads there for all five settings is returned.
// - Old or new. A change that keeps the file's length is one write of the bytes that differ. Any
//   other change goes to a copy beside the file, which then takes its place in one step, with the
//   file's rights. Anyone who opens the file meanwhile, or after the program was ended at any
//   moment, finds the old state or the new one.
// - Links kept. A file of more than one name (a hard link) is changed in place, so that it stays
//   one: there a reader may see a part of a change of length. Where the file is a link that the
//   platform shows, the copy goes beside the file it leads to.
// - No file. Where there is none and the new bytes were proved before (ProveNextState), the file
//   is made at its name.
// - No copy possible. Where no copy can be made, a line that goes at the file's end is added there.
// - Other programs. None can write the file from the moment it is read until the copy takes its
//   place, but for the last step. A change made in that step, seen through a second name of the old
//   file, starts the write again from it. Running copies of the program write one at a time.
// - Refusal. A write that does not reach the file leaves the file unchanged and says why and where.
[[nodiscard]] WriteResult WriteSetting(const Setting &setting, int value);

// Removes what writes that were ended in the middle left, as the first write in a process does
// before it starts: a caller with a moment to spare calls it first, and that write need not.
void SweepLeftovers();

// Proves one more of the states that a single click leads to from the file as it was last read or
// written, in %TEMP%, so that the click that asks for it needs no proof of its own and waits no
// longer than the platform's write; false once none is left to prove, or where the file was not
// held whole (too large, or another program had it open). A caller with a moment to spare calls it
// until then.
bool ProveNextState();

// Whether a write would keep the player waiting long enough to show it: the file is large.
bool WriteTakesAWhile();

// Deletes the settings file; throws CFileException with the system's reason when it cannot.
void RemoveSettingsFile();
