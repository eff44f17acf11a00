#include "settings_file.h"

namespace settings_file {

namespace {

// The profile functions keep a parsed copy of recently used files; drop it after changing the
// file behind their back.
void ForgetCachedProfile()
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, kPath);
}

} // namespace

std::optional<std::string> Read()
{
    HANDLE file = CreateFileA(kPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void Write(const std::string &bytes)
{
    HANDLE file =
        CreateFileA(kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create " << kPath;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size());
    ForgetCachedProfile();
}

void Clear()
{
    const DWORD attributes = GetFileAttributesA(kPath);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(kPath, FILE_ATTRIBUTE_NORMAL);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryA(kPath);
        else
            DeleteFileA(kPath);
    }
    ASSERT_EQ(GetFileAttributesA(kPath), INVALID_FILE_ATTRIBUTES) << "cannot clear " << kPath;
    ForgetCachedProfile();
}

bool Exists()
{
    return GetFileAttributesA(kPath) != INVALID_FILE_ATTRIBUTES;
}

HeldOpen::HeldOpen()
    : handle_(CreateFileA(kPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr))
{
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot hold " << kPath;
}

HeldOpen::~HeldOpen()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
}

} // namespace settings_file
