#pragma once

#include "dialog_driver.h"

#include <windows.h>

#include <string>
#include <vector>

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

// What the dialog shows, read from its controls.
struct Shown {
    int language = -1; // 0 German, 1 English
    bool options[4] = {};
    std::wstring info;
};

// Fails the test when a check box is neither checked nor unchecked or when not exactly one
// language is selected.
Shown ReadShown(const DialogDriver &driver);
// Expects every relabelled control to read the text of `language`.
void ExpectLabelsOf(const DialogDriver &driver, int language);

// Runs the real dialog as the program's main window.
INT_PTR RunConfigDialog(DialogDriver &driver, std::vector<DialogDriver::Step> steps);

// How many failures the running test has recorded so far.
int FailuresSoFar();
