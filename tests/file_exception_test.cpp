#include "app/file_exception.h"

#include <gtest/gtest.h>

namespace {

TEST(FileException, SystemErrorsMapToTheirCausesAndMessages)
{
    const struct {
        DWORD error;
        CFileException::Cause cause;
        const wchar_t *message;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound, L"an unnamed file was not found."},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath, L"an unnamed file contains an invalid path."},
        {ERROR_BAD_PATHNAME, CFileException::badPath, L"an unnamed file contains an invalid path."},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied, L"Access to an unnamed file was denied."},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation,
         L"A sharing violation occurred while accessing an unnamed file."},
        {ERROR_LOCK_VIOLATION, CFileException::lockViolation,
         L"A locking violation occurred while accessing an unnamed file."},
        {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles,
         L"Too many files were open to access an unnamed file."},
        {ERROR_DISK_FULL, CFileException::diskFull, L"The disk was full while accessing an unnamed file."},
        {ERROR_HANDLE_DISK_FULL, CFileException::diskFull,
         L"The disk was full while accessing an unnamed file."},
        {ERROR_HANDLE_EOF, CFileException::endOfFile,
         L"An attempt was made to access an unnamed file past its end."},
        {ERROR_CRC, CFileException::hardIO,
         L"A hardware I/O error occurred while accessing an unnamed file."},
        {ERROR_NOT_ENOUGH_MEMORY, CFileException::genericException,
         L"An unknown error occurred while accessing an unnamed file."},
        {12345, CFileException::genericException,
         L"An unknown error occurred while accessing an unnamed file."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        try {
            CFileException::ThrowOsError(c.error);
        } catch (const CFileException &e) {
            EXPECT_EQ(e.cause(), c.cause);
            EXPECT_EQ(e.osError(), c.error);
            EXPECT_EQ(e.GetErrorMessage(), c.message);
        }
    }
}

TEST(FileException, ANamedFileStandsInTheMessage)
{
    const CFileException e(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, L"c:\\dxerror.ini");
    EXPECT_EQ(e.GetErrorMessage(), L"c:\\dxerror.ini was not found.");
}

} // namespace
