#include "profile_view.h"

#include "settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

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
    // The profile functions may still hold the file as it was parsed before.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, settings_file::kPath);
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

const ProfileView::Section *ProfileView::Find(const std::string &name) const
{
    for (const ProfileView::Section &section : sections) {
        if (SameName(section.name, name))
            return &section;
    }
    return nullptr;
}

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
        expected[changed] = KeyOf(now->lines[changed]) + "=" + value;
    }
    EXPECT_EQ(now->lines, expected) << "section [" << kSection << "] reads differently";

    char read[64] = {};
    GetPrivateProfileStringA(kSection, key.c_str(), "<absent>", read, sizeof read, settings_file::kPath);
    EXPECT_EQ(std::string(read), value) << key << " does not read the new value";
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
