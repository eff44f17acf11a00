#pragma once

#include "dialog_driver.h"

#include <windows.h>

#include <string>
#include <vector>

class CWinApp;

// The dialog's title, which its questions and reports of failed writes share.
inline constexpr wchar_t kDialogCaption[] = L"WavrelConfigTool";
// The title the tests give the reports of a handler's exception (the program gives its own name).
inline constexpr wchar_t kReportCaption[] = L"Kastru";

// What the framework's report of a failed removal reads for that system error.
std::wstring RemovalReport(DWORD error);

inline constexpr int kGerman = 0;
inline constexpr int kEnglish = 1;

// The four options as the player meets them: key, check box, INFO button, label and explanation
// (text numbers before the language is added) and what the games assume without the key.
struct OptionControls {
    const char *key;
    int checkBox;
    int infoButton;
    UINT label;
    UINT info;
    int fallback;
};
extern const OptionControls kOptionControls[4];

// The text the player should read, from the string table as the dialog takes it; a number the
// table has no text for fails the test, so that two empty texts never compare equal.
std::wstring ExpectedText(UINT base, int language);
// The report of a write that did not reach the file: the sentence in `language`, the place that
// stopped it unless that is the settings file, and the system's reason.
std::wstring ExpectedWriteFailure(int language, DWORD error, const std::wstring &place = L"");

// What the dialog shows, read from its controls.
struct Shown {
    int language = -1; // kGerman or kEnglish
    bool options[4] = {};
    std::wstring info;
};

// Fails the test when a check box is neither checked nor unchecked or when not exactly one
// language is selected.
Shown ReadShown(const DialogDriver &driver);
// Expects every relabelled control but the info panel to read the text of `language`.
void ExpectLabelsOf(const DialogDriver &driver, int language);

// Runs the real dialog, its reports titled kReportCaption; with `app`, as that application's main
// window, which routes the commands the dialog leaves (help) to it and titles reports with its name.
INT_PTR RunConfigDialog(DialogDriver &driver, std::vector<DialogDriver::Step> steps, CWinApp *app = nullptr);

// How many failures the running test has recorded so far.
int FailuresSoFar();

// The dialog of the real program's process `id`, or of any process for 0: the visible window of
// the dialog's class and caption that has no owner (its message boxes are owned by it).
HWND ProgramDialog(DWORD id);
// The same, waited for up to ten seconds; a test failure when it does not appear.
HWND WaitForProgramDialog(DWORD id);
// Starts the real program (Kastru.exe beside the test), clicks `control` in its dialog and ends
// the program `delayMs` later, wherever it is then.
void ClickThenEnd(int control, DWORD delayMs);
