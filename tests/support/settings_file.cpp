#include "settings_file.h"

#include "file_text.h"

namespace settings_file {

void ForgetCachedProfile()
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, kPath);
}

std::optional<std::string> Read()
{
    return FileText(kPath);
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

bool TryWrite(const std::string &bytes)
{
    HANDLE file =
        CreateFileA(kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ForgetCachedProfile();
    return ok && written == bytes.size();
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

HeldOpen::HeldOpen(DWORD letGoAfterMs)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    HANDLE output = nullptr;
    if (!CreatePipe(&childInput, &input_, &inheritable, 0) ||
        !CreatePipe(&output, &childOutput, &inheritable, 0)) {
        ADD_FAILURE() << "cannot make the pipes to hold_file: error " << GetLastError();
        return;
    }
    // Only the child's ends go to the child, or its input would never end.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    std::string command = "\"" + BesideThisProgram("hold_file.exe") + "\" " + kPath;
    if (letGoAfterMs != INFINITE)
        command += " " + std::to_string(letGoAfterMs);
    holder_ = std::make_unique<Process>(command, childInput, childOutput);
    CloseHandle(childInput);
    CloseHandle(childOutput);
    // "held" and the line's end, or nothing when it ends without the file.
    std::string said;
    char c = 0;
    DWORD got = 0;
    while (said.size() < 16 && ReadFile(output, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        if (c != '\r')
            said += c;
    }
    CloseHandle(output);
    EXPECT_EQ(said, "held") << "hold_file did not take hold of " << kPath;
}

HeldOpen::~HeldOpen()
{
    CloseHandle(input_);
    if (holder_ && holder_->started()) {
        EXPECT_EQ(holder_->Wait(20000), 0u) << "hold_file did not let go of " << kPath;
    }
}

} // namespace settings_file
