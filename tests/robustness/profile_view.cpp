#include "profile_view.h"

#include "settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>

namespace {

constexpr char kSection[] = "DirectX Errors";

// A multi-string result ("a\0b\0\0"), in a buffer grown until the result fits.
template <class Read> std::vector<std::string> ReadList(Read read)
{
    for (DWORD size = 1 << 16;; size *= 4) {
        std::string buffer(size, '\0');
        const DWORD length = read(buffer.data(), size);
        if (length + 2 >= size && size < (1u << 28))
            continue;
        std::vector<std::string> items;
        for (size_t at = 0; at < length;) {
            const size_t end = buffer.find('\0', at);
            items.push_back(buffer.substr(at, end - at));
            at = end + 1;
        }
        return items;
    }
}

std::string Lower(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The platform reads a comment line with an equals sign as a key and its value, and writes it back
// without the blanks around that sign: "; a = b" comes back as "; a=b".
std::string WithoutBlanksAroundEquals(const std::string &line)
{
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return line;
    return Trimmed(line.substr(0, equals)) + "=" + Trimmed(line.substr(equals + 1));
}

} // namespace

std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::string KeyOf(const std::string &line)
{
    return line.substr(0, line.find('='));
}

ProfileView ProfileView::Read()
{
    settings_file::ForgetCachedProfile();
    ProfileView view;
    view.names = ReadList([](char *buffer, DWORD size) {
        return GetPrivateProfileSectionNamesA(buffer, size, settings_file::kPath);
    });
    for (const std::string &name : view.names) {
        if (view.Find(name))
            continue;
        view.sections.push_back({name, ReadList([&](char *buffer, DWORD size) {
                                     return GetPrivateProfileSectionA(name.c_str(), buffer, size,
                                                                      settings_file::kPath);
                                 })});
    }
    return view;
}

StoredSettings ReadAfresh()
{
    settings_file::ForgetCachedProfile();
    StoredSettings stored;
    for (size_t i = 0; i < std::size(kSettings); ++i)
        stored.values[i] = static_cast<int>(GetPrivateProfileIntA(
            kSettingsSection, kSettings[i].key, kSettings[i].fallback, settings_file::kPath));
    return stored;
}

const ProfileView::Section *ProfileView::Find(const std::string &name) const
{
    for (const ProfileView::Section &section : sections) {
        if (SameName(section.name, name))
            return &section;
    }
    return nullptr;
}

namespace {

// A value's text after a write of `value`: the number it begins with replaced where a blank, a
// semicolon or its end follows that number, as in "0  ; off"; otherwise the whole text.
std::string NewValueText(const std::string &old, const std::string &value)
{
    size_t at = old.size() > 0 && (old[0] == '-' || old[0] == '+') ? 1 : 0;
    const size_t digits = at;
    while (at < old.size() && old[at] >= '0' && old[at] <= '9')
        ++at;
    if (at == digits || (at < old.size() && old[at] != ' ' && old[at] != '\t' && old[at] != ';'))
        return value;
    return value + old.substr(at);
}

} // namespace

void ExpectOnlyKeyChanged(const ProfileView &before, const ProfileView &after, const std::string &key,
                          const std::string &value)
{
    const ProfileView::Section *ours = before.Find(kSection);
    std::vector<std::string> names = before.names;
    if (!ours)
        names.push_back(kSection);
    EXPECT_EQ(after.names, names) << "the sections read differently";

    for (const ProfileView::Section &section : before.sections) {
        if (&section == ours)
            continue;
        const ProfileView::Section *now = after.Find(section.name);
        ASSERT_NE(now, nullptr) << "section [" << section.name << "] is gone";
        EXPECT_EQ(now->lines, section.lines) << "section [" << section.name << "] reads differently";
    }

    std::vector<std::string> expected = ours ? ours->lines : std::vector<std::string>();
    size_t changed = 0;
    while (changed < expected.size() && !SameName(Trimmed(KeyOf(expected[changed])), key))
        ++changed;
    const ProfileView::Section *now = after.Find(kSection);
    ASSERT_NE(now, nullptr) << "no section [" << kSection << "] after the write";
    if (changed == expected.size()) {
        expected.push_back(key + "=" + value);
    } else {
        ASSERT_LT(changed, now->lines.size());
        EXPECT_TRUE(SameName(KeyOf(now->lines[changed]), KeyOf(expected[changed])))
            << "the key's line moved: " << now->lines[changed];
        const size_t equals = expected[changed].find('=');
        const std::string oldValue = equals == std::string::npos ? "" : expected[changed].substr(equals + 1);
        expected[changed] = KeyOf(now->lines[changed]) + "=" + NewValueText(oldValue, value);
    }
    EXPECT_EQ(now->lines, expected) << "section [" << kSection << "] reads differently";

    EXPECT_EQ(GetPrivateProfileIntA(kSection, key.c_str(), -1, settings_file::kPath),
              static_cast<UINT>(std::stoi(value)))
        << key << " does not read the new value";
}

namespace {

// The lines of a file, each with its line break: CR LF, LF or CR.
std::vector<std::string> LinesOf(const std::string &bytes)
{
    std::vector<std::string> lines;
    for (size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0; at < bytes.size();) {
        size_t end = bytes.find_first_of("\r\n", at);
        end = end == std::string::npos ? bytes.size() : end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        lines.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return lines;
}

std::string BreakOf(const std::string &line)
{
    const size_t end = line.find_first_of("\r\n");
    return end == std::string::npos ? std::string() : line.substr(end);
}

std::string TextOf(const std::string &line)
{
    return line.substr(0, line.size() - BreakOf(line).size());
}

// Whether the line sets `key`: its name, up to a NUL, without blanks and case, and its value.
bool Sets(const std::string &line, const std::string &key, const std::string &value)
{
    const std::string text = TextOf(line);
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = Trimmed(text.substr(0, equals));
    const std::string now = Trimmed(text.substr(equals + 1));
    return SameName(name.substr(0, name.find('\0')), key) && NewValueText(now, value) == now &&
           now.compare(0, value.size(), value) == 0;
}

// The line with its value, the text after the equals sign without its blanks, replaced as
// NewValueText says; or, for a bare key, with "=value" after its name.
std::string WithValue(const std::string &line, const std::string &value)
{
    const std::string text = TextOf(line);
    const size_t equals = text.find('=');
    const size_t last = text.find_last_not_of(" \t");
    if (equals == std::string::npos)
        return text.substr(0, last + 1) + "=" + value + text.substr(last + 1) + BreakOf(line);
    size_t begin = text.find_first_not_of(" \t", equals + 1);
    size_t end = last + 1;
    if (begin == std::string::npos || begin > last)
        begin = end = equals + 1;
    return text.substr(0, begin) + NewValueText(text.substr(begin, end - begin), value) + text.substr(end) +
           BreakOf(line);
}

} // namespace

void ExpectOneLineChanged(const std::string &before, const std::string &after, const std::string &key,
                          const std::string &value)
{
    const std::vector<std::string> was = LinesOf(before);
    const std::vector<std::string> now = LinesOf(after);
    EXPECT_EQ(after.rfind("\xEF\xBB\xBF", 0) == 0, before.rfind("\xEF\xBB\xBF", 0) == 0)
        << "the mark changed";
    size_t head = 0;
    while (head < was.size() && head < now.size() && was[head] == now[head])
        ++head;
    size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head &&
           was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    std::vector<std::string> old(was.begin() + head, was.end() - tail);
    std::vector<std::string> added(now.begin() + head, now.end() - tail);
    // A last line without a line break gets one when a line goes after it.
    if (old.size() == 1 && BreakOf(old[0]).empty() && !added.empty() && TextOf(added[0]) == old[0] &&
        !BreakOf(added[0]).empty()) {
        old.clear();
        added.erase(added.begin());
    }
    const std::string header = "[DirectX Errors]";
    const bool changed = old.size() == 1 && added.size() == 1 && added[0] == WithValue(old[0], value) &&
                         Sets(added[0], key, value);
    const bool lineAdded = old.empty() && added.size() == 1 && Sets(added[0], key, value);
    const bool sectionAdded = old.empty() && added.size() == 2 && tail == 0 && TextOf(added[0]) == header &&
                              Sets(added[1], key, value);
    std::string shown;
    for (const std::string &line : old)
        shown += "- " + Trimmed(line).substr(0, 200) + "\n";
    for (const std::string &line : added)
        shown += "+ " + Trimmed(line).substr(0, 200) + "\n";
    EXPECT_TRUE(changed || lineAdded || sectionAdded)
        << "not one line setting " << key << "=" << value << ":\n"
        << shown;
}

std::vector<std::string> CommentLines(const std::string &bytes)
{
    std::vector<std::string> comments;
    size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (at <= bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = Trimmed(bytes.substr(at, end - at));
        if (!line.empty() && line[0] == ';')
            comments.push_back(WithoutBlanksAroundEquals(line));
        at = end + 1;
    }
    return comments;
}

void ExpectCommentsKept(const std::vector<std::string> &comments, const std::string &bytes)
{
    const std::vector<std::string> found = CommentLines(bytes);
    size_t next = 0;
    for (const std::string &written : comments) {
        const std::string comment = WithoutBlanksAroundEquals(written);
        while (next < found.size() && found[next] != comment)
            ++next;
        if (next == found.size()) {
            ADD_FAILURE() << "comment line lost or changed: " << comment.substr(0, 200);
            return;
        }
        ++next;
    }
}
