#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the access rights a copy takes from the file it replaces. Guarantees that a copy never gets
// more than the old file allowed, and never rights that would lock the program's own copy out.

// The old file's access rights go to the copy on Windows NT, when both have the same owner: another
// owner's rights could lock the program's own copy out. Not under Wine: the rights it shows leave out
// the group's and the execute bits (600, 640 and 660 look alike), and rights set on a file give the
// group what they give the owner, so the copy would get more than the file allowed (640 as 770); it
// keeps the mode of a new file. Nor on Windows 9x, which has none. advapi32 is looked up, as
// Windows 9x has only stubs of these.
void KeepRights(const std::string &from, const std::string &to)
{
    using GetSecurity = BOOL(WINAPI *)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
    using SetSecurity = BOOL(WINAPI *)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
    using GetOwner = BOOL(WINAPI *)(PSECURITY_DESCRIPTOR, PSID *, LPBOOL);
    using SameSid = BOOL(WINAPI *)(PSID, PSID);
    if (platform::IsWindows9x() || platform::IsWine())
        return;
    static const auto get = platform::Lookup<GetSecurity>("advapi32.dll", "GetFileSecurityA");
    static const auto set = platform::Lookup<SetSecurity>("advapi32.dll", "SetFileSecurityA");
    static const auto owner = platform::Lookup<GetOwner>("advapi32.dll", "GetSecurityDescriptorOwner");
    static const auto same = platform::Lookup<SameSid>("advapi32.dll", "EqualSid");
    if (!get || !set || !owner || !same)
        return;
    const auto descriptor = [&](const std::string &path, SECURITY_INFORMATION what, std::string &bytes) {
        DWORD needed = 0;
        get(path.c_str(), what, nullptr, 0, &needed);
        bytes.assign(needed, '\0');
        return needed != 0 && get(path.c_str(), what, bytes.data(), needed, &needed);
    };
    std::string old;
    std::string copy;
    PSID oldOwner = nullptr;
    PSID copyOwner = nullptr;
    BOOL defaulted = FALSE;
    if (descriptor(from, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, old) &&
        descriptor(to, OWNER_SECURITY_INFORMATION, copy) && owner(old.data(), &oldOwner, &defaulted) &&
        owner(copy.data(), &copyOwner, &defaulted) && oldOwner && copyOwner && same(oldOwner, copyOwner))
        set(to.c_str(), DACL_SECURITY_INFORMATION, old.data());
}
