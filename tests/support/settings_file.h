#pragma once

#include "process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// c:\dxerror.ini as the tests see it: raw bytes, no profile functions in between.
namespace settings_file {

inline constexpr char kPath[] = "c:\\dxerror.ini";

std::optional<std::string> Read();
void Write(const std::string &bytes);
// The same, or false when the file cannot be written now (another process holds it).
bool TryWrite(const std::string &bytes);
// Removes whatever stands at the path: file (read-only or not) or directory.
void Clear();
bool Exists();

// Drops the parse of the file that the profile functions keep. Under Wine they answer from it while
// the file's time of last write is the one they parsed and lies more than two seconds back, whatever
// the bytes are now: a read that must see the file drops it first, as Write and Clear do.
void ForgetCachedProfile();

// The file, which must exist, held open without sharing by another process (hold_file, beside the
// test program), as a running game might: until this goes, or for `letGoAfterMs` when given.
class HeldOpen {
public:
    explicit HeldOpen(DWORD letGoAfterMs = INFINITE);
    ~HeldOpen();
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;

private:
    // Its standard input, whose end tells it to let go.
    HANDLE input_ = nullptr;
    std::unique_ptr<Process> holder_;
};

} // namespace settings_file

// Every test starts and ends without a settings file.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { settings_file::Clear(); }
    void TearDown() override { settings_file::Clear(); }
};
