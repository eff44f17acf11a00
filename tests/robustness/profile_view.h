#pragma once

#include "settings/settings.h"

#include <string>
#include <vector>

// What the profile functions, and so the games, read from c:\dxerror.ini: every section name in
// file order, and for each name the lines of its section as "key=value".
struct ProfileView {
    struct Section {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<std::string> names;
    // One entry per name, first spelling, in file order; a repeated name reads as its first section.
    std::vector<Section> sections;

    static ProfileView Read();
    const Section *Find(const std::string &name) const;
};

// What a game reads now for each of the five settings, from a parse of the file as it is: the one the
// profile functions kept (the program's own reads made it) dropped first.
StoredSettings ReadAfresh();

// The text without blanks and tabs at either end.
std::string Trimmed(const std::string &text);

// The key of a section line: the text before the equals sign, or the whole line without one.
std::string KeyOf(const std::string &line);
bool SameName(const std::string &a, const std::string &b);

// Expects `after` to read as `before` but for the one key of section "DirectX Errors", which now
// reads `value`: changed in its line, or added as the section's last line (with the section at
// the file's end when there was none). Names the first difference.
void ExpectOnlyKeyChanged(const ProfileView &before, const ProfileView &after, const std::string &key,
                          const std::string &value);

// Expects the bytes `after` to be `before` with one change that sets `key` of "DirectX Errors" to
// `value`: the value of the key's line replaced (every other byte of that line kept), "=value"
// after a bare key, one line "key=value" added, or the section with that line added at the end.
// Every other line keeps every byte, its line break included.
void ExpectOneLineChanged(const std::string &before, const std::string &after, const std::string &key,
                          const std::string &value);

// The comment lines of a file's bytes, without surrounding blanks.
std::vector<std::string> CommentLines(const std::string &bytes);
// Expects every one of `comments` among `bytes`' comment lines, in order.
void ExpectCommentsKept(const std::vector<std::string> &comments, const std::string &bytes);
