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

// The edit that gives `key` of `section` the `value` (plain ASCII) in `text`, the bytes of an INI
// file, where a profile reader would look for it. The first section of that name counts, and in it
// the first line of that key:
// - a value that begins with a number: the number is replaced, and blanks and a comment after it
//   stay;
// - any other value is replaced whole;
// - a bare key gets "=" and the value;
// - a missing key gets a line of its own after the section's last line;
// - a missing section goes at the end of the file, with that line.
// Names compare without regard to case, as far as the first NUL, and without blanks at either end.
// Lines end at CR, LF or both. The file's own characters are kept (ANSI or UTF-8 bytes, or UTF-16
// of either order after its mark), and so are its line breaks. There is no edit when the text ends
// in the middle of a character. The edit changes no byte that it need not: "1" over "0" is one byte.
std::optional<KeyEdit> SetKeyEdit(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value);

std::string Applied(std::string_view text, const KeyEdit &edit);
