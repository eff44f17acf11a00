// The command line that a copy of the program started as administrator reads its change from:
// exactly one setting and 0 or 1, or nothing at all.
#include "dialog/hand_over.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

TEST(HandOver, EveryChangeComesThroughAsItWasHandedOver)
{
    for (size_t setting = 0; setting < std::size(kSettings); ++setting) {
        for (const int value : {0, 1}) {
            const std::wstring arguments = HandOverArguments(kSettings[setting], value);
            const std::string commandLine =
                "\"C:\\Program Files\\Kastru.exe\" " + std::string(arguments.begin(), arguments.end());
            const auto change = HandOverIn(commandLine);
            ASSERT_TRUE(change) << commandLine;
            EXPECT_EQ(change->setting, setting) << commandLine;
            EXPECT_EQ(change->value, value) << commandLine;
        }
    }
}

TEST(HandOver, OnlyExactlyOneSettingAndZeroOrOneIsTaken)
{
    const struct {
        const char *what;
        const char *commandLine;
        // The setting taken, or null for none.
        const char *key;
        int value;
    } cases[] = {
        {"as Windows starts it", "\"C:\\Games\\Kastru.exe\" /set nosound=1", "nosound", 1},
        {"a name without quotes", "Kastru.exe /set language=0", "language", 0},
        {"a tab after the name", "\"Kastru.exe\"\t/set trailbug=1", "trailbug", 1},
        {"several blanks after the name", "Kastru.exe   /set highspeed=0", "highspeed", 0},
        {"a start with nothing", "\"C:\\Games\\Kastru.exe\"", nullptr, 0},
        {"a start with blanks only", "\"C:\\Games\\Kastru.exe\"   ", nullptr, 0},
        {"the verb alone", "Kastru.exe /set", nullptr, 0},
        {"another verb", "Kastru.exe /get nosound=1", nullptr, 0},
        {"the verb in capitals", "Kastru.exe /SET nosound=1", nullptr, 0},
        {"a key in capitals", "Kastru.exe /set NoSound=1", nullptr, 0},
        {"a key that is none of the five", "Kastru.exe /set volume=1", nullptr, 0},
        {"a key's beginning", "Kastru.exe /set nosoun=1", nullptr, 0},
        {"a key and more", "Kastru.exe /set nosoundx=1", nullptr, 0},
        {"no key", "Kastru.exe /set =1", nullptr, 0},
        {"no value", "Kastru.exe /set nosound=", nullptr, 0},
        {"no '='", "Kastru.exe /set nosound1", nullptr, 0},
        {"a value of 2", "Kastru.exe /set nosound=2", nullptr, 0},
        {"a value of two digits", "Kastru.exe /set nosound=01", nullptr, 0},
        {"a value with a sign", "Kastru.exe /set nosound=-1", nullptr, 0},
        {"a blank before the key", "Kastru.exe /set  nosound=1", nullptr, 0},
        {"a blank before the value", "Kastru.exe /set nosound= 1", nullptr, 0},
        {"a blank at the end", "Kastru.exe /set nosound=1 ", nullptr, 0},
        {"two settings", "Kastru.exe /set nosound=1 /set pagesync=1", nullptr, 0},
        {"a second argument", "Kastru.exe /set nosound=1 x", nullptr, 0},
        {"the hand-over inside the quoted name", "\"C:\\x /set nosound=1\"", nullptr, 0},
        {"a name with a blank and no quotes", "C:\\Program Files\\Kastru.exe /set nosound=1", nullptr, 0},
        {"a name whose quote is not closed", "\"C:\\Games\\Kastru.exe /set nosound=1", nullptr, 0},
        {"no name", "/set nosound=1", nullptr, 0},
        {"an empty command line", "", nullptr, 0},
    };
    for (const auto &c : cases) {
        const auto change = HandOverIn(c.commandLine);
        ASSERT_EQ(change.has_value(), c.key != nullptr) << c.what;
        if (change) {
            EXPECT_STREQ(kSettings[change->setting].key, c.key) << c.what;
            EXPECT_EQ(change->value, c.value) << c.what;
        }
    }
}

} // namespace
