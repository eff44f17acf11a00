#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the handles of the write and the calls of the system below the Win32 file functions: the
// native rename and removal through a handle, which every Windows NT has and Windows 9x lacks.
// Guarantees that every handle the write opens is closed, on every path out.

// The write's own errors, beside the system's: kErrorFileForm (settings.h), and a file that another
// program changed since the write read it, after which the write starts again.
constexpr DWORD kChangedMeanwhile = 0x20000000 | 2;

DWORD ErrorOr(DWORD fallback)
{
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    Handle &operator=(Handle &&other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    void Close()
    {
        if (*this)
            ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The native calls that rename and remove a file through a handle, on every Windows NT; Windows 9x
// has neither, nor links, nor other users' processes.
struct Native {
    using SetInformationFile = LONG(WINAPI *)(HANDLE, IO_STATUS_BLOCK *, void *, ULONG, int);
    using StatusToError = ULONG(WINAPI *)(LONG);
    SetInformationFile setInformation =
        platform::Lookup<SetInformationFile>("ntdll.dll", "NtSetInformationFile");
    StatusToError statusToError = platform::Lookup<StatusToError>("ntdll.dll", "RtlNtStatusToDosError");

    static const Native &Get()
    {
        static const Native native;
        return native;
    }
    bool Present() const { return setInformation && statusToError; }
    DWORD Set(HANDLE file, void *information, ULONG size, int kind) const
    {
        IO_STATUS_BLOCK status{};
        const LONG result = setInformation(file, &status, information, size, kind);
        return result >= 0 ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(statusToError(result));
    }
};
constexpr int kFileBasicInformation = 4;
constexpr int kFileRenameInformation = 10;
constexpr int kFileRenameInformationEx = 65;
constexpr int kFileDispositionInformation = 13;

// Sets a file's attributes through a handle open for writing, which no link or swap of its name can
// turn to another file; by its name on Windows 9x, which has no links.
DWORD SetAttributes(HANDLE file, const char *path, DWORD attributes)
{
    const Native &native = Native::Get();
    if (!native.Present())
        return ::SetFileAttributesA(path, attributes) ? static_cast<DWORD>(ERROR_SUCCESS) : ::GetLastError();
    // Times of zero leave the file's times as they are.
    struct {
        LARGE_INTEGER times[4];
        ULONG attributes;
    } basic{};
    basic.attributes = attributes;
    return native.Set(file, &basic, sizeof basic, kFileBasicInformation);
}

// Windows 9x refuses FILE_SHARE_DELETE, so no open here asks for it.
HANDLE OpenForReading(const char *path)
{
    return ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The profile functions keep a parsed copy of the files they used last; this drops the one of
// `path`.
void ForgetCachedFile(const char *path)
{
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
}
