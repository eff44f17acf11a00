#pragma once

#include <windows.h>

#include <string>

// The path of a program that the build puts beside the running test program.
std::string BesideThisProgram(const char *name);

// Where a Windows path lies on the Linux side, under Wine; empty elsewhere.
std::string UnixPath(const wchar_t *path);
// Starts a Linux program (under Wine, which cannot wait for one to end: the caller waits for
// its effect); false when it could not be started.
bool StartLinuxProgram(std::string command);

// A process that a test starts, ended when this goes if it still runs.
class Process {
public:
    // With `input` and `output`, which must be inheritable, as its standard input and output.
    explicit Process(const std::string &command, HANDLE input = nullptr, HANDLE output = nullptr);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    void Kill() const;
    // The exit code, or STILL_ACTIVE when it did not end in time.
    DWORD Wait(DWORD ms) const;
    DWORD id() const { return info_.dwProcessId; }
    bool started() const { return info_.hProcess != nullptr; }

private:
    PROCESS_INFORMATION info_{};
};
