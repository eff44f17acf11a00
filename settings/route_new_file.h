#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the route where there is no file and the new bytes are a state the reader has read already:
// the file made at its name. Guarantees that anyone who opens it meanwhile finds none (a game reads
// its defaults) or all of it, and that a file that came into being meanwhile is not replaced.

// Where there was no file, one of bytes the reader has read already, made at the settings file's
// name and shared with no one until its bytes are in: anyone who opens it meanwhile finds none (a
// game reads its defaults) or all of them. A file that came into being meanwhile is not replaced:
// the write starts again. One that took only a part is removed, by its handle where it could have
// been swapped for another.
DWORD WriteNewFile(const KeyEdit &edit, WriteResult &result)
{
    result.place = kSettingsFolder;
    Handle file(
        ::CreateFileA(kSettingsPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        result.wantOfRights = error == ERROR_ACCESS_DENIED;
        return IsTaken(error) ? kChangedMeanwhile : error;
    }
    FileFacts facts;
    const bool known = FactsOf(file.get(), facts);
    const DWORD error = WriteAt(file.get(), 0, edit.bytes);
    file.Close();
    if (error != ERROR_SUCCESS)
        RemoveMade(kSettingsPath, known ? &facts : nullptr);
    return error;
}
