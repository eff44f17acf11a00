#pragma once

#include <windows.h>

// A start of the program while a copy of it runs shows no second dialog, which would show values
// the first may change at any moment: the running copy's dialog comes to the front instead.

// Made by every start and owned by the copy that shows the dialog, until it ends; nullptr where
// the system made none.
HANDLE MakeRunningMutex();

// Whether this start may show the dialog: no other copy runs, or the one that ran has ended. While
// another runs, its dialog is brought to the front instead; one that is still starting or ending
// is given a few seconds.
bool OnlyCopy(HANDLE running);
