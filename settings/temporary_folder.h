#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns %TEMP% as the write names it: where proofs are made. Guarantees the long name of the folder,
// as the platform names a file it opened there, or nothing where %TEMP% is not to be had.

// %TEMP% in long names, as the platform names a file it opened: %TEMP% often holds a short name
// ("C:\\Users\\FIRSTN~1\\..."), and a file made there is checked by its name before it goes.
std::string TemporaryFolder()
{
    char folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return {};
    // The long name is asked for once for each %TEMP%: under Wine that takes a millisecond.
    static std::string asked;
    static std::string named;
    if (asked == folder && !named.empty())
        return named;
    using LongPathName = DWORD(WINAPI *)(LPCSTR, LPSTR, DWORD);
    static const auto longPath = platform::Lookup<LongPathName>("kernel32.dll", "GetLongPathNameA");
    char full[MAX_PATH + 1] = {};
    const DWORD fullLength = longPath ? longPath(folder, full, sizeof full) : 0;
    if (fullLength == 0 || fullLength >= sizeof full)
        return folder;
    asked = folder;
    named = full;
    return named;
}
