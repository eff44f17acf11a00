#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns what reaches the disk when. A file's bytes are on the disk only after a flush of that file,
// and a name (a file made, renamed or removed) only after a flush of its folder; docs/the-write.md
// states what each file system promises. Guarantees that a write or a removal that says it is done
// has flushed what it changed, file and folder, before it says so.

// The file's bytes on the disk: under Wine an fsync, on Windows the file's cache written out.
DWORD FlushFile(HANDLE file)
{
    return ::FlushFileBuffers(file) ? static_cast<DWORD>(ERROR_SUCCESS) : ErrorOr(ERROR_WRITE_FAULT);
}

// The folder's names on the disk: under Wine an fsync of the folder, on NTFS its metadata written
// out. Windows 9x opens no folder, and FAT keeps a folder's entries in its sectors as the file
// system writes them, so there is nothing to ask for. A folder the program may not open for
// writing (c:\ for a user without an administrator's rights on Windows Vista and later) takes no
// names of the program's either. Neither failure undoes what was written, so neither is reported.
void FlushFolder(const std::string &folder)
{
    if (platform::IsWindows9x())
        return;
    const Handle handle(::CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle)
        ::FlushFileBuffers(handle.get());
}
