#include "settings.h"

#include "key_edit.h"
#include "write_route.h"

#include "app/file_exception.h"
#include "app/platform.h"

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

// The write is made of one file for each of its parts, each of which opens with what it owns and
// guarantees, included here in the order in which each builds on the ones before. They are one
// unit with internal linkage: GCC 12's link-time optimisation of the program fails (an internal
// compiler error) on the same code split into separate units. docs/the-write.md tells the whole.
//
// What lives for the whole process, all of it here or in those files:
// - the states of the file that the platform's reader has read (ProvenStates::Get, proven_states.h);
// - whether the leftovers of ended writes were swept (SweepOnce, leftovers.h);
// - the names at which files of the write under way stand (OwnName, made_names.h);
// - the date the next proof's file gets (NextProofDate, proof.h);
// - %TEMP% and its long name, asked once (TemporaryFolder, temporary_folder.h);
// - the writers' mutex, made once (WriterLock, writer_lock.h);
// - the reading of a SettingsReading that lives (openReading, below);
// - and the system's functions looked up once (Native, FactsOf, FinalPath, KeepRights and others).
namespace {

constexpr char kSettingsFolder[] = "c:\\";

// In the order in which each part builds on the ones before, which formatting must keep.
// clang-format off
#include "system_calls.h"
#include "patience.h"
#include "file_identity.h"
#include "file_bytes.h"
#include "let_go.h"
#include "temporary_folder.h"
#include "made_names.h"
#include "leftovers.h"
#include "made_file.h"
#include "proof.h"
#include "proven_states.h"
#include "rights.h"
#include "writer_lock.h"
#include "held_file.h"
#include "durability.h"
#include "route_in_place.h"
#include "route_copy.h"
#include "write_attempt.h"
// clang-format on

// What a SettingsReading read while it lives: the bytes it read, while holding the file against
// writers, and the settings that ReadSettings read meanwhile, which are then those bytes' values.
struct HeldReading {
    bool active = false;
    Bytes bytes;
    FileFacts facts;
    std::optional<StoredSettings> stored;
};
HeldReading openReading;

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
    if (openReading.active)
        openReading.stored = stored;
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
        if (high == 0 && ProvenStates::Remembers(size) && FactsOf(file_, openReading.facts) &&
            ReadWhole(file_, openReading.bytes) == ERROR_SUCCESS) {
            ForgetCachedFile(kSettingsPath);
            openReading.active = true;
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
    if (held_ && openReading.stored) {
        // The reader opened the file by its name: what it read counts if the name leads to the file
        // held, which no other program could write meanwhile.
        if (NameReaches(kSettingsPath, openReading.facts, Reach::ThroughLinks))
            ProvenStates::Get().Start(openReading.bytes, {*openReading.stored, kEveryBit});
    }
    openReading = {};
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
        result.error = WriteWithRestarts(setting, value, result);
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
    if (lock.error() == ERROR_SUCCESS)
        SweepOnce();
}

bool ProveNextState()
{
    const WriterLock lock;
    ProvenStates &states = ProvenStates::Get();
    const Bytes *bytes = states.Known();
    if (lock.error() != ERROR_SUCCESS || !bytes)
        return false;
    const Remembered &whole = states.Whole();
    for (const Setting &setting : kSettings) {
        // What a click on its control writes: the other of off and on, or of the two languages.
        const int value = whole.stored[setting] != 0 ? 0 : 1;
        const std::optional<KeyEdit> edit = EditFor(*bytes, setting, value);
        if (!edit || states.Find(*bytes, *edit, setting))
            continue;
        MadeFile proof;
        const std::string temporary = TemporaryFolder();
        if (temporary.empty() || proof.Create(temporary, kProofName) != ERROR_SUCCESS)
            return false;
        const Bytes replaced = bytes->substr(edit->offset, edit->length);
        StoredSettings stored;
        const DWORD error = ProveIn(proof, Edited(*bytes, *edit), setting, value, &whole.stored, stored,
                                    [&] { states.LetGo(); });
        if (!states.TakeBackFrom(proof.handle(), *edit, replaced) || error != ERROR_SUCCESS)
            return false;
        states.Add(*edit, {stored, Bit(setting)});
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
    static const auto attributes = platform::Lookup<AttributesEx>("kernel32.dll", "GetFileAttributesExA");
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
    // A file too large to be remembered is read and proved anew by every click.
    return data.nFileSizeHigh != 0 || !ProvenStates::Remembers(data.nFileSizeLow);
}

void RemoveSettingsFile()
{
    const WriterLock lock;
    if (lock.error() != ERROR_SUCCESS)
        CFileException::ThrowOsError(lock.error());
    if (const DWORD error = RemoveSettingsFileItself(); error != ERROR_SUCCESS)
        CFileException::ThrowOsError(error);
    // Under Wine the file goes when its last handle closes, and a directory that refuses then is
    // not reported: the removal succeeds and the file stays.
    if (::GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES)
        CFileException::ThrowOsError(ERROR_ACCESS_DENIED);
    // Gone for good before the dialog says so: else a crash brings the file back.
    FlushFolder(kSettingsFolder);
}
