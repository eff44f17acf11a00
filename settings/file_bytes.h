#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the bytes of a file as the write reads, writes and compares them, and the edited file as
// the three parts it is made of. Guarantees that a write that stops short (a full disk under Wine)
// is told as a failure, and that a large file is never held twice for an edit.

using Bytes = std::string;

// The whole file, from its start.
DWORD ReadWhole(HANDLE file, Bytes &bytes)
{
    bytes.clear();
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return ::GetLastError();
    const DWORD size = ::GetFileSize(file, nullptr);
    try {
        if (size != INVALID_FILE_SIZE)
            bytes.reserve(size);
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            if (got == 0)
                return ERROR_SUCCESS;
            bytes.append(buffer, got);
        }
    } catch (const std::bad_alloc &) {
        Bytes().swap(bytes);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ErrorOr(ERROR_READ_FAULT);
}

// The bytes of a file after an edit, as the three parts they are made of, so that no second copy
// of a large file is held.
struct Edited {
    std::string_view head;
    std::string_view bytes;
    std::string_view tail;

    Edited(std::string_view text, const KeyEdit &edit)
        : head(text.substr(0, edit.offset)), bytes(edit.bytes), tail(text.substr(edit.offset + edit.length))
    {
    }
    size_t size() const { return head.size() + bytes.size() + tail.size(); }
};

// Writes `bytes` at `offset` in one call. A write that stops short without an error is what a
// full disk does under Wine: the rest, tried once more, then names the reason.
DWORD WriteAt(HANDLE file, size_t offset, std::string_view bytes)
{
    if (::SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        ::GetLastError() != NO_ERROR)
        return ::GetLastError();
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    DWORD rest = 0;
    if (written != bytes.size() && !::WriteFile(file, bytes.data() + written,
                                                static_cast<DWORD>(bytes.size() - written), &rest, nullptr))
        return ErrorOr(ERROR_WRITE_FAULT);
    return written + rest == bytes.size() ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_WRITE_FAULT);
}

DWORD WriteEdited(HANDLE file, const Edited &edited)
{
    size_t at = 0;
    for (const std::string_view part : {edited.head, edited.bytes, edited.tail}) {
        if (const DWORD error = WriteAt(file, at, part); error != ERROR_SUCCESS)
            return error;
        at += part.size();
    }
    return ::SetFilePointer(file, static_cast<LONG>(at), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                   ::SetEndOfFile(file)
               ? static_cast<DWORD>(ERROR_SUCCESS)
               : ErrorOr(ERROR_WRITE_FAULT);
}

// Whether the file read from its start holds exactly `parts`, one after the other.
bool Holds(HANDLE file, std::initializer_list<std::string_view> parts)
{
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    char buffer[65536];
    auto part = parts.begin();
    size_t at = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return false;
        if (got == 0)
            break;
        for (DWORD i = 0; i < got;) {
            while (part != parts.end() && at == part->size()) {
                ++part;
                at = 0;
            }
            if (part == parts.end())
                return false;
            const size_t same = std::min<size_t>(got - i, part->size() - at);
            if (std::memcmp(buffer + i, part->data() + at, same) != 0)
                return false;
            i += static_cast<DWORD>(same);
            at += same;
        }
    }
    while (part != parts.end() && at == part->size()) {
        ++part;
        at = 0;
    }
    return part == parts.end();
}

// Whether the file holds `bytes` at `offset` and is `size` bytes long: read again just before a
// change in place overwrites them.
bool HoldsAt(HANDLE file, size_t offset, std::string_view bytes, size_t size)
{
    DWORD high = 0;
    if (::GetFileSize(file, &high) != size || high != 0 ||
        ::SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    char buffer[4096];
    for (size_t at = 0; at < bytes.size();) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, bytes.size() - at));
        if (!::ReadFile(file, buffer, want, &got, nullptr) || got == 0 ||
            std::memcmp(buffer, bytes.data() + at, got) != 0)
            return false;
        at += got;
    }
    return true;
}
