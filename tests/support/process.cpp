/*
 * Starts programs for the tests: Windows ones through Process, which keeps a handle to wait on or
 * kill, and Linux ones through Wine, where no handle can be counted on. LinuxCommand therefore has
 * the shell write to one file and create a second when it is done, and Output polls for the second
 * before it reads the first. Destroying a LinuxCommand deletes its files; destroying a Process
 * ends the program.
 */
#include "process.h"

#include "file_text.h"

#include <gtest/gtest.h>

std::string BesideThisProgram(const char *name)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self = path;
    // Without a separator, npos + 1 wraps to 0 and `name` is returned alone.
    return self.substr(0, self.find_last_of("\\/") + 1) + name;
}

std::string UnixPath(const wchar_t *path)
{
    using UnixFileName = char *(__cdecl *)(const wchar_t *);
    // Only Wine's kernel32 exports this function; elsewhere the path stays empty and LinuxCommand
    // does not start.
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    char *unix = unixFileName ? unixFileName(path) : nullptr;
    if (!unix)
        return {};
    std::string result = unix;
    // Wine allocates the string on the process heap, so it is freed there once copied.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

bool StartLinuxProgram(std::string command)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    // Wine 10 answers for a Linux program with no process handle and leaves the rest of the answer
    // unset: what stands as the thread's handle may then be any handle of this process, the output's
    // or a file's, which closing it would take away from whoever holds it.
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return true;
}

LinuxCommand::LinuxCommand(const std::string &command)
{
    // With the process id, the counter keeps names apart: process 120 gets kastru-linux-120-0,
    // then kastru-linux-120-1.
    static int commands = 0;
    const std::string name =
        "kastru-linux-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(commands++);
    output_ = "c:\\" + name + ".out";
    done_ = "c:\\" + name + ".done";
    // A .done file left under a reused process id would make Output return too early.
    DeleteFileA(output_.c_str());
    DeleteFileA(done_.c_str());
    const std::string drive = UnixPath(L"c:\\");
    // Windows' rules split the command line: the script goes in double quotes, its paths in single.
    started_ = !drive.empty() && StartLinuxProgram("/bin/sh -c \"{ " + command + "; } > '" + drive + "/" +
                                                   name + ".out'; touch '" + drive + "/" + name + ".done'\"");
}

LinuxCommand::~LinuxCommand()
{
    DeleteFileA(output_.c_str());
    DeleteFileA(done_.c_str());
}

std::optional<std::string> LinuxCommand::Output()
{
    // At most 2000 sleeps of 5 ms, so about ten seconds or somewhat more.
    for (int tries = 0;
         started_ && tries < 2000 && GetFileAttributesA(done_.c_str()) == INVALID_FILE_ATTRIBUTES; ++tries)
        Sleep(5);
    if (!started_ || GetFileAttributesA(done_.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return FileText(output_).value_or("");
}

std::string LinuxOutput(const std::string &command)
{
    std::string text = LinuxCommand(command).Output().value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

Process::Process(const std::string &command, HANDLE input, HANDLE output)
{
    std::string line = command;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Handles are inherited only when one is given, and must themselves be inheritable.
    const BOOL redirected = input || output;
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, redirected, 0, nullptr, nullptr,
                               &startup, &info_))
        << command;
}

Process::~Process()
{
    if (!info_.hProcess)
        return;
    Kill();
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
}

void Process::Kill() const
{
    TerminateProcess(info_.hProcess, 9);
    // TerminateProcess returns before the process is gone, hence the wait.
    WaitForSingleObject(info_.hProcess, 20000);
}

DWORD Process::Wait(DWORD ms) const
{
    // A timeout returns STILL_ACTIVE (259), which a program exiting with 259 would return too.
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(info_.hProcess, &code);
    return code;
}
