#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

// c:\dxerror.ini as the tests see it: raw bytes, no profile functions in between.
namespace settings_file {

inline constexpr char kPath[] = "c:\\dxerror.ini";

std::optional<std::string> Read();
void Write(const std::string &bytes);
// Removes whatever stands at the path: file (read-only or not) or directory.
void Clear();
bool Exists();

// The file held open by another handle that shares nothing, as a running game might.
class HeldOpen {
public:
    HeldOpen();
    ~HeldOpen();
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;

private:
    HANDLE handle_;
};

} // namespace settings_file

// Every test starts and ends without a settings file.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { settings_file::Clear(); }
    void TearDown() override { settings_file::Clear(); }
};
