/*
 * Maps a worker's shared memory, named by its process id, when a count is first asked for, and
 * takes in its result file once.
 */
#include "worker_report.h"

#include "file_text.h"

WorkerCounts::~WorkerCounts()
{
    if (counts_)
        UnmapViewOfFile(const_cast<LONG *>(counts_));
    if (mapping_)
        CloseHandle(mapping_);
}

bool WorkerCounts::Open()
{
    // Each handle is kept once obtained, so a failed call can simply be repeated.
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
    std::string text = FileText(path).value_or("");
    // Deleted so that a later run cannot read this result as its own.
    DeleteFileA(path);
    return text;
}
