/*
 * Builds the paths of a write's files from kind and number, and lists those present by giving the
 * same path, with a wildcard as its number, to the Win32 file search.
 */
#include "made_files.h"

#include <windows.h>

namespace made_files {

std::string Folder(Kind kind)
{
    if (kind != kProof)
        return "c:\\";
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return temp;
}

std::string Name(Kind kind, const std::string &number)
{
    switch (kind) {
    case kCopy: return "dxerror." + number + ".new";
    case kOldFile: return "dxerror." + number + ".old";
    case kProof: return "kastru-proof." + number + ".tmp";
    }
    return {};
}

std::string Path(Kind kind, const std::string &number)
{
    return Folder(kind) + Name(kind, number);
}

std::vector<std::string> Found(Kind kind, const std::string &number)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(Path(kind, number).c_str(), &found);
    // No match also ends here, with an empty list: Found(kCopy) searches for c:\dxerror.?.new.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

} // namespace made_files
