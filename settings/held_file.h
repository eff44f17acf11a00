#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the settings file as a write finds it: open, so that no other program writes it until the
// write is done, or absent. Guarantees that the bytes a write starts from are those the file held
// while it was held, and that a file too large to be written is refused before memory is spent.

// The largest file a write takes on. The platform's reader that proves it needs six to seven times
// the file (measured under Wine: 358 MB for 50 MB, 1,412 MB for 200 MB), beside the program's own
// copy of it; a 32-bit process has 2 GB, and a larger file is refused before any of that is spent.
constexpr DWORD kLargestFile = 128 << 20;

struct HeldFile {
    Handle file;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    bool exists = false;
    DWORD size = 0;
    FileFacts facts;
    Bytes bytes;
    // What the file holds where that is not `bytes`: a write that starts again from what another
    // program wrote, after its copy took the file's place.
    std::optional<Bytes> onDisk;
    // What the reader read from `bytes`, where they are a state it read before; and from the new
    // state, where it read that before too.
    std::optional<Remembered> known;
    std::optional<Remembered> proven;
    LetGoBytes letGo;

    const StoredSettings *Carried() const { return known ? &known->stored : nullptr; }
    const Bytes &OnDisk() const { return onDisk ? *onDisk : bytes; }
    // Whether the bytes that `edit` replaces, and all after them where it changes the length, are
    // still those the write read, in a file of the length it read: a Linux program, which no
    // sharing keeps out, may have written the file since.
    bool StillAsRead(const KeyEdit &edit) const
    {
        const size_t end = edit.KeepsLength() ? edit.offset + edit.length : bytes.size();
        return HoldsAt(file.get(), edit.offset,
                       std::string_view(bytes).substr(edit.offset, end - edit.offset), bytes.size());
    }
    // Whether the settings file's name still leads to the file held: a Linux program may have put
    // another file there by a rename, which a write that goes on would not reach.
    bool StillAtTheName() const { return NameReaches(kSettingsPath, facts, Reach::ThroughLinks); }
    // A large file's bytes are let go while the reader parses a proof, and read again afterwards
    // from the file, which no Windows program could write meanwhile. A Linux program could: where
    // the bytes read again are not those let go, the write starts again from them.
    void LetGo()
    {
        if (file && !onDisk)
            letGo.LetGo(bytes);
    }
    DWORD TakeBack() { return letGo.TakeBack(file.get(), bytes); }
    // A file of more than one name (a hard link) stays one only when it is changed in place.
    bool Linked() const { return exists && facts.links > 1; }
    // Where its bytes are: the settings file's own path, or, where that is a link, where it leads.
    // Asked of the platform only by the routes that need it: under Wine it costs a look-up.
    const std::string &RealPath()
    {
        if (!resolved_ && file) {
            if (const std::string final = FinalPath(file.get()); !final.empty())
                realPath_ = final;
            resolved_ = true;
        }
        return realPath_;
    }
    std::string Folder() { return RealPath().substr(0, RealPath().find_last_of('\\') + 1); }

private:
    std::string realPath_ = kSettingsPath;
    bool resolved_ = false;
};

// Opens the file held against writers, waiting a moment for a game that holds it.
DWORD OpenHeld(HeldFile &held)
{
    return Retrying({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}, [&] {
        held.file = Handle(::CreateFileA(kSettingsPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return held.file ? static_cast<DWORD>(ERROR_SUCCESS) : ::GetLastError();
    });
}

// Why the platform gives the name no attributes, where something stands there: under Wine a FIFO
// or a device that a Linux program made, which is no file to read or write. That is said as "the
// system cannot open the file", not as the invalid parameter that Wine reports.
DWORD WhyNoAttributes(DWORD error)
{
    // Opened as OpenHeld opens the file: for reading and writing, which a FIFO does not wait at.
    const Handle look(::CreateFileA(kSettingsPath, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    return look && ::GetFileType(look.get()) != FILE_TYPE_DISK ? static_cast<DWORD>(ERROR_OPEN_FAILED)
                                                               : error;
}

// Opens the settings file for a write, held, or finds that there is none (`exists` false); reads
// nothing of it.
DWORD OpenSettingsFile(HeldFile &held, WriteResult &result)
{
    held.attributes = ::GetFileAttributesA(kSettingsPath);
    if (held.attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_SUCCESS)
                                                        : WhyNoAttributes(::GetLastError());
    // Under Wine a program with root's rights could write a read-only file; Windows refuses, and
    // so does this program: the player made it read-only to keep it as it is.
    if (held.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_ACCESS_DENIED;
    const DWORD error = OpenHeld(held);
    result.wantOfRights = error == ERROR_ACCESS_DENIED;
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    held.exists = true;
    if (!FactsOf(held.file.get(), held.facts))
        return ErrorOr(ERROR_READ_FAULT);
    DWORD high = 0;
    held.size = ::GetFileSize(held.file.get(), &high);
    if (high != 0 || (held.size != INVALID_FILE_SIZE && held.size > kLargestFile))
        return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_SUCCESS;
}
