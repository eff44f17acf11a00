#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The path of a program that the build puts beside the running test program.
std::string BesideThisProgram(const char *name);

// Where a Windows path lies on the Linux side, under Wine; empty elsewhere.
std::string UnixPath(const wchar_t *path);
// Starts a Linux program (under Wine, which cannot wait for one to end: the caller waits for
// its effect); false when it could not be started.
bool StartLinuxProgram(std::string command);

// A shell command started on the Linux side, its output going to a file of the test's own in c:\.
// Wine cannot wait for a Linux program, so the command marks its end with a second file.
class LinuxCommand {
public:
    explicit LinuxCommand(const std::string &command);
    ~LinuxCommand();
    LinuxCommand(const LinuxCommand &) = delete;
    LinuxCommand &operator=(const LinuxCommand &) = delete;

    // What it printed, once it has ended; nothing where it did not start or did not end in 10 s.
    std::optional<std::string> Output();

private:
    std::string output_;
    std::string done_;
    bool started_ = false;
};

// A command's output without the line end and blanks at its end, run to its end as LinuxCommand runs
// it; empty where it did not end.
std::string LinuxOutput(const std::string &command);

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
