#pragma once

#include <windows.h>

#include <string>

// The text with that number from the program's string table, or an empty text when the table has
// none. The texts stay UTF-16 all the way, so that the German ones come out right whatever the
// system's ANSI code page.
std::wstring LoadText(UINT number);

// The text for base number `base` in `language` (0 German, 1 English): IDS_VERSION serves both
// languages, every other text stands at base + language.
std::wstring LoadText(UINT base, int language);
