#pragma once

#include "process.h"

#include <windows.h>

#include <string>

// What a settings_worker tells the test that started it (its modes say what): its counts as it
// goes, and the result file it writes as it ends.

// The counts, read from the worker's shared memory: 0 until it has made the memory.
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

// The text of a worker's result file, which goes; empty where there is none.
std::string WorkerResult(const char *path);
