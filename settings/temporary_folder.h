#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns %TEMP% as the write names it: where proofs are made. Guarantees the long name of the folder,
// as the platform names a file it opened there, or nothing where %TEMP% is not to be had.

// %TEMP% as the platform names a file it opened there: in long names (%TEMP% often holds a short
// one, "C:\\Users\\FIRSTN~1\\..."), and where it is a link, the folder it leads to. A file made there
// is checked by its name before it goes, against the name the platform gives it.
std::string TemporaryFolder()
{
    char folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return {};
    // Asked for once for each %TEMP%: under Wine each name takes a millisecond.
    static std::string asked;
    static std::string named;
    if (asked == folder && !named.empty())
        return named;
    std::string found = folder;
    const Handle opened(::CreateFileA(folder, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (const std::string final = opened ? FinalPath(opened.get()) : std::string(); !final.empty()) {
        found = final.back() == '\\' ? final : final + '\\';
    } else {
        using LongPathName = DWORD(WINAPI *)(LPCSTR, LPSTR, DWORD);
        static const auto longPath = platform::Lookup<LongPathName>("kernel32.dll", "GetLongPathNameA");
        char full[MAX_PATH + 1] = {};
        const DWORD fullLength = longPath ? longPath(folder, full, sizeof full) : 0;
        if (fullLength == 0 || fullLength >= sizeof full)
            return folder;
        found = full;
    }
    asked = folder;
    named = found;
    return named;
}
