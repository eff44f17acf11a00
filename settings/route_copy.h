#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the route through a copy: the new bytes in a file beside the settings file, which then takes
// its place in one rename. Guarantees that anyone who opens the file meanwhile, or after the program
// was ended at any moment, finds the old state or the new one; that no other program can write the
// file from the moment it is read until the last step; and that a change made in that last step,
// seen through a second name of the old file, starts the write again from it.

// What another program wrote in the moment before a copy took the file's place, and what the copy
// brought: the write starts again from the one, if the file still holds the other.
struct Restart {
    Bytes old;
    Bytes put;
    // A file with a crash's zeros at its end, which no copy could replace: the write starts again
    // with them as they are.
    bool keepZeros = false;
};

// After the copy took the place: what the old file held at the very end, seen through the second
// name it was given while it was held. Differs from what the edit started from only where another
// program wrote in the moment between letting go of the file and the copy taking its place.
bool OldFileKept(MadeFile &old, const HeldFile &held, Bytes &changed)
{
    if (old.path().empty() || old.Reopen(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != ERROR_SUCCESS)
        return true;
    if (Holds(old.handle(), {held.OnDisk()}))
        return true;
    return ReadWhole(old.handle(), changed) != ERROR_SUCCESS;
}

// The copy with the old file's attributes, on the disk before it takes the file's place, so that a
// crash after the rename finds all of it; closed.
DWORD FinishCopy(MadeFile &copy, const HeldFile &held)
{
    DWORD error = ERROR_SUCCESS;
    if (held.exists && (held.attributes & ~FILE_ATTRIBUTE_NORMAL))
        error = SetAttributes(copy.handle(), copy.path().c_str(), held.attributes);
    if (error == ERROR_SUCCESS)
        error = FlushFile(copy.handle());
    copy.Close();
    return error;
}

// The copy of the new bytes, proved where no state proved before holds them, on the disk before it
// replaces a file, with the old file's rights and attributes.
DWORD MakeCopy(MadeFile &copy, HeldFile &held, const KeyEdit &edit, const Setting &setting, int value,
               WriteResult &result, bool &copyRefused)
{
    DWORD error = copy.Create(held.Folder(), kCopyName);
    copyRefused = error == ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS)
        return error;
    if (held.exists)
        KeepRights(held.RealPath(), copy.path());
    error = held.proven ? WriteEdited(copy.handle(), Edited(held.bytes, edit))
                        : ProveIn(copy, Edited(held.bytes, edit), setting, value, held.Carried(),
                                  result.stored, [&] { held.LetGo(); });
    if (const DWORD back = held.TakeBack(); back != ERROR_SUCCESS)
        return back;
    if (error != ERROR_SUCCESS)
        return error;
    if (!held.proven)
        DateNow(copy.handle());
    return FinishCopy(copy, held);
}

// Under Wine a rename through a handle goes by the name the file was opened by, and a Unix process,
// which no sharing keeps out, may have put a link to another file at that name in the moment before
// the rename: then that took the file's place. A new copy of the same bytes, checked as the first
// one was, takes the place back by a rename, which replaces a link itself and never what it leads
// to, also where that is marked read-only (Wine 10 else refuses): nothing of it changes, and what
// stands at the name is known by then not to be the write's copy but another program's link. The
// old file's rights are not carried: Wine shows none that could be (KeepRights).
DWORD TakeThePlaceBack(HeldFile &held, const Edited &edited, const std::wstring &ntTarget,
                       const std::string &realPath)
{
    for (size_t tries = 0; tries < kNamesOfAKind; ++tries) {
        MadeFile again;
        DWORD error = again.Create(held.Folder(), kCopyName);
        if (error == ERROR_SUCCESS)
            error = WriteEdited(again.handle(), edited);
        if (error == ERROR_SUCCESS)
            error = FinishCopy(again, held);
        if (error == ERROR_SUCCESS)
            error = again.Prepare({edited.head, edited.bytes, edited.tail});
        if (error == ERROR_SUCCESS)
            error = again.Commit(ntTarget, realPath, true, true);
        if (error != ERROR_SUCCESS && error != kChangedMeanwhile)
            return error;
        if (error == ERROR_SUCCESS && again.Arrived(realPath))
            return ERROR_SUCCESS;
    }
    // Another process kept putting files in the copies' places.
    return ERROR_SHARING_VIOLATION;
}

// Holds the file against writers again before another try of the rename; kChangedMeanwhile where
// another program took it away, or made one where there was none. Whether it still holds what the
// write read is the look before the rename's.
DWORD HoldAgain(HeldFile &held)
{
    if (held.file)
        return ERROR_SUCCESS;
    if (!held.exists)
        return ::GetFileAttributesA(kSettingsPath) != INVALID_FILE_ATTRIBUTES
                   ? kChangedMeanwhile
                   : static_cast<DWORD>(ERROR_SUCCESS);
    const DWORD error = OpenHeld(held);
    if (error == ERROR_FILE_NOT_FOUND)
        return kChangedMeanwhile;
    return error;
}

// Why the rename kept being refused as "access denied": where the file cannot be opened for its
// removal only because another program's handle does not share it (a scanner, an indexer, an
// editor), that program is the cause, which the player can act on, and not a want of rights.
DWORD WhyRefused(HeldFile &held, const std::string &path, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED || !held.exists)
        return error;
    held.file.Close();
    const Handle probe(::CreateFileA(path.c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION ? static_cast<DWORD>(ERROR_SHARING_VIOLATION)
                                                                 : error;
}

// The name a native rename takes: the NT form of `path`.
std::wstring NtName(const std::string &path)
{
    const std::string ntName = "\\??\\" + path;
    std::wstring name(ntName.size(), L'\0');
    name.resize(
        static_cast<size_t>(::MultiByteToWideChar(CP_ACP, 0, ntName.data(), static_cast<int>(ntName.size()),
                                                  name.data(), static_cast<int>(name.size()))));
    return name;
}

// The change made through a copy beside the file; `copyRefused` when the folder takes no copy for
// want of rights.
DWORD ChangeThroughCopy(HeldFile &held, const KeyEdit &edit, const Setting &setting, int value,
                        WriteResult &result, Restart &restart, bool &copyRefused)
{
    const std::string realPath = held.RealPath();
    MadeFile copy;
    result.place = held.Folder();
    if (const DWORD error = MakeCopy(copy, held, edit, setting, value, result, copyRefused);
        error != ERROR_SUCCESS)
        return error;
    MadeFile old;
    if (held.exists)
        old.Link(held.Folder(), kOldName, realPath, held.file.get());
    // A file that is open cannot be replaced, so writers are kept out until the last moment before
    // each try; a change another program made while the file was let go starts the write again.
    result.place = realPath;
    const std::wstring ntTarget = NtName(realPath);
    const Edited edited(held.bytes, edit);
    bool first = true;
    DWORD error = Retrying({ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_ACCESS_DENIED}, [&] {
        if (!std::exchange(first, false))
            if (const DWORD again = HoldAgain(held); again != ERROR_SUCCESS)
                return again;
        if (const DWORD prepared = copy.Prepare({edited.head, edited.bytes, edited.tail});
            prepared != ERROR_SUCCESS)
            return prepared;
        // Not to be preempted between letting go of the file and the rename, where another
        // program's write would go to the old file.
        const HANDLE thread = ::GetCurrentThread();
        const int priority = ::GetThreadPriority(thread);
        ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
        // A Linux program's save since the file was read, in the file itself or as a file renamed
        // over it, would be replaced unread: the write starts again from it, before the rename
        // and not after it, so that no one sees the save undone for a moment.
        if (held.exists && (!Holds(held.file.get(), {held.OnDisk()}) ||
                            !NameReaches(realPath, held.facts, Reach::ThroughLinks))) {
            ::SetThreadPriority(thread, priority);
            return kChangedMeanwhile;
        }
        held.file.Close();
        const DWORD committed = copy.Commit(ntTarget, realPath, held.exists);
        ::SetThreadPriority(thread, priority);
        return committed;
    });
    // A file that came into being while there was none is not replaced: the write starts again.
    if (IsTaken(error))
        return kChangedMeanwhile;
    if (error != ERROR_SUCCESS)
        return WhyRefused(held, realPath, error);
    if (!copy.Arrived(realPath))
        if (const DWORD back = TakeThePlaceBack(held, edited, ntTarget, realPath); back != ERROR_SUCCESS)
            return back;
    if (held.exists && !OldFileKept(old, held, restart.old)) {
        restart.put = Applied(held.bytes, edit);
        return kChangedMeanwhile;
    }
    // The rename on the disk before the click is told it is done; after the look at the old file,
    // so that a change another program made in the moment before the rename goes back as soon as
    // it can, and not a flush later.
    FlushFolder(held.Folder());
    return ERROR_SUCCESS;
}
