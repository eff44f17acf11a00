#include "worker_report.h"

WorkerCounts::~WorkerCounts()
{
    if (counts_)
        UnmapViewOfFile(const_cast<LONG *>(counts_));
    if (mapping_)
        CloseHandle(mapping_);
}

bool WorkerCounts::Open()
{
    if (!mapping_)
        mapping_ =
            OpenFileMappingA(FILE_MAP_READ, FALSE, ("kastru-worker-" + std::to_string(worker_)).c_str());
    if (mapping_ && !counts_)
        counts_ = static_cast<const volatile LONG *>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    return counts_ != nullptr;
}

long WorkerCounts::Count(int which)
{
    return Open() ? counts_[which] : 0;
}

std::string WorkerResult(const char *path)
{
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[256] = {};
    DWORD got = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, buffer, sizeof buffer - 1, &got, nullptr);
        CloseHandle(file);
    }
    DeleteFileA(path);
    return std::string(buffer, got);
}
