#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the routes that change the file itself: the bytes that differ in one write (a change of the
// same length, or any change of a file of more names), a line added at the end where no copy can
// be made, and on a disk without room for a proof, the change made and then proved in the file.
// Guarantees that new bytes reach the file only after the reader read them from a proof, but on
// that full disk, where the old bytes go back when the reader does not find the value.

// The change made in the file itself: the changed bytes in one write. A line added at the end that
// does not go in whole is taken away again. A file of more names changes its length here too,
// from the edit on.
DWORD ChangeHeldFile(HeldFile &held, const KeyEdit &edit)
{
    const HANDLE file = held.file.get();
    if (!edit.KeepsLength() && !edit.AppendsTo(held.bytes.size())) {
        const Edited edited(held.bytes, edit);
        Bytes rest;
        try {
            rest.reserve(edited.bytes.size() + edited.tail.size());
        } catch (const std::bad_alloc &) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        rest.append(edited.bytes).append(edited.tail);
        if (const DWORD error = WriteAt(file, edit.offset, rest); error != ERROR_SUCCESS)
            return error;
        if (::SetFilePointer(file, static_cast<LONG>(edited.size()), nullptr, FILE_BEGIN) ==
                INVALID_SET_FILE_POINTER ||
            !::SetEndOfFile(file))
            return ErrorOr(ERROR_WRITE_FAULT);
        return FlushFile(file);
    }
    const DWORD error = WriteAt(file, edit.offset, edit.bytes);
    if (error != ERROR_SUCCESS && edit.AppendsTo(held.bytes.size())) {
        ::SetFilePointer(file, static_cast<LONG>(held.bytes.size()), nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
    }
    // A line added at the end is on the disk at once: until then a crash may leave the file's new
    // length with zeros where the line goes, on a file system that journals no data (NTFS).
    return error == ERROR_SUCCESS ? FlushFile(file) : error;
}

// The change in place, made only where the file still holds what the write read and the name still
// leads to it.
DWORD ChangeInPlace(HeldFile &held, const KeyEdit &edit)
{
    // No byte goes into bytes the write has not just compared; where they changed, or the name leads
    // elsewhere once the bytes are in, the write starts again from what is there.
    if (!held.StillAsRead(edit))
        return kChangedMeanwhile;
    const DWORD error = ChangeHeldFile(held, edit);
    return error == ERROR_SUCCESS && !held.StillAtTheName() ? kChangedMeanwhile : error;
}

bool IsWantOfRoom(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// The proof of a change in place needs a file of the new bytes: in %TEMP%, or, where that cannot
// take it, beside the settings file. A refusal names the last place tried; `noRoom` says that the
// place beside the file, the last, had no room for it.
DWORD ProveInPlaceChange(HeldFile &held, const KeyEdit &edit, const Setting &setting, int value,
                         WriteResult &result, bool &noRoom)
{
    std::vector<std::string> places;
    if (const std::string temporary = TemporaryFolder(); !temporary.empty())
        places.push_back(temporary);
    places.push_back(held.Folder());
    DWORD error = ERROR_PATH_NOT_FOUND;
    for (const std::string &place : places) {
        MadeFile proof;
        error = proof.Create(place, place == held.Folder() ? kProofBesideName : kProofName);
        if (error == ERROR_SUCCESS) {
            error = ProveIn(proof, Edited(held.bytes, edit), setting, value, held.Carried(), result.stored,
                            [&] { held.LetGo(); });
            if (const DWORD back = held.TakeBack(); back != ERROR_SUCCESS) {
                result.place = kSettingsPath;
                return back;
            }
        }
        result.place = place;
        if (error == ERROR_SUCCESS || error == kErrorFileForm || error == kChangedMeanwhile)
            return error;
    }
    noRoom = IsWantOfRoom(error);
    return error;
}

// The change made in the file itself, after its proof: the bytes that differ, or a line at the end.
// `noRoom` where no file to prove them in could be made for want of room.
DWORD WriteInPlace(HeldFile &held, const KeyEdit &edit, const Setting &setting, int value,
                   WriteResult &result, bool &noRoom)
{
    DWORD error = held.proven ? static_cast<DWORD>(ERROR_SUCCESS)
                              : ProveInPlaceChange(held, edit, setting, value, result, noRoom);
    if (error == ERROR_SUCCESS && !edit.bytes.empty()) {
        result.place = kSettingsPath;
        error = ChangeInPlace(held, edit);
    }
    return error;
}

// On a disk that has no room for a file of the new bytes anywhere, a change of the same length is
// made in the file itself while it is held against writers, and the platform's reader reads it
// there; where it does not find the value, the old bytes go back, which needs no room either. The
// one case in which new bytes are in the file before the reader has read them: a game that reads
// in that moment may find a value the write then takes back.
DWORD WriteInPlaceProvedAfter(HeldFile &held, const KeyEdit &edit, const Setting &setting, int value,
                              WriteResult &result)
{
    result.place = kSettingsPath;
    if (!held.StillAsRead(edit))
        return kChangedMeanwhile;
    DWORD error = WriteAt(held.file.get(), edit.offset, edit.bytes);
    if (error == ERROR_SUCCESS) {
        ForgetCachedFile(kSettingsPath);
        error = Prove(kSettingsPath, setting, value, held.Carried(), result.stored);
        // What the reader opened by the name was the file held only if the name still leads there.
        if (error == ERROR_SUCCESS && !held.StillAtTheName())
            error = ERROR_FILE_INVALID;
    }
    if (error != ERROR_SUCCESS) {
        if (const DWORD undone = WriteAt(held.file.get(), edit.offset,
                                         std::string_view(held.bytes).substr(edit.offset, edit.length));
            undone != ERROR_SUCCESS)
            return undone;
    }
    if (const DWORD flushed = FlushFile(held.file.get()); flushed != ERROR_SUCCESS)
        return flushed;
    return error;
}
