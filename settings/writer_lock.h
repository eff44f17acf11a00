#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the lock that every write and the removal take, across all running copies of the program.
// Guarantees that they run one at a time, and that a copy ended while it held the lock does not
// keep the others out: an abandoned lock is as good as free.

// Held around every change of the file, by every running copy of the program.
constexpr char kWriterMutex[] = "Kastru dxerror.ini writer";

// Every write and the removal run one at a time across all running copies of the program. A copy
// that was ended while it held the mutex leaves it abandoned, which is as good as free.
class WriterLock {
public:
    WriterLock()
    {
        // Made once and kept for the process: the wait is all that each write needs.
        static const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, kWriterMutex);
        mutex_ = mutex;
        if (!mutex_) {
            error_ = ::GetLastError();
            return;
        }
        const DWORD waited = ::WaitForSingleObject(mutex_, 10 * kPatienceMs);
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!owned_)
            error_ = waited == WAIT_TIMEOUT ? static_cast<DWORD>(ERROR_TIMEOUT) : ErrorOr(ERROR_TIMEOUT);
    }
    ~WriterLock()
    {
        if (owned_)
            ::ReleaseMutex(mutex_);
    }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

    DWORD error() const { return error_; }

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
    DWORD error_ = ERROR_SUCCESS;
};
