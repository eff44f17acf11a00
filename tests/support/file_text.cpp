/*
 * Reads a whole file into memory as raw bytes, one 4096-byte block at a time.
 */
#include "file_text.h"

#include <windows.h>

std::optional<std::string> FileText(const std::string &path)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end; a failed read also stops here, keeping the bytes
    // so far.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}
