// A write that the player's rights do not allow: the report offers a start as administrator only
// where that start would give the program those rights, decided from the facts of the start (a
// table), and the real program under Wine, whose "administrator" is the same Unix user, makes no
// offer, however it is started. Run where the test cannot override file permissions, so that the
// drive c:\ can be made to take no new file, which refuses the first write with ERROR_ACCESS_DENIED.
#include "app/elevation.h"
#include "app/system.h"
#include "resources/resource.h"

#include "dialog_view.h"
#include "faults.h"
#include "process.h"
#include "settings_file.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Wine reports the Windows version named here to Kastru.exe alone.
constexpr char kVersionKey[] = "Software\\Wine\\AppDefaults\\Kastru.exe";

// The ids of the Kastru processes running in the session: all of them the test's own.
std::vector<DWORD> KastruProcesses()
{
    std::vector<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, "Kastru.exe") == 0)
            ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

// A Kastru process, ended when this goes if it still runs.
class Kastru {
public:
    // Kastru.exe beside the test, with a token of the elevation type `type`: the test's own (full
    // under Wine 8, limited under Wine 10) or the one linked to it, as Windows has the pair for an
    // administrator. `arguments` follow its name on the command line, as a copy that hands over a
    // change gives them.
    explicit Kastru(TOKEN_ELEVATION_TYPE type, const std::string &arguments = "")
    {
        std::string command = "\"" + BesideThisProgram("Kastru.exe") + "\"";
        if (!arguments.empty())
            command += " " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        HANDLE own = nullptr;
        TOKEN_ELEVATION_TYPE ownType{};
        DWORD size = 0;
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) &&
                    GetTokenInformation(own, TokenElevationType, &ownType, sizeof ownType, &size))
            << GetLastError();
        if (ownType != type) {
            TOKEN_LINKED_TOKEN linked{};
            EXPECT_TRUE(GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size))
                << "no linked token: " << GetLastError();
            EXPECT_TRUE(CreateProcessAsUserA(linked.LinkedToken, nullptr, command.data(), nullptr, nullptr,
                                             FALSE, 0, nullptr, nullptr, &startup, &started))
                << GetLastError();
            CloseHandle(linked.LinkedToken);
        } else {
            EXPECT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &startup, &started));
        }
        CloseHandle(own);
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        id_ = started.dwProcessId;
    }
    // The one that runs with id `id`.
    explicit Kastru(DWORD id)
        : process_(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)),
          id_(id)
    {
        EXPECT_NE(process_, nullptr) << "process " << id;
    }
    ~Kastru()
    {
        if (!process_)
            return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, 20000);
        CloseHandle(process_);
    }
    Kastru(const Kastru &) = delete;
    Kastru &operator=(const Kastru &) = delete;

    DWORD id() const { return id_; }
    // The exit code, or STILL_ACTIVE when it did not end in time.
    DWORD Wait(DWORD ms) const
    {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process_, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_, &code);
        return code;
    }
    // What its token says of the administrator's rights: full, limited, or 0 when it cannot be read.
    int Elevation() const
    {
        HANDLE token = nullptr;
        TOKEN_ELEVATION_TYPE type{};
        DWORD size = 0;
        const bool read = OpenProcessToken(process_, TOKEN_QUERY, &token) &&
                          GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
        if (token)
            CloseHandle(token);
        return read ? type : 0;
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

template <typename Found> auto WaitFor(Found found)
{
    for (int tries = 0; tries < 2000; ++tries) {
        if (const auto window = found())
            return window;
        Sleep(5);
    }
    return found();
}

HWND BoxOf(HWND dialog)
{
    for (HWND window = FindWindowExW(nullptr, nullptr, L"#32770", kDialogCaption); window;
         window = FindWindowExW(nullptr, window, L"#32770", kDialogCaption))
        if (GetWindow(window, GW_OWNER) == dialog && IsWindowVisible(window))
            return window;
    return nullptr;
}

// A message box of another process, read from its controls.
struct Box {
    HWND window = nullptr;
    std::wstring text;
    std::vector<int> buttons;
};

Box Read(HWND box)
{
    Box seen{box, {}, {}};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, 16);
        if (_wcsicmp(kind, L"Button") == 0)
            seen.buttons.push_back(GetDlgCtrlID(child));
        else if (_wcsicmp(kind, L"Static") == 0 &&
                 (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON && !WindowText(child).empty())
            seen.text = WindowText(child);
    }
    return seen;
}

// Waits until the dialog's thread takes messages again, which it does once the handler that
// showed a box has returned.
LRESULT Checked(HWND dialog, int checkBox)
{
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
    return SendMessageW(GetDlgItem(dialog, checkBox), BM_GETCHECK, 0, 0);
}

// Whether a start as administrator would give the program rights, for each kind of start.
struct Facts {
    const char *what;
    sys::StartFacts facts;
    bool gains;
};

const Facts kFacts[] = {
    {"Windows10AdministratorUnderUac", {false, false, 10, TokenElevationTypeLimited, true}, true},
    {"Windows10StartedAsAdministrator", {false, false, 10, TokenElevationTypeFull, true}, false},
    {"Windows10WithoutUac", {false, false, 10, TokenElevationTypeDefault, false}, false},
    {"VistaAdministratorUnderUac", {false, false, 6, TokenElevationTypeLimited, true}, true},
    {"XpUser", {false, false, 5, 0, false}, true},
    {"XpAdministrator", {false, false, 5, 0, true}, false},
    {"Windows2000User", {false, false, 5, 0, false}, true},
    {"Nt4User", {false, false, 4, 0, false}, false},
    {"Windows98", {false, true, 4, 0, false}, false},
    {"Wine10LimitedToken", {true, false, 10, TokenElevationTypeLimited, true}, false},
    {"Wine8FullToken", {true, false, 10, TokenElevationTypeFull, true}, false},
    {"WineAsXpUser", {true, false, 5, 0, false}, false},
};

TEST(StartAsAdministrator, GainsRightsOnlyWhereTheSystemGivesThem)
{
    for (const Facts &start : kFacts)
        EXPECT_EQ(sys::WouldGainRights(start.facts), start.gains) << start.what;
}

TEST(StartAsAdministrator, ThisStartIsKnownAsWine)
{
    // The tests run under Wine only, and every start there must be told from Windows.
    EXPECT_TRUE(sys::ThisStart().wine);
    EXPECT_FALSE(sys::CouldStartAsAdministrator());
}

class Elevation : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        ASSERT_TRUE(KastruProcesses().empty()) << "a Kastru runs before the test";
        SetDriveWritable(false);
    }
    void TearDown() override
    {
        for (const DWORD id : KastruProcesses())
            Kastru left(id);
        RegDeleteKeyA(HKEY_CURRENT_USER, kVersionKey);
        if (!DriveWritable())
            SetDriveWritable(true);
        RemoveProbesLeftBehind();
        SettingsFileTest::TearDown();
    }

    // Clicks an option of `dialog`, which the drive refuses, and returns the box that tells the
    // player, whose text it expects: the report alone.
    Box ClickRefused(HWND dialog)
    {
        language = Checked(dialog, IDC_LANG_ENGLISH) == BST_CHECKED ? kEnglish : kGerman;
        before = Checked(dialog, IDC_OPT_NOSOUND);
        PostMessageW(GetDlgItem(dialog, IDC_OPT_NOSOUND), BM_CLICK, 0, 0);
        const HWND box = WaitFor([&] { return BoxOf(dialog); });
        if (!box) {
            ADD_FAILURE() << "the player was not told";
            return {};
        }
        const Box seen = Read(box);
        // c:\ took no copy of the file.
        EXPECT_EQ(seen.text, ExpectedWriteFailure(language, ERROR_ACCESS_DENIED, L"c:\\"));
        EXPECT_EQ(seen.buttons, std::vector<int>{IDOK});
        return seen;
    }

    int language = kGerman;
    LRESULT before = BST_INDETERMINATE;
};

// How the real program is started under Wine: with the limited token that Wine 10 gives programs,
// which on Windows would be offered the start, with the full one of Wine 8, and as on Windows 98.
struct Start {
    const char *what;
    TOKEN_ELEVATION_TYPE token;
    bool windows98;
};

const Start kStarts[] = {
    {"LimitedToken", TokenElevationTypeLimited, false},
    {"FullToken", TokenElevationTypeFull, false},
    {"LimitedTokenOnWindows98", TokenElevationTypeLimited, true},
};

void PrintTo(const Start &start, std::ostream *out)
{
    *out << start.what;
}

class RefusedWrite : public Elevation, public ::testing::WithParamInterface<Start> {};

// The report without the offer, and OK leaves the dialog as it was.
TEST_P(RefusedWrite, OffersNoStartAsAdministratorUnderWine)
{
    const Start &start = GetParam();
    if (start.windows98) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kVersionKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>("win98"), 6);
        RegCloseKey(key);
    }
    const Kastru program(start.token);
    const HWND dialog = WaitFor([&] { return ProgramDialog(program.id()); });
    ASSERT_NE(dialog, nullptr) << "the dialog did not appear";
    ASSERT_EQ(program.Elevation(), start.token);
    // The program makes its dialog a Unicode window on every system but 9x.
    ASSERT_EQ(!IsWindowUnicode(dialog), start.windows98)
        << "Wine did not report the Windows version asked for";

    const Box box = ClickRefused(dialog);
    const HWND answer = GetDlgItem(box.window, IDOK);
    ASSERT_NE(answer, nullptr);
    PostMessageW(answer, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box.window); })) << "the box did not close";
    EXPECT_EQ(Checked(dialog, IDC_OPT_NOSOUND), before) << "the check box was not taken back";
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog did not stay";
    EXPECT_EQ(program.Wait(0), static_cast<DWORD>(STILL_ACTIVE)) << "the program ended";
    EXPECT_FALSE(settings_file::Exists());
}

INSTANTIATE_TEST_SUITE_P(Starts, RefusedWrite, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<Start> &info) { return info.param.what; });

// The copy that Yes starts, stood in for by the program started with such a command line: one
// setting and 0 or 1 is written as a click writes it; with anything else the dialog opens as without.
TEST_F(Elevation, AStartWithAChangeWritesItAndAStartWithAnythingElseOpensAsUsual)
{
    SetDriveWritable(true);
    const struct {
        const char *arguments;
        // What the file holds once the dialog has opened; none for no file.
        std::optional<std::string> file;
        int checkBox;
    } cases[] = {
        {"/set nosound=1", "[DirectX Errors]\r\nnosound=1\r\n", IDC_OPT_NOSOUND},
        {"/set language=0", "[DirectX Errors]\r\nlanguage=0\r\n", IDC_LANG_GERMAN},
        {"/set highspeed=0", "[DirectX Errors]\r\nhighspeed=0\r\n", 0},
        {"/set nosound=2", std::nullopt, 0},
        {"/set NoSound=1", std::nullopt, 0},
        {"/set nosound=1 /set pagesync=1", std::nullopt, 0},
        {"/set c:\\boot.ini=1", std::nullopt, 0},
        {"nosound=1", std::nullopt, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        settings_file::Clear();
        const Kastru program(TokenElevationTypeFull, c.arguments);
        const HWND dialog = WaitFor([&] { return ProgramDialog(program.id()); });
        ASSERT_NE(dialog, nullptr) << "the dialog did not appear";
        if (c.checkBox) {
            EXPECT_TRUE(WaitFor([&] { return Checked(dialog, c.checkBox) == BST_CHECKED; }))
                << "the dialog does not show the change";
        }
        // Each message sent waits for the messages posted before it: the dialog has opened in full.
        Checked(dialog, IDC_OPT_NOSOUND);
        Checked(dialog, IDC_OPT_NOSOUND);
        EXPECT_EQ(settings_file::Read(), c.file);
        EXPECT_EQ(BoxOf(dialog), nullptr) << "the program reported something";
        PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        EXPECT_EQ(program.Wait(10000), 0u) << "OK did not end the program";
    }
}

} // namespace
