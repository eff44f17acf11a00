#include "app/config_app.h"

#include "faults.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

CConfigApp theApp;

constexpr wchar_t kAccessDenied[] = L"Access to an unnamed file was denied.";
constexpr wchar_t kSharingViolation[] = L"A sharing violation occurred while accessing an unnamed file.";

class Faults : public SettingsFileTest {
protected:
    DialogDriver driver;
};

TEST_F(Faults, ADirectoryInTheFilesPlace)
{
    ExpectFaultReportedAndSurvived(driver,
                                   {"a directory in the file's place", std::nullopt,
                                    [] { ASSERT_TRUE(CreateDirectoryA(settings_file::kPath, nullptr)); },
                                    [] { ASSERT_TRUE(RemoveDirectoryA(settings_file::kPath)); },
                                    ERROR_ACCESS_DENIED, kAccessDenied});
}

TEST_F(Faults, TheFileHeldOpenByAnotherProcess)
{
    auto held = std::make_shared<std::unique_ptr<HeldByAnotherProcess>>();
    ExpectFaultReportedAndSurvived(
        driver, {"the file held open by another process",
                 "; the player's own\r\n[DirectX Errors]\r\nlanguage=0\r\npagesync=1\r\n[Other]\r\nx=1\r\n",
                 [held] { *held = std::make_unique<HeldByAnotherProcess>(); }, [held] { held->reset(); },
                 ERROR_SHARING_VIOLATION, kSharingViolation});
}

} // namespace
