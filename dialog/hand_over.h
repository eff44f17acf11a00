#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct Setting;

// The change that a copy of the program, refused the write for want of rights, hands to the copy it
// starts as administrator: one of the five settings and its new value. It is the only input the
// program takes from its start, so it is read strictly: anything else is no hand-over.
struct HandOver {
    // The setting's place in kSettings.
    size_t setting;
    int value;
};

// The arguments that carry a change, "/set KEY=VALUE", KEY the setting's key and VALUE 0 or 1;
// another value is a wiring mistake and ends the program.
std::wstring HandOverArguments(const Setting &setting, int value);

// The change that a whole command line carries, its program's name first as Windows passes it: the
// name, then blanks, then exactly the arguments that HandOverArguments makes. Any other command
// line carries none.
std::optional<HandOver> HandOverIn(std::string_view commandLine);
