#pragma once

#include "dialog_driver.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

// A fault that a write or the removal meets: put in place while the dialog is open, and taken away
// again, after which the dialog must go on working.
struct Fault {
    const char *what;
    // The settings file when the dialog opens; none when absent.
    std::optional<std::string> file;
    std::function<void()> arrange;
    std::function<void()> clear;
    // What each write meets, or ERROR_SUCCESS when writes are not hit.
    DWORD writeError;
    // What the removal meets, or ERROR_SUCCESS when the removal is not hit.
    DWORD removalError;
    // The place a report of a write names as where it stopped: empty for the settings file itself.
    std::wstring writePlace;
};

// For every action the fault hits (each option, the other language, the removal): the player is
// told in a box, the controls and the file are as they were, and once the fault is gone the same
// action works.
void ExpectFaultReportedAndSurvived(DialogDriver &driver, const Fault &fault);

// Whether the test may create a file in c:\ now.
bool DriveWritable();
// Takes away, or gives back, the right to make files in c:\ (on the Linux side: in a session
// without root's override of file permissions, as for a player who is not root); waits until it
// takes effect.
void SetDriveWritable(bool writable);
// The probe files that DriveWritable could not remove after a change of rights.
void RemoveProbesLeftBehind();
