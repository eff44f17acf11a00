#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The change of a settings file's bytes that sets one key: `bytes` replace `length` bytes at
// `offset`, and nothing else of the file changes.
struct KeyEdit {
    size_t offset = 0;
    size_t length = 0;
    std::string bytes;

    bool KeepsLength() const { return bytes.size() == length; }
    // Whether the file grows only at its end: what a reader that stops short sees of it is the old
    // file, whole.
    bool AppendsTo(size_t fileSize) const { return offset == fileSize && length == 0; }
};

// Where a profile reader finds `key` of `section` in `text`, the bytes of an INI file, and how to
// give it `value` (plain ASCII): in the first section of that name, the number that the value of
// the first line of that key begins with is replaced (blanks and a comment after it stay), a value
// without one is replaced whole, a bare key gets "=" and the value; a missing key gets a line of its own
// after the section's last line, a missing section goes at the end of the file with that line.
// Names compare without regard to case, as far as the first NUL, and without blanks at either end;
// lines end at CR, LF or both.
// The file's own characters are kept: ANSI or UTF-8 bytes, or UTF-16 (either order) after its
// mark, and so are its line breaks. Nothing when the text ends in the middle of a character.
// The edit changes no byte that it need not: the value "1" over "0" is one byte.
std::optional<KeyEdit> SetKeyEdit(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value);

std::string Applied(std::string_view text, const KeyEdit &edit);
