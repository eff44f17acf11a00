#include "random_settings_file.h"

#include "profile_view.h"

#include <cctype>
#include <cstdio>

namespace {

const char *const kKeys[] = {"language", "highspeed", "pagesync", "nosound", "trailbug"};
// What a hand-edited file holds instead of 0 and 1.
const char *const kValues[] = {"0",           "1",     "",           " 1",         "-1",
                               "0x10",        "12abc", "2147483648", "4294967296", "99999999999999999999",
                               "-2147483649", "2",     "abc",        "+1",         "1 ",
                               "\"1\"",       "'0'",   "0 ; off",    "1=1"};
// No header with an empty name, "[]": the platform's writer drops such a header, so that its keys
// join the section above it, which may be ours.
const char *const kOtherSections[] = {"Video",          "Sound",          "Game 2",
                                      "Wavrel",         "directx errors", "DIRECTX ERRORS",
                                      "DirectX Errors", "DirectX Error",  " DirectX Errors "};
const char *const kBrokenHeaders[] = {"[DirectX Errors",
                                      "DirectX Errors]",
                                      "[DirectX Errors] trailing",
                                      "[[DirectX Errors]]",
                                      "[DirectX\tErrors]",
                                      "[DirectX Errors;]",
                                      "[ DirectX Errors ] ; ok",
                                      "[",
                                      "[x"};
const char *const kOtherKeys[] = {"mode", "volume", "path", "x", "Language2", "sound", "#note", ""};
const char *const kBlanks[] = {"", "", " ", "\t", "  "};
const char *const kLineEnds[] = {"\r\n", "\n", "\r"};
// Lines with NUL bytes: the profile functions read each name only up to the NUL.
const char *const kNulLines[] = {"nos\0ound=1", "[DirectX\0Errors]", "\0", "pagesync=1\0junk", "\0\0\0=\0"};
const size_t kNulLineSizes[] = {10, 16, 1, 15, 5};

// Words of comments, in the file's ANSI code page and in UTF-8 for files with a byte order mark.
const struct {
    const char *ansi;
    const char *utf8;
} kWords[] = {{"written", "written"},
              {"by", "by"},
              {"hand", "hand"},
              {"Gr\xf6\xdf"
               "e",
               "Gr\xc3\xb6\xc3\x9f"
               "e"},
              {"f\xfcr", "f\xc3\xbcr"},
              {"[Video]", "[Video]"},
              {"nosound=1", "nosound=1"},
              {"=", "="},
              {"\t", "\t"}};

enum class Piece { Section, OtherSection, BrokenHeader, Key, OtherKey, Comment, Blank, Junk, Nul, LongLine };

const struct {
    Piece piece;
    uint32_t weight;
} kPieces[] = {{Piece::Section, 14}, {Piece::OtherSection, 8}, {Piece::BrokenHeader, 4}, {Piece::Key, 26},
               {Piece::OtherKey, 9}, {Piece::Comment, 12},     {Piece::Blank, 6},        {Piece::Junk, 6},
               {Piece::Nul, 3},      {Piece::LongLine, 2}};

Piece PickPiece(Random &random)
{
    uint32_t total = 0;
    for (const auto &entry : kPieces)
        total += entry.weight;
    uint32_t roll = random.Below(total);
    for (const auto &entry : kPieces) {
        if (roll < entry.weight)
            return entry.piece;
        roll -= entry.weight;
    }
    return Piece::Blank;
}

// The key as a hand might have typed it: as it is, in capitals, capitalised or in a jumble.
std::string Spelled(Random &random, std::string key)
{
    switch (random.Below(6)) {
    case 0:
        for (char &c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
    case 1: key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))); break;
    case 2:
        for (char &c : key) {
            if (random.Percent(50))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        break;
    default: break;
    }
    return key;
}

std::string Comment(Random &random, bool utf8)
{
    std::string text = ";";
    const uint32_t words = random.Below(6);
    for (uint32_t i = 0; i < words; ++i) {
        const auto &word = random.Pick(kWords);
        text += ' ';
        text += utf8 ? word.utf8 : word.ansi;
    }
    return text;
}

std::string Junk(Random &random, bool startsFile)
{
    std::string junk(1 + random.Below(60), '\0');
    for (char &c : junk)
        c = static_cast<char>(random.Below(256));
    // Bytes that open a file as FF FE, FE FF or EF BB BF would make it a Unicode file, which is a
    // case of its own.
    if (startsFile && static_cast<unsigned char>(junk[0]) >= 0xEF)
        junk[0] = 'J';
    return junk;
}

// About four megabytes in forty sections, the way a file that others append to might grow.
std::string Filler(Random &random)
{
    std::string filler;
    for (int section = 0; section < 40; ++section) {
        filler.append("[Filler ").append(std::to_string(section)).append("]\r\n");
        for (int key = 0; key < 100; ++key) {
            filler.append("k").append(std::to_string(key)).append("=");
            filler.append(1000, static_cast<char>('a' + random.Below(26))).append("\r\n");
        }
    }
    return filler;
}

} // namespace

RandomSettingsFile MakeRandomSettingsFile(uint32_t seed, size_t maxBytes)
{
    Random random(seed);
    RandomSettingsFile file;
    const bool bom = random.Percent(10);
    const bool mixedEnds = random.Percent(20);
    const std::string fileEnd = random.Pick(kLineEnds);
    const bool big = seed % 100 == 0 && maxBytes >= kRoomForBigFiles;
    const uint32_t pieces = random.Below(26);
    const uint32_t fillerAt = random.Below(pieces + 1);
    if (bom)
        file.bytes = "\xEF\xBB\xBF";

    for (uint32_t i = 0; i <= pieces; ++i) {
        if (big && i == fillerAt)
            file.bytes += Filler(random);
        if (i == pieces)
            break;
        std::string line;
        std::string comment;
        const std::string indent = random.Pick(kBlanks);
        switch (PickPiece(random)) {
        case Piece::Section: line = indent + "[DirectX Errors]" + random.Pick(kBlanks); break;
        case Piece::OtherSection: line = indent + "[" + random.Pick(kOtherSections) + "]"; break;
        case Piece::BrokenHeader: line = random.Pick(kBrokenHeaders); break;
        case Piece::Key:
            line = indent + Spelled(random, random.Pick(kKeys)) + random.Pick(kBlanks) + "=" +
                   random.Pick(kBlanks) + random.Pick(kValues);
            // Now and then a key with no equals sign at all.
            if (random.Percent(5))
                line = Spelled(random, random.Pick(kKeys));
            break;
        case Piece::OtherKey:
            line = indent + random.Pick(kOtherKeys) + "=" + std::to_string(random.Below(100000));
            break;
        case Piece::Comment:
            comment = Comment(random, bom);
            line = indent + comment;
            comment = Trimmed(comment);
            break;
        case Piece::Blank: line = indent; break;
        case Piece::Junk: line = Junk(random, file.bytes.empty()); break;
        case Piece::Nul: {
            const uint32_t which = random.Below(std::size(kNulLines));
            line.assign(kNulLines[which], kNulLineSizes[which]);
            break;
        }
        case Piece::LongLine: {
            const std::string run(5000 + random.Below(200000), static_cast<char>('a' + random.Below(26)));
            switch (random.Below(3)) {
            case 0: line = "long=" + run; break;
            case 1:
                line = ";" + run;
                comment = line;
                break;
            default: line = run; break;
            }
            break;
        }
        }
        if (file.bytes.size() + line.size() + 2 > maxBytes)
            break;
        file.bytes += line;
        if (!comment.empty())
            file.comments.push_back(comment);
        const bool last = i + 1 == pieces;
        if (last && random.Percent(20))
            break; // no line end after the last line
        file.bytes += mixedEnds ? std::string(random.Pick(kLineEnds)) : fileEnd;
    }
    return file;
}

std::string Printable(const std::string &bytes, size_t limit)
{
    std::string printable;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        case '\r': printable += "\\r"; break;
        case '\n': printable += "\\n"; break;
        case '\t': printable += "\\t"; break;
        case '\\': printable += "\\\\"; break;
        case '"': printable += "\\\""; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                printable += static_cast<char>(c);
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", c);
                printable += escape;
                // A following hex digit would otherwise join the escape.
                if (i + 1 < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[i + 1])))
                    printable += "\"\"";
            }
        }
    }
    if (bytes.size() > limit)
        printable += "... (" + std::to_string(bytes.size()) + " bytes in all)";
    return printable;
}
