#include "hand_over.h"

#include "settings/settings.h"

#include <cstdlib>
#include <iterator>

namespace {

constexpr std::string_view kVerb = "/set ";

// The place in kSettings of the setting named exactly `key`, or the table's size.
size_t SettingNamed(std::string_view key)
{
    size_t setting = 0;
    while (setting < std::size(kSettings) && key != kSettings[setting].key)
        ++setting;
    return setting;
}

// The arguments after the program's name, as the C runtime splits them off for WinMain: a quoted
// name ends at the next quote, another at the first blank.
std::string_view Arguments(std::string_view commandLine)
{
    size_t end = 0;
    if (!commandLine.empty() && commandLine.front() == '"') {
        end = commandLine.find('"', 1);
        end = end == std::string_view::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(" \t");
        end = end == std::string_view::npos ? commandLine.size() : end;
    }
    commandLine.remove_prefix(end);
    const size_t start = commandLine.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view{} : commandLine.substr(start);
}

} // namespace

std::wstring HandOverArguments(const Setting &setting, int value)
{
    const std::string_view key = kSettings[static_cast<size_t>(setting.id)].key;
    if (value != 0 && value != 1)
        std::abort();
    std::wstring arguments(kVerb.begin(), kVerb.end());
    arguments.append(key.begin(), key.end());
    arguments += L'=';
    arguments += static_cast<wchar_t>(L'0' + value);
    return arguments;
}

std::optional<HandOver> HandOverIn(std::string_view commandLine)
{
    std::string_view arguments = Arguments(commandLine);
    if (!arguments.starts_with(kVerb))
        return std::nullopt;
    arguments.remove_prefix(kVerb.size());
    // KEY=V: the value is the last character, the key everything before the '='.
    if (arguments.size() < 3 || arguments[arguments.size() - 2] != '=')
        return std::nullopt;
    const char value = arguments.back();
    const size_t setting = SettingNamed(arguments.substr(0, arguments.size() - 2));
    if (setting == std::size(kSettings) || (value != '0' && value != '1'))
        return std::nullopt;
    return HandOver{setting, value - '0'};
}
