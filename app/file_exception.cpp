#include "file_exception.h"

#include <iterator>
#include <utility>

namespace {

struct ErrorCause {
    DWORD osError;
    CFileException::Cause cause;
};

constexpr ErrorCause kErrorCauses[] = {
    {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
    {ERROR_PATH_NOT_FOUND, CFileException::badPath},
    {ERROR_INVALID_DRIVE, CFileException::badPath},
    {ERROR_BAD_NETPATH, CFileException::badPath},
    {ERROR_INVALID_NAME, CFileException::badPath},
    {ERROR_BAD_PATHNAME, CFileException::badPath},
    {ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
    {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
    {ERROR_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_WRITE_PROTECT, CFileException::accessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_INVALID_HANDLE, CFileException::invalidFile},
    {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
    {ERROR_DIR_NOT_EMPTY, CFileException::removeCurrentDir},
    {ERROR_CANNOT_MAKE, CFileException::directoryFull},
    {ERROR_NO_MORE_FILES, CFileException::directoryFull},
    {ERROR_SEEK, CFileException::badSeek},
    {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
    {ERROR_CRC, CFileException::hardIO},
    {ERROR_WRITE_FAULT, CFileException::hardIO},
    {ERROR_READ_FAULT, CFileException::hardIO},
    {ERROR_GEN_FAILURE, CFileException::hardIO},
    {ERROR_NOT_READY, CFileException::hardIO},
    {ERROR_IO_DEVICE, CFileException::hardIO},
    {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
    {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
    {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
    {ERROR_DISK_FULL, CFileException::diskFull},
    {ERROR_HANDLE_EOF, CFileException::endOfFile},
};

// One message per cause; %1 stands for the file. A cause without a row has the unknown error's.
struct CauseMessage {
    CFileException::Cause cause;
    const wchar_t *format;
};

constexpr CauseMessage kCauseMessages[] = {
    {CFileException::none, L"No error occurred while accessing %1."},
    {CFileException::fileNotFound, L"%1 was not found."},
    {CFileException::badPath, L"%1 contains an invalid path."},
    {CFileException::tooManyOpenFiles, L"Too many files were open to access %1."},
    {CFileException::accessDenied, L"Access to %1 was denied."},
    {CFileException::invalidFile, L"An invalid file handle was used while accessing %1."},
    {CFileException::removeCurrentDir, L"The directory of %1 could not be removed because it is in use."},
    {CFileException::directoryFull, L"There was no room in the directory for %1."},
    {CFileException::badSeek, L"A seek error occurred while accessing %1."},
    {CFileException::hardIO, L"A hardware I/O error occurred while accessing %1."},
    {CFileException::sharingViolation, L"A sharing violation occurred while accessing %1."},
    {CFileException::lockViolation, L"A locking violation occurred while accessing %1."},
    {CFileException::diskFull, L"The disk was full while accessing %1."},
    {CFileException::endOfFile, L"An attempt was made to access %1 past its end."},
};
// Every cause but genericException has a message of its own.
static_assert(std::size(kCauseMessages) == CFileException::endOfFile);

const wchar_t *MessageFormat(CFileException::Cause cause)
{
    for (const CauseMessage &entry : kCauseMessages) {
        if (entry.cause == cause)
            return entry.format;
    }
    return L"An unknown error occurred while accessing %1.";
}

} // namespace

CFileException::CFileException(Cause cause, DWORD osError, std::wstring fileName)
    : cause_(cause), osError_(osError), fileName_(std::move(fileName))
{
}

CFileException::Cause CFileException::OsErrorToCause(DWORD osError)
{
    if (osError == ERROR_SUCCESS)
        return none;
    for (const ErrorCause &entry : kErrorCauses) {
        if (entry.osError == osError)
            return entry.cause;
    }
    return genericException;
}

void CFileException::ThrowOsError(DWORD osError, std::wstring fileName)
{
    throw CFileException(OsErrorToCause(osError), osError, std::move(fileName));
}

std::wstring CFileException::GetErrorMessage() const
{
    std::wstring message = MessageFormat(cause_);
    const std::wstring file = fileName_.empty() ? L"an unnamed file" : fileName_;
    if (const auto at = message.find(L"%1"); at != std::wstring::npos)
        message.replace(at, 2, file);
    return message;
}
