#pragma once

#include "process.h"

#include <windows.h>

// What a settings_worker counts as it goes, read from its shared memory while it runs (its modes
// say what each count is): 0 until it has made the memory.
class WorkerCounts {
public:
    explicit WorkerCounts(const Process &worker) : worker_(worker.id()) {}
    ~WorkerCounts();
    WorkerCounts(const WorkerCounts &) = delete;
    WorkerCounts &operator=(const WorkerCounts &) = delete;

    // Whether the worker's memory is there to read.
    bool Open();
    long first() { return Count(0); }
    long second() { return Count(1); }

private:
    long Count(int which);

    DWORD worker_;
    HANDLE mapping_ = nullptr;
    const volatile LONG *counts_ = nullptr;
};
