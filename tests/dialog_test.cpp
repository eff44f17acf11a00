#include "app/config_app.h"
#include "dialog/config_dlg.h"
#include "resources/resource.h"

#include "dialog_driver.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace {

CConfigApp theApp;

constexpr wchar_t kPromptEn[] = L"Press one of INFO-Buttons, to read more about the function of the option.";
constexpr wchar_t kPromptDe[] =
    L"Dr\u00fccken Sie einen der Info-Schalter, um hier mehr Informationen \u00fcber die entsprechende "
    L"Option zu erhalten.";
constexpr wchar_t kConfirmEn[] = L"Are you sure, that you want to delete the dxerror.ini file?";
constexpr wchar_t kConfirmDe[] = L"Sind Sie sicher, da\u00df Sie die dxerror.ini l\u00f6schen wollen?\n"
                                 L"Wavrel Applikationen laufen danach eventuell nicht mehr korrekt!";

// What each relabelled control reads in English and in German.
const struct Label {
    int control;
    const wchar_t *english;
    const wchar_t *german;
} kLabels[] = {
    {IDC_VERSION_TEXT, L"WavrelConfig v2.1 07-05-1998\n", L"WavrelConfig v2.1 07-05-1998\n"},
    {IDC_DESCRIPTION_TEXT,
     L"Use this program to configure all Wavrel games, if you have a problem with one of our products.\n"
     L"For more Information contact info@wavrel.example or www.wavrel.example",
     L"Dieses Programm dient zur Konfiguration aller Spiele von Wavrel. Benutzten Sie es, wenn beim "
     L"Ablauf eines Spieles Fehler auftreten.\nMehr Infos unter info@wavrel.example oder www.wavrel.example"},
    {IDC_OPTIONS_GROUP, L"Options", L"Optionen"},
    {IDC_INFO_TEXT, kPromptEn, kPromptDe},
    {IDC_LANGUAGE_GROUP, L"Language", L"Sprache"},
    {IDC_OPT_HIGHSPEED, L"High Priority Mode", L"High Priority Mode"},
    {IDC_OPT_PAGESYNC, L"Pageflipping via game.", L"Pageflipping direkt regulieren."},
    {IDC_OPT_NOSOUND, L"No Soundhardware installed.", L"Keine Soundkarte installiert."},
    {IDC_OPT_TRAILBUG, L"Alternative GFX-Output (Trailbug).", L"Alternativer Grafikaufbau."},
    {IDCANCEL, L"remove dxerror.ini", L"l\u00f6sche dxerror.ini"},
    // These stay as the template has them in both languages.
    {IDOK, L"OK", L"OK"},
    {IDC_LANG_GERMAN, L"Deutsch", L"Deutsch"},
    {IDC_LANG_ENGLISH, L"English", L"English"},
    {IDC_INFO_HIGHSPEED, L"INFO", L"INFO"},
};

const struct OptionCase {
    const char *key;
    int checkBox;
    int infoButton;
    bool onByDefault;
    const wchar_t *infoEnglish;
    const wchar_t *infoGerman;
} kOptionCases[] = {
    {"highspeed", IDC_OPT_HIGHSPEED, IDC_INFO_HIGHSPEED, true,
     L"On some system configurations the game runs too slow in the \"Normal Priority Mode\". That problem "
     L"can "
     L"often be solved by selecting \"High Priority Mode\", which disables the multitasking environment "
     L"during the game.",
     L"Je  nach Rechnerkonfiguration kann das Spiel in normaler Einstellung zu langsam laufen - und dadurch "
     L"ruckeln. In vielen F\u00e4llen hilft hier ein Wechseln zum \"High Priority Mode\", welcher alle "
     L"anderen Prozesse blockiert."},
    {"pagesync", IDC_OPT_PAGESYNC, IDC_INFO_PAGESYNC, false,
     L"Some DirectX drivers do not handle the pageflipping correctly. This causes the game to run too quick "
     L"and can only be solved by using \"Pageflipping via game\"-mode.",
     L"Bei einigen DirectX Treibern funktioniert das Pageflipping nicht richtig. Das Spiel wird dann nicht "
     L"mehr synchronisiert und l\u00e4uft somit zu schnell. In diesem Fall kann die Einstellung "
     L"\"Pageflipping direkt regulieren\" Abhilfe schaffen."},
    {"nosound", IDC_OPT_NOSOUND, IDC_INFO_NOSOUND, false,
     L"If you have no sounddevice and the program crashes during the soundinitialisation, you can disable "
     L"the sound manually.",
     L"Bei Systemen ohne Soundkarte kann es zu Abst\u00fcrzen kommen, wenn trotz fehlender Soundkarte eine "
     L"identifiziert wird. Mit dieser Funktion kann der Sound von Hand abgestellt werden."},
    {"trailbug", IDC_OPT_TRAILBUG, IDC_INFO_TRAILBUG, false,
     L"If the sprites draw 'Trails' on the screen and the background will not be restored correctly. "
     L"Activate this option to solve the problem.",
     L"Wenn Grafiken 'Spuren' hinterlassen, da der Hintergrund nicht richtig wiederhergestellt wird, sollte "
     L"diese Funktion ausgew\u00e4hlt werden."},
};

class ConfigDialog : public SettingsFileTest {
protected:
    INT_PTR Run(std::vector<DialogDriver::Step> steps)
    {
        CConfigDlg dialog;
        return driver.Run(dialog, std::move(steps));
    }

    void ExpectLabels(bool english) const
    {
        for (const Label &label : kLabels)
            EXPECT_EQ(driver.Text(label.control), english ? label.english : label.german) << label.control;
    }

    void ExpectChecks(std::map<int, bool> expected) const
    {
        for (const auto &[control, checked] : expected)
            EXPECT_EQ(driver.Checked(control), checked) << control;
    }

    DialogDriver driver;
};

TEST_F(ConfigDialog, FirstRunShowsEnglishAndTheDefaultsAndCreatesNoFile)
{
    const INT_PTR result = Run({
        [&] {
            ExpectLabels(true);
            ExpectChecks({{IDC_LANG_ENGLISH, true},
                          {IDC_LANG_GERMAN, false},
                          {IDC_OPT_HIGHSPEED, true},
                          {IDC_OPT_PAGESYNC, false},
                          {IDC_OPT_NOSOUND, false},
                          {IDC_OPT_TRAILBUG, false}});
            EXPECT_EQ(driver.FocusedId(), IDOK);
            EXPECT_EQ(WindowText(driver.dialog()), L"WavrelConfigTool");
            const HICON icon =
                reinterpret_cast<HICON>(::SendMessageW(driver.dialog(), WM_QUERYDRAGICON, 0, 0));
            EXPECT_NE(icon, nullptr);
            EXPECT_EQ(::SendMessageW(driver.dialog(), WM_GETICON, ICON_BIG, 0),
                      reinterpret_cast<LRESULT>(icon));
            EXPECT_EQ(::SendMessageW(driver.dialog(), WM_GETICON, ICON_SMALL, 0),
                      reinterpret_cast<LRESULT>(icon));
            EXPECT_FALSE(settings_file::Exists());
            driver.Click(IDOK);
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(settings_file::Exists());
}

TEST_F(ConfigDialog, AGermanFileOpensInGermanAndOkLeavesItByteForByte)
{
    const std::string before =
        "; hand-made\r\n[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n[Other]\r\nx=1\r\n";
    settings_file::Write(before);
    const INT_PTR result = Run({
        [&] {
            ExpectLabels(false);
            ExpectChecks({{IDC_LANG_GERMAN, true},
                          {IDC_LANG_ENGLISH, false},
                          {IDC_OPT_HIGHSPEED, true},
                          {IDC_OPT_NOSOUND, true},
                          {IDC_OPT_PAGESYNC, false}});
            driver.Key(VK_RETURN);
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(settings_file::Read(), before);
}

TEST_F(ConfigDialog, ChoosingALanguageStoresItAndRelabelsAndKeepsTheChecks)
{
    Run({
        [&] { driver.Click(IDC_OPT_NOSOUND); },
        [&] { driver.Click(IDC_LANG_GERMAN); },
        [&] {
            ExpectLabels(false);
            ExpectChecks({{IDC_LANG_GERMAN, true},
                          {IDC_LANG_ENGLISH, false},
                          {IDC_OPT_NOSOUND, true},
                          {IDC_OPT_HIGHSPEED, true}});
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\nlanguage=0\r\n");
            driver.Click(IDC_LANG_ENGLISH);
        },
        [&] {
            ExpectLabels(true);
            ExpectChecks({{IDC_LANG_GERMAN, false}, {IDC_LANG_ENGLISH, true}, {IDC_OPT_NOSOUND, true}});
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\nlanguage=1\r\n");
            driver.Click(IDOK);
        },
    });
}

TEST_F(ConfigDialog, ClickingTheSelectedLanguageWritesItAnyway)
{
    Run({
        [&] { driver.Click(IDC_LANG_ENGLISH); },
        [&] {
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nlanguage=1\r\n");
            EXPECT_TRUE(driver.Checked(IDC_LANG_ENGLISH));
            driver.Click(IDOK);
        },
    });
}

TEST_F(ConfigDialog, EachOptionTogglesAndIsWrittenAtOnce)
{
    for (const OptionCase &option : kOptionCases) {
        SCOPED_TRACE(option.key);
        settings_file::Clear();
        const std::string line = std::string("[DirectX Errors]\r\n") + option.key + "=";
        Run({
            [&] {
                EXPECT_EQ(driver.Checked(option.checkBox), option.onByDefault);
                driver.Click(option.checkBox);
            },
            [&] {
                EXPECT_EQ(driver.Checked(option.checkBox), !option.onByDefault);
                EXPECT_EQ(settings_file::Read(), line + (option.onByDefault ? "0" : "1") + "\r\n");
                driver.Click(option.checkBox);
            },
            [&] {
                EXPECT_EQ(driver.Checked(option.checkBox), option.onByDefault);
                EXPECT_EQ(settings_file::Read(), line + (option.onByDefault ? "1" : "0") + "\r\n");
                driver.Click(IDOK);
            },
        });
    }
}

TEST_F(ConfigDialog, InfoButtonsExplainTheirOptionUntilTheLanguageChanges)
{
    std::vector<DialogDriver::Step> steps;
    for (const OptionCase &option : kOptionCases) {
        steps.push_back([&] { driver.Click(option.infoButton); });
        steps.push_back([&] { EXPECT_EQ(driver.Text(IDC_INFO_TEXT), option.infoEnglish) << option.key; });
    }
    steps.push_back([&] { driver.Click(IDC_LANG_GERMAN); });
    steps.push_back([&] { EXPECT_EQ(driver.Text(IDC_INFO_TEXT), kPromptDe); });
    for (const OptionCase &option : kOptionCases) {
        steps.push_back([&] { driver.Click(option.infoButton); });
        steps.push_back([&] { EXPECT_EQ(driver.Text(IDC_INFO_TEXT), option.infoGerman) << option.key; });
    }
    steps.push_back([&] { driver.Click(IDC_LANG_ENGLISH); });
    steps.push_back([&] {
        EXPECT_EQ(driver.Text(IDC_INFO_TEXT), kPromptEn);
        driver.Click(IDOK);
    });
    Run(steps);
}

TEST_F(ConfigDialog, TabReachesTheSelectedLanguageAndSpaceAndEnterAct)
{
    const int order[] = {IDCANCEL,
                         IDC_LANG_ENGLISH,
                         IDC_OPT_HIGHSPEED,
                         IDC_OPT_PAGESYNC,
                         IDC_OPT_NOSOUND,
                         IDC_OPT_TRAILBUG,
                         IDC_INFO_HIGHSPEED,
                         IDC_INFO_PAGESYNC,
                         IDC_INFO_NOSOUND,
                         IDC_INFO_TRAILBUG,
                         IDOK};
    const auto tabs = [&](int count) {
        for (int i = 0; i < count; ++i)
            driver.Key(VK_TAB);
    };
    std::vector<DialogDriver::Step> steps;
    for (const int expected : order) {
        steps.push_back([&] { tabs(1); });
        steps.push_back([&, expected] { EXPECT_EQ(driver.FocusedId(), expected); });
    }
    // Space on a check box toggles it and writes it.
    steps.push_back([&] { tabs(5); });
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDC_OPT_NOSOUND);
        driver.Key(VK_SPACE);
    });
    // Enter on an INFO button presses that button, not OK.
    steps.push_back([&] {
        EXPECT_TRUE(driver.Checked(IDC_OPT_NOSOUND));
        EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\n");
        tabs(2);
        driver.Key(VK_RETURN);
    });
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDC_INFO_HIGHSPEED);
        EXPECT_EQ(driver.Text(IDC_INFO_TEXT), kOptionCases[0].infoEnglish);
        EXPECT_TRUE(::IsWindowVisible(driver.dialog()));
        tabs(6);
    });
    // Enter anywhere else is OK.
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDC_LANG_ENGLISH);
        driver.Key(VK_RETURN);
    });
    EXPECT_EQ(Run(steps), IDOK);
}

TEST_F(ConfigDialog, EscAsksBeforeRemovingAndNoKeepsTheFile)
{
    const std::string before = "[DirectX Errors]\r\nlanguage=1\r\n";
    settings_file::Write(before);
    const INT_PTR result = Run({
        [&] { driver.Key(VK_ESCAPE); },
        [&] {
            const auto box = driver.Answer(IDNO);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->owner, driver.dialog());
            EXPECT_EQ(box->caption, L"WavrelConfigTool");
            EXPECT_EQ(box->text, kConfirmEn);
            EXPECT_EQ(box->icon, ::LoadIconA(nullptr, IDI_QUESTION));
            EXPECT_EQ(box->buttons, (std::vector<int>{IDYES, IDNO}));
            EXPECT_EQ(box->defaultButton, IDNO) << "Enter would delete the file";
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(settings_file::Read(), before);
}

TEST_F(ConfigDialog, YesRemovesTheFileAndCloses)
{
    settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n");
    const INT_PTR result = Run({
        [&] { driver.Click(IDCANCEL); },
        [&] {
            const auto box = driver.Answer(IDYES);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text, kConfirmDe);
            EXPECT_EQ(box->caption, L"WavrelConfigTool");
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(settings_file::Exists());
}

TEST_F(ConfigDialog, YesWithoutAFileReportsItAndTheDialogStaysOpen)
{
    const INT_PTR result = Run({
        [&] { driver.Click(IDC_INFO_NOSOUND); },
        [&] { driver.Click(IDCANCEL); },
        [&] { driver.Answer(IDYES); },
        [&] {
            const auto report = driver.Answer(IDOK);
            ASSERT_TRUE(report);
            EXPECT_EQ(report->text, L"an unnamed file was not found.");
            EXPECT_EQ(report->caption, theApp.GetAppName());
            EXPECT_EQ(report->icon, ::LoadIconA(nullptr, IDI_HAND));
            EXPECT_EQ(report->buttons, std::vector<int>{IDOK});
        },
        [&] {
            EXPECT_TRUE(::IsWindowVisible(driver.dialog()));
            EXPECT_EQ(driver.Text(IDCANCEL), L"remove dxerror.ini");
            EXPECT_EQ(driver.Text(IDC_INFO_TEXT), kOptionCases[2].infoEnglish);
            ExpectChecks({{IDC_LANG_ENGLISH, true}, {IDC_OPT_HIGHSPEED, true}, {IDC_OPT_NOSOUND, false}});
            driver.Click(IDCANCEL);
        },
        [&] {
            const auto again = driver.Answer(IDNO);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->text, kConfirmEn);
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(settings_file::Exists());
}

constexpr wchar_t kWriteFailedEn[] = L"The setting could not be saved to c:\\dxerror.ini.";
constexpr wchar_t kWriteFailedDe[] = L"Die Einstellung konnte nicht in c:\\dxerror.ini gespeichert werden.";

// The report: the sentence of the dialog's language, then the system's reason.
void ExpectWriteFailure(const std::optional<SeenMessageBox> &box, const std::wstring &sentence)
{
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, L"WavrelConfigTool");
    EXPECT_EQ(box->text.substr(0, sentence.size() + 2), sentence + L"\n\n")
        << ::testing::PrintToString(box->text);
    EXPECT_GT(box->text.size(), sentence.size() + 2) << "no reason given";
    EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
}

TEST_F(ConfigDialog, AFailedWriteIsReportedAndTheControlsShowWhatTheFileHolds)
{
    Run({
        [&] {
            // After the dialog opened: a directory there when it opens is a file it cannot read.
            ASSERT_TRUE(::CreateDirectoryA(settings_file::kPath, nullptr));
            driver.Click(IDC_OPT_NOSOUND);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kWriteFailedEn); },
        [&] {
            EXPECT_FALSE(driver.Checked(IDC_OPT_NOSOUND));
            driver.Click(IDC_LANG_GERMAN);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kWriteFailedEn); },
        [&] {
            ExpectLabels(true);
            ExpectChecks({{IDC_LANG_ENGLISH, true}, {IDC_LANG_GERMAN, false}});
            settings_file::Clear();
            driver.Click(IDC_OPT_NOSOUND);
        },
        [&] {
            // The field was put back too: once the fault is gone the next click sets the option.
            EXPECT_TRUE(driver.Checked(IDC_OPT_NOSOUND));
            EXPECT_EQ(settings_file::Read(), "[DirectX Errors]\r\nnosound=1\r\n");
            driver.Click(IDOK);
        },
    });
}

TEST_F(ConfigDialog, AFailedWriteInGermanIsReportedInGerman)
{
    const std::string before = "[DirectX Errors]\r\nlanguage=0\r\n";
    settings_file::Write(before);
    std::unique_ptr<settings_file::HeldOpen> held;
    Run({
        [&] {
            held = std::make_unique<settings_file::HeldOpen>();
            driver.Click(IDC_OPT_HIGHSPEED);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kWriteFailedDe); },
        [&] {
            EXPECT_TRUE(driver.Checked(IDC_OPT_HIGHSPEED));
            driver.Click(IDC_LANG_ENGLISH);
        },
        [&] { ExpectWriteFailure(driver.Answer(IDOK), kWriteFailedDe); },
        [&] {
            ExpectLabels(false);
            ExpectChecks({{IDC_LANG_GERMAN, true}, {IDC_LANG_ENGLISH, false}});
            held.reset();
            EXPECT_EQ(settings_file::Read(), before);
            driver.Click(IDOK);
        },
    });
}

TEST_F(ConfigDialog, HandEditedValuesShowAsEnglishAndCheckedAndClicksWriteZeroOrOne)
{
    const std::string before =
        "[DirectX Errors]\r\nlanguage=2\r\nhighspeed=-1\r\npagesync=0x10\r\nnosound=5\r\ntrailbug=12abc\r\n";
    settings_file::Write(before);
    Run({
        [&] {
            ExpectLabels(true);
            ExpectChecks({{IDC_LANG_ENGLISH, true},
                          {IDC_LANG_GERMAN, false},
                          {IDC_OPT_HIGHSPEED, true},
                          {IDC_OPT_PAGESYNC, true},
                          {IDC_OPT_NOSOUND, true},
                          {IDC_OPT_TRAILBUG, true}});
            EXPECT_EQ(settings_file::Read(), before);
            driver.Click(IDC_OPT_NOSOUND);
        },
        [&] {
            EXPECT_FALSE(driver.Checked(IDC_OPT_NOSOUND));
            EXPECT_EQ(settings_file::Read(),
                      "[DirectX Errors]\r\nlanguage=2\r\nhighspeed=-1\r\npagesync=0x10\r\n"
                      "nosound=0\r\ntrailbug=12abc\r\n");
            driver.Click(IDOK);
        },
    });
}

// Answers, from its own thread, any box of another process that names the program's help file:
// the help viewer's complaint that the file is missing. The help call waits for that answer.
class HelpViewerWatch {
public:
    HelpViewerWatch() : thread_(::CreateThread(nullptr, 0, &HelpViewerWatch::Watch, this, 0, nullptr)) {}
    ~HelpViewerWatch()
    {
        stop_ = true;
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
    }
    HelpViewerWatch(const HelpViewerWatch &) = delete;
    HelpViewerWatch &operator=(const HelpViewerWatch &) = delete;

    int answered() const { return answered_; }
    std::wstring text() const { return text_; }

private:
    static DWORD WINAPI Watch(void *parameter)
    {
        auto *self = static_cast<HelpViewerWatch *>(parameter);
        while (!self->stop_) {
            ::EnumWindows(&HelpViewerWatch::Check, reinterpret_cast<LPARAM>(self));
            ::Sleep(20);
        }
        return 0;
    }

    static BOOL CALLBACK Check(HWND window, LPARAM parameter)
    {
        auto *self = reinterpret_cast<HelpViewerWatch *>(parameter);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId() || !::IsWindowVisible(window))
            return TRUE;
        const std::string file = theApp.GetHelpFilePath();
        const std::wstring name(file.begin() + static_cast<long>(file.rfind('\\') + 1), file.end());
        for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            const std::wstring text = WindowText(child);
            if (text.find(name) != std::wstring::npos) {
                self->text_ = text;
                ++self->answered_;
                ::PostMessageW(::GetDlgItem(window, IDNO), BM_CLICK, 0, 0);
                ::Sleep(200);
                return FALSE;
            }
        }
        return TRUE;
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::wstring text_;
    HANDLE thread_;
};

void Hold(BYTE key, bool down)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[key] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

TEST_F(ConfigDialog, F1AloneAsksTheHelpViewerForTheHelpFileBesideTheProgram)
{
    const std::string helpFile = theApp.GetHelpFilePath();
    ASSERT_EQ(helpFile.substr(helpFile.rfind('\\')), "\\dialog_test.HLP");
    HelpViewerWatch watch;
    std::vector<DialogDriver::Step> steps;
    for (const BYTE modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
        steps.push_back([&, modifier] {
            Hold(modifier, true);
            driver.Key(VK_F1);
        });
        steps.push_back([&, modifier] {
            Hold(modifier, false);
            // The help call returns only once the viewer's box is answered, so by now any request
            // would have been seen.
            EXPECT_EQ(watch.answered(), 0) << "F1 with modifier " << int(modifier) << " asked for help";
        });
    }
    steps.push_back([&] { driver.Key(VK_F1); });
    steps.push_back([&] {
        EXPECT_EQ(watch.answered(), 1);
        EXPECT_NE(watch.text().find(L"dialog_test.HLP"), std::wstring::npos);
        EXPECT_FALSE(driver.OpenMessageBox()) << "the help viewer started, so no failure is reported";
        driver.Click(IDOK);
    });
    Run(steps);
}

} // namespace
