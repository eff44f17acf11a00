#include "faults.h"

#include "dialog_view.h"
#include "process.h"
#include "settings_file.h"

#include "app/system.h"
#include "resources/resource.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What stands at the settings file's path.
struct FileState {
    // The bytes are filled in for `file` alone, so two states of another kind are equal whenever
    // their kinds are.
    enum Kind { none, file, directory, unreadable } kind = none;
    std::string bytes;

    static FileState Read()
    {
        // The attributes are asked for first because a failed read alone could not tell a missing
        // file, a directory and a held file apart.
        const DWORD attributes = GetFileAttributesA(settings_file::kPath);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return {};
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return {directory, {}};
        const std::optional<std::string> bytes = settings_file::Read();
        return bytes ? FileState{file, *bytes} : FileState{unreadable, {}};
    }
    bool operator==(const FileState &) const = default;
};

std::string Describe(const FileState &state)
{
    switch (state.kind) {
    case FileState::none: return "no file";
    case FileState::directory: return "a directory";
    case FileState::unreadable: return "a file that cannot be read";
    default: return std::string("the file ").append(::testing::PrintToString(state.bytes));
    }
}

// The first four values are also indexes into kOptionControls, so the options must stay first and
// in that table's order.
enum class Action { Option0, Option1, Option2, Option3, Language, Removal };
constexpr Action kActions[] = {Action::Option0, Action::Option1,  Action::Option2,
                               Action::Option3, Action::Language, Action::Removal};

const char *Name(Action action)
{
    switch (action) {
    case Action::Language: return "the other language";
    case Action::Removal: return "the removal";
    default: return kOptionControls[static_cast<int>(action)].key;
    }
}

// Gives the language button that is not selected, so that the click asks for a change: with
// language 1 (English) shown, it is the German one.
int ControlOf(Action action, const Shown &shown)
{
    switch (action) {
    case Action::Language: return shown.language ? IDC_LANG_GERMAN : IDC_LANG_ENGLISH;
    case Action::Removal: return IDCANCEL;
    default: return kOptionControls[static_cast<int>(action)].checkBox;
    }
}

void ExpectSameShown(const Shown &now, const Shown &before)
{
    EXPECT_EQ(now.language, before.language) << "the language changed";
    for (size_t i = 0; i < std::size(kOptionControls); ++i)
        EXPECT_EQ(now.options[i], before.options[i]) << kOptionControls[i].key << " changed";
    EXPECT_EQ(now.info, before.info) << "the info panel changed";
}

void ExpectReport(const std::optional<SeenMessageBox> &box, const std::wstring &caption,
                  const std::wstring &text)
{
    // Leaves only this function when there is no box, before the lines below look into it; the
    // calling step goes on.
    ASSERT_TRUE(box) << "the player was not told";
    EXPECT_EQ(box->caption, caption);
    EXPECT_EQ(box->text, text);
    EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
}

// The steps capture these locals by reference, which holds because RunConfigDialog has run them
// before this function returns.
void RunOne(DialogDriver &driver, const Fault &fault, Action action)
{
    settings_file::Clear();
    if (fault.file)
        settings_file::Write(*fault.file);
    const bool removal = action == Action::Removal;
    Shown before;
    FileState fileBefore;
    int control = 0;
    std::vector<DialogDriver::Step> steps;
    steps.push_back([&] {
        // The INFO text too must survive the report.
        driver.Click(IDC_INFO_PAGESYNC);
    });
    // The order matters: the controls are read before the fault is in place, the file after it,
    // since the fault itself may change what stands at the path, as a directory does. The click
    // comes last, so both describe the moment before the refusal.
    steps.push_back([&] {
        before = ReadShown(driver);
        control = ControlOf(action, before);
        fault.arrange();
        fileBefore = FileState::Read();
        driver.Click(control);
    });
    // The removal asks first, so its report is the second box and needs a step more than a
    // write's.
    if (removal)
        steps.push_back([&] { driver.Answer(IDYES); });
    steps.push_back([&] {
        if (removal)
            ExpectReport(driver.Answer(IDOK), kReportCaption, RemovalReport(fault.removalError));
        else
            ExpectReport(driver.Answer(IDOK), kDialogCaption,
                         ExpectedWriteFailure(before.language, fault.writeError, fault.writePlace));
    });
    steps.push_back([&] {
        EXPECT_TRUE(::IsWindowVisible(driver.dialog())) << "the dialog closed";
        ExpectSameShown(ReadShown(driver), before);
        ExpectLabelsOf(driver, before.language);
        // A file held by another process cannot be looked at until it is let go.
        const FileState held{FileState::file, fault.file.value_or("")};
        // Compared before the fault is cleared, because clearing may take away the very thing
        // recorded, such as the directory.
        if (fileBefore.kind != FileState::unreadable) {
            EXPECT_EQ(FileState::Read(), fileBefore) << "was " << Describe(fileBefore);
        }
        fault.clear();
        if (fileBefore.kind == FileState::unreadable) {
            EXPECT_EQ(FileState::Read(), held) << "was " << Describe(held);
        }
        // The removal needs a file to remove once the fault is gone.
        if (removal && !settings_file::Exists())
            settings_file::Write("[DirectX Errors]\r\nnosound=1\r\n");
        // The refused click left the selection as it was, so the same control still asks for the
        // same change.
        driver.Click(control);
    });
    if (removal) {
        steps.push_back([&] { driver.Answer(IDYES); });
    } else {
        steps.push_back([&] {
            // Looks without answering, as no box is expected here. One that is open after all is
            // answered, so that the dialog can go on to the next step.
            const auto box = driver.OpenMessageBox();
            EXPECT_FALSE(box) << "still refused: " << ::testing::PrintToString(box ? box->text : L"");
            if (box)
                driver.Answer(IDOK);
        });
        steps.push_back([&] {
            const Shown now = ReadShown(driver);
            const char *key = "language";
            // The language is 0 or 1, so this is the other one: 1 gives 0. An option is turned
            // round in the same way below.
            int value = 1 - before.language;
            if (action == Action::Language) {
                EXPECT_EQ(now.language, value);
                ExpectLabelsOf(driver, value);
            } else {
                const size_t option = static_cast<size_t>(action);
                key = kOptionControls[option].key;
                value = before.options[option] ? 0 : 1;
                EXPECT_EQ(now.options[option], value == 1);
            }
            // A missing key gives -7, which is neither 0 nor 1, so a write that never arrived
            // cannot pass for a stored 0.
            EXPECT_EQ(GetPrivateProfileIntA("DirectX Errors", key, -7, settings_file::kPath), value)
                << key << " did not reach the file";
            driver.Click(IDOK);
        });
    }
    const INT_PTR result = RunConfigDialog(driver, steps);
    // A removal that succeeds ends the dialog by itself with IDCANCEL; the other actions end it
    // with the OK click of their last step.
    if (removal) {
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_FALSE(settings_file::Exists()) << "the file is still there";
    }
    settings_file::Clear();
}

} // namespace

void ExpectFaultReportedAndSurvived(DialogDriver &driver, const Fault &fault)
{
    for (const Action action : kActions) {
        // A fault may hit only writes or only the removal: with removalError at ERROR_SUCCESS, the
        // four options and the language still run.
        if (action == Action::Removal ? fault.removalError == ERROR_SUCCESS
                                      : fault.writeError == ERROR_SUCCESS)
            continue;
        SCOPED_TRACE(std::string(fault.what) + ", " + Name(action));
        RunOne(driver, fault, action);
    }
}

// Whether the test may create a file in c:\ now. Each probe has a name of its own: one whose
// removal met the change of rights stays behind, and would make the next probe fail.
bool DriveWritable()
{
    static int probes = 0;
    const std::string name = "c:\\kastru-probe-" + std::to_string(++probes) + ".tmp";
    // CREATE_NEW fails on a name that exists, so success means that a new directory entry could be
    // made, not that an old file could be opened.
    const HANDLE probe =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(probe);
    DeleteFileA(name.c_str());
    return true;
}

void RemoveProbesLeftBehind()
{
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA("c:\\kastru-probe-*.tmp", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileA((std::string("c:\\") + found.cFileName).c_str());
    while (FindNextFileA(search, &found));
    FindClose(search);
}

// Takes away, or gives back, the owner's right to change c:\ on the Linux side. Wine starts Linux
// programs too, but cannot wait for one to end, so this waits for the effect.
void SetDriveWritable(bool writable)
{
    const std::string drive = UnixPath(L"c:\\");
    // Without a Linux path there is nothing to run chmod on, so the calling test fails here.
    ASSERT_FALSE(drive.empty()) << "not under Wine";
    const std::string command =
        std::string("/bin/chmod ") + (writable ? "u+w" : "a-w") + " \"" + drive + "\"";
    ASSERT_TRUE(StartLinuxProgram(command)) << command;
    // Waits up to 500 times 10 ms, about five seconds besides the probing itself, and stops at the
    // first probe that agrees. The assertion after it probes once more.
    for (int tries = 0; tries < 500 && DriveWritable() != writable; ++tries)
        Sleep(10);
    ASSERT_EQ(DriveWritable(), writable) << command << " did not take effect";
}
