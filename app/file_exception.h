#pragma once

#include <windows.h>

#include <exception>
#include <string>

// The framework's exceptions. A handler that throws one reaches the dialog procedure, which shows
// GetErrorMessage() to the player and lets the dialog go on.
class CException : public std::exception {
public:
    const char *what() const noexcept override { return "CException"; }
    virtual std::wstring GetErrorMessage() const = 0;
};

// A failed file operation: the cause derived from the system error, the error itself and the name
// of the file, which may be empty.
class CFileException : public CException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException(Cause cause, DWORD osError, std::wstring fileName = {});

    static Cause OsErrorToCause(DWORD osError);
    [[noreturn]] static void ThrowOsError(DWORD osError, std::wstring fileName = {});

    const char *what() const noexcept override { return "CFileException"; }
    std::wstring GetErrorMessage() const override;

    Cause cause() const { return cause_; }
    DWORD osError() const { return osError_; }
    const std::wstring &fileName() const { return fileName_; }

private:
    Cause cause_;
    DWORD osError_;
    std::wstring fileName_;
};
