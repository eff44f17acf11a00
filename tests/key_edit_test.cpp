#include "settings/key_edit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// UTF-16 of either order, from plain ASCII.
std::string Utf16(const std::string &ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii)
        bigEndian ? bytes.append({'\0', c}) : bytes.append({c, '\0'});
    return bytes;
}

TEST(KeyEdit, SetsTheKeyWhereTheReaderFindsItAndKeepsEveryOtherByte)
{
    const struct {
        const char *what;
        std::string before;
        const char *key;
        const char *value;
        std::string after;
    } cases[] = {
        {"no file", "", "nosound", "1", "[DirectX Errors]\r\nnosound=1\r\n"},
        {"a value", "[DirectX Errors]\r\nnosound=0\r\n", "nosound", "1", "[DirectX Errors]\r\nnosound=1\r\n"},
        {"blanks, case and a comment kept", "; mine\n[directx errors]  \n  NoSound = 0  \n", "nosound", "1",
         "; mine\n[directx errors]  \n  NoSound = 1  \n"},
        {"a hand-edited value", "[DirectX Errors]\r\nnosound=yes ; off\r\n", "nosound", "0",
         "[DirectX Errors]\r\nnosound=0\r\n"},
        {"a comment after the value kept", "[DirectX Errors]\r\nNoSound = 0  ; off for now\r\n", "nosound",
         "1", "[DirectX Errors]\r\nNoSound = 1  ; off for now\r\n"},
        {"a comment right after the value kept", "[DirectX Errors]\r\nnosound=1;mine\r\n", "nosound", "0",
         "[DirectX Errors]\r\nnosound=0;mine\r\n"},
        {"a signed number and a tab before the comment", "[DirectX Errors]\nnosound=-12\t; x\n", "nosound",
         "1", "[DirectX Errors]\nnosound=1\t; x\n"},
        {"a number followed by more words", "[DirectX Errors]\nnosound=0 or 1\n", "nosound", "1",
         "[DirectX Errors]\nnosound=1 or 1\n"},
        {"a number that goes on is replaced whole", "[DirectX Errors]\nnosound=0x1 ; hex\n", "nosound", "0",
         "[DirectX Errors]\nnosound=0\n"},
        {"digits that run into a word are replaced whole", "[DirectX Errors]\nnosound=1st\n", "nosound", "0",
         "[DirectX Errors]\nnosound=0\n"},
        {"a comment kept in UTF-16", Utf16("[DirectX Errors]\r\nnosound=0 ; off\r\n", false), "nosound", "1",
         Utf16("[DirectX Errors]\r\nnosound=1 ; off\r\n", false)},
        {"an empty value", "[DirectX Errors]\r\nnosound=\r\n", "nosound", "1",
         "[DirectX Errors]\r\nnosound=1\r\n"},
        {"a bare key", "[DirectX Errors]\r\nnosound\r\n", "nosound", "1",
         "[DirectX Errors]\r\nnosound=1\r\n"},
        {"blanks inside the brackets", "[ DirectX Errors ]\r\nx=1\r\n", "nosound", "1",
         "[ DirectX Errors ]\r\nx=1\r\nnosound=1\r\n"},
        {"text after the bracket", "[DirectX Errors] ; ours\r\nnosound=0\r\n", "nosound", "1",
         "[DirectX Errors] ; ours\r\nnosound=1\r\n"},
        {"a key added after the section's last line, in its line ends",
         "[DirectX Errors]\nlanguage=0\n\n[Sound]\nvolume=8\n", "nosound", "1",
         "[DirectX Errors]\nlanguage=0\nnosound=1\n\n[Sound]\nvolume=8\n"},
        {"a comment is a line of the section as the reader takes it", "[DirectX Errors]\r\n; ours\r\n",
         "nosound", "1", "[DirectX Errors]\r\n; ours\r\nnosound=1\r\n"},
        {"the section's last line without a line break", "[Video]\rmode=1\r[DirectX Errors]\rlanguage=0",
         "nosound", "1", "[Video]\rmode=1\r[DirectX Errors]\rlanguage=0\rnosound=1"},
        {"only the first section of the name counts",
         "[DirectX Errors]\r\nlanguage=0\r\n[DIRECTX ERRORS]\r\nnosound=0\r\n", "nosound", "1",
         "[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n[DIRECTX ERRORS]\r\nnosound=0\r\n"},
        {"only the first line of the key counts", "[DirectX Errors]\r\nnosound=0\r\nnosound=0\r\n", "nosound",
         "1", "[DirectX Errors]\r\nnosound=1\r\nnosound=0\r\n"},
        {"a name read up to its NUL", "[DirectX Errors]\r\nnosound\0junk=0\r\n"s, "nosound", "1",
         "[DirectX Errors]\r\nnosound\0junk=1\r\n"s},
        {"a section read up to its NUL is another", "[DirectX\0Errors]\r\nnosound=0\r\n"s, "nosound", "1",
         "[DirectX\0Errors]\r\nnosound=0\r\n[DirectX Errors]\r\nnosound=1\r\n"s},
        {"a broken header is no section", "[DirectX Errors\r\nnosound=0", "nosound", "1",
         "[DirectX Errors\r\nnosound=0\r\n[DirectX Errors]\r\nnosound=1\r\n"},
        {"a UTF-8 mark kept", "\xEF\xBB\xBF[DirectX Errors]\r\nnosound=0\r\n", "nosound", "1",
         "\xEF\xBB\xBF[DirectX Errors]\r\nnosound=1\r\n"},
        {"UTF-16", Utf16("[DirectX Errors]\r\nnosound=0\r\n", false), "nosound", "1",
         Utf16("[DirectX Errors]\r\nnosound=1\r\n", false)},
        {"UTF-16 a key added", Utf16("[Sound]\r\n", false), "nosound", "1",
         Utf16("[Sound]\r\n[DirectX Errors]\r\nnosound=1\r\n", false)},
        {"UTF-16, big end first", Utf16("[DirectX Errors]\nnosound=1\n", true), "nosound", "0",
         Utf16("[DirectX Errors]\nnosound=0\n", true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<KeyEdit> edit = SetKeyEdit(c.before, "DirectX Errors", c.key, c.value);
        ASSERT_TRUE(edit);
        EXPECT_EQ(Applied(c.before, *edit), c.after);
    }
}

TEST(KeyEdit, ChangesOnlyTheBytesThatDiffer)
{
    const struct {
        const char *what;
        std::string before;
        size_t offset;
        std::string bytes;
        bool appends;
    } cases[] = {
        {"0 to 1", "[DirectX Errors]\r\nnosound=0\r\n", 26, "1", false},
        {"0 to 1 in UTF-16", Utf16("[DirectX Errors]\r\nnosound=0\r\n", false), 2 + 2 * 26, "1", false},
        {"the value already there", "[DirectX Errors]\r\nnosound=1\r\n", 27, "", false},
        {"a line at the file's end", "[DirectX Errors]\r\nlanguage=0\r\n", 30, "nosound=1\r\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<KeyEdit> edit = SetKeyEdit(c.before, "DirectX Errors", "nosound", "1");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->offset, c.offset);
        EXPECT_EQ(edit->bytes, c.bytes);
        EXPECT_EQ(edit->AppendsTo(c.before.size()), c.appends);
        EXPECT_EQ(edit->KeepsLength(), !c.appends);
    }
}

TEST(KeyEdit, AUtf16FileCutInTheMiddleOfACharacterIsNotEdited)
{
    EXPECT_FALSE(SetKeyEdit(Utf16("[DirectX Errors]\r\n", false) + "x", "DirectX Errors", "nosound", "1"));
}

} // namespace
