// The resources as the program carries them, read back from this test program, which links the
// same compiled resources.
#include "resources/resource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// MAKELANGID puts the primary language in the low ten bits and the sublanguage above them, which
// gives 0x0407 for German and 0x0409 for US English.
constexpr WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// A view, not a copy: data points into the loaded module's own image, so nobody frees it and it
// stays valid while the module is loaded.
struct Bytes {
    const BYTE *data;
    DWORD size;
};

// The arguments come type first, while FindResourceA wants the name before the type. The null
// module is the running test program itself. A missing resource throws, which ends the test as a
// failure before any null pointer is read.
Bytes Resource(LPCSTR type, LPCSTR name)
{
    HRSRC found = FindResourceA(nullptr, name, type);
    if (!found) {
        throw std::runtime_error("resource not found");
    }
    HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const BYTE *>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// The LONG_PTR carries the address of the caller's vector through the Windows callback. Returning
// TRUE keeps the enumeration going, so a second language would be collected too.
BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD> *>(languages)->push_back(language);
    return TRUE;
}

// A resource that does not exist gives an empty vector and no exception, so callers compare the
// whole vector or its size.
std::vector<WORD> Languages(LPCSTR type, LPCSTR name)
{
    std::vector<WORD> languages;
    EnumResourceLanguagesA(nullptr, type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

// Numbered resources only: a named one would come back as a pointer.
BOOL CALLBACK AddName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names)
{
    reinterpret_cast<std::vector<ULONG_PTR> *>(names)->push_back(reinterpret_cast<ULONG_PTR>(name));
    return TRUE;
}

// Works as Languages does, but collects the numbers of one type's resources, without the caller
// having to know them.
std::vector<ULONG_PTR> Names(LPCSTR type)
{
    std::vector<ULONG_PTR> names;
    EnumResourceNamesA(nullptr, type, AddName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

// Reads a resource front to back; running past its end is a failure, not a crash.
class Reader {
public:
    explicit Reader(Bytes bytes) : bytes_(bytes) {}

    // Copying with memcpy lets a value start at an odd or unaligned offset. T must be plain data
    // whose size in memory equals its size in the resource, because the offset moves on by
    // sizeof(T).
    template <typename T> T Get()
    {
        // Checked before the copy, so a failed read leaves the offset where it was.
        Need(sizeof(T));
        T value;
        std::memcpy(&value, bytes_.data + offset_, sizeof(T));
        offset_ += sizeof(T);
        return value;
    }

    std::wstring String()
    {
        std::wstring text;
        // The terminating zero is consumed but not stored, so an empty string still takes two
        // bytes. Text without a terminator ends in the exception from Need.
        for (wchar_t c; (c = Get<wchar_t>()) != L'\0';) {
            text += c;
        }
        return text;
    }

    // A name or a number, as templates give menus, classes and texts: a number is written
    // here as "#" and its decimal digits.
    std::wstring NameOrNumber()
    {
        // The first word is looked at without moving on, because it may be the first character of
        // a name that String must still read. The words FFFF 0080 become "#128"; a lone 0000
        // becomes an empty string.
        Need(sizeof(WORD));
        WORD first;
        std::memcpy(&first, bytes_.data + offset_, sizeof(first));
        if (first == 0xFFFF) {
            offset_ += sizeof(WORD);
            return L"#" + std::to_wstring(Get<WORD>());
        }
        return String();
    }

    // Rounds up to a multiple of four, counted from the start of the resource: 26 becomes 28, and
    // 28 stays. This may step past the end, which the next read then reports.
    void AlignToDword() { offset_ = (offset_ + 3) & ~DWORD{3}; }

private:
    void Need(DWORD count) const
    {
        // Reading up to exactly the last byte is allowed.
        if (offset_ + count > bytes_.size) {
            throw std::out_of_range("read past the end of the resource");
        }
    }

    Bytes bytes_;
    DWORD offset_ = 0;
};

// Styles are compared as hexadecimal text, so that a failure shows which bits differ.
std::string Hex(DWORD bits)
{
    // Two characters for "0x", eight digits and the terminating zero make eleven. Leading zeros
    // are kept, so 0xC0 gives "0x000000C0" and the digits of two styles line up.
    char text[11];
    wsprintfA(text, "0x%08lX", bits);
    return text;
}

// Positions and sizes are in dialog units, not pixels. The class is written the way
// Reader::NameOrNumber returns it. The fields are not in the template's order, so the test picks
// them by name.
struct Control {
    int id;
    const wchar_t *windowClass;
    DWORD style;
    DWORD exStyle;
    const wchar_t *text;
    short x, y, cx, cy;
};

// Templates give the predefined window classes as numbers: 0x80, or 128, is a button and 0x82, or
// 130, is a static text.
constexpr const wchar_t *kButton = L"#128";
constexpr const wchar_t *kStatic = L"#130";

// The configuration dialog's controls in template order, which is also the tab order.
constexpr Control kControls[] = {
    {IDOK, kButton, 0x50010001, 0, L"OK", 7, 225, 143, 14},
    {IDCANCEL, kButton, 0x50010000, 0x00020000, L"rm", 158, 225, 83, 14},
    {IDC_DESCRIPTION_TEXT, kStatic, 0x50020001, 0, L"Info", 89, 24, 152, 43},
    {IDC_VERSION_TEXT, kStatic, 0x50021001, 0, L"WavrelConfig v2.0", 7, 7, 234, 10},
    {IDC_LANGUAGE_GROUP, kButton, 0x50000007, 0, L"Lan", 7, 20, 78, 48},
    {IDC_LANG_GERMAN, kButton, 0x50000009, 0, L"Deutsch", 15, 33, 42, 10},
    {IDC_LANG_ENGLISH, kButton, 0x50000009, 0, L"English", 15, 50, 39, 10},
    {IDC_OPT_HIGHSPEED, kButton, 0x50010003, 0, L"HPM", 45, 84, 190, 10},
    {IDC_OPT_PAGESYNC, kButton, 0x50010003, 0, L"PVG", 45, 99, 188, 10},
    {IDC_OPT_NOSOUND, kButton, 0x50010003, 0, L"NOSND", 45, 114, 187, 10},
    {IDC_OPT_TRAILBUG, kButton, 0x50010003, 0, L"TBUG", 45, 129, 187, 10},
    {IDC_STATIC, kButton, 0x50000007, 0, L"Info", 7, 151, 234, 66},
    {IDC_INFO_TEXT, kStatic, 0x50020000, 0, L"Info", 14, 161, 218, 46},
    {IDC_INFO_HIGHSPEED, kButton, 0x50010000, 0, L"INFO", 13, 84, 23, 9},
    {IDC_OPTIONS_GROUP, kButton, 0x50000007, 0, L"Opt", 7, 72, 234, 74},
    {IDC_INFO_PAGESYNC, kButton, 0x50010000, 0, L"INFO", 13, 99, 23, 9},
    {IDC_INFO_NOSOUND, kButton, 0x50010000, 0, L"INFO", 13, 114, 23, 9},
    {IDC_INFO_TRAILBUG, kButton, 0x50010000, 0, L"INFO", 13, 129, 23, 9},
};

// The dialog finds its controls by ID, so no two may share one; only unnamed statics are -1.
constexpr bool ControlIdsAreDistinct()
{
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        for (std::size_t j = i + 1; j < std::size(kControls); ++j) {
            // Testing one of the two against IDC_STATIC is enough, since they are equal at this
            // point.
            if (kControls[i].id == kControls[j].id && kControls[i].id != IDC_STATIC) {
                return false;
            }
        }
    }
    return true;
}
// Evaluated by the compiler, so a duplicate ID in the table stops the build before any test runs.
static_assert(ControlIdsAreDistinct());

TEST(DialogTemplate, HeaderAndEighteenControlsBitForBit)
{
    // The reader has a single position, so the reads below must follow the template's field order
    // exactly. One field skipped or read with the wrong width shifts everything after it.
    Reader reader(Resource(RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIG_DIALOG)));
    EXPECT_EQ(reader.Get<WORD>(), 1) << "version";
    EXPECT_EQ(reader.Get<WORD>(), 0xFFFF) << "signature of the extended form";
    EXPECT_EQ(reader.Get<DWORD>(), 0u) << "help ID";
    EXPECT_EQ(Hex(reader.Get<DWORD>()), Hex(0x00040000)) << "extended style";
    const DWORD style = reader.Get<DWORD>();
    // The bits are WS_POPUP, WS_VISIBLE, WS_CAPTION, DS_MODALFRAME and DS_SETFONT. The last one is
    // why the template carries the font fields that are read after the title.
    EXPECT_EQ(Hex(style), Hex(0x90C000C0));
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    // An assertion that stops the test, because with another count the loop below would read past
    // the controls or leave some unread.
    ASSERT_EQ(reader.Get<WORD>(), std::size(kControls)) << "controls";
    EXPECT_EQ(reader.Get<short>(), 0) << "x";
    EXPECT_EQ(reader.Get<short>(), 0) << "y";
    EXPECT_EQ(reader.Get<short>(), 248) << "width";
    EXPECT_EQ(reader.Get<short>(), 246) << "height";
    EXPECT_EQ(reader.NameOrNumber(), L"") << "menu";
    EXPECT_EQ(reader.NameOrNumber(), L"") << "window class";
    EXPECT_EQ(reader.String(), L"WavrelConfigTool");
    EXPECT_EQ(reader.Get<WORD>(), 8) << "point size";
    EXPECT_EQ(reader.Get<WORD>(), 0) << "weight";
    EXPECT_EQ(reader.Get<BYTE>(), 0) << "italic";
    EXPECT_EQ(reader.Get<BYTE>(), DEFAULT_CHARSET);
    EXPECT_EQ(reader.String(), L"MS Sans Serif");

    for (const Control &expected : kControls) {
        SCOPED_TRACE(testing::Message() << "control " << expected.id << " \"" << expected.text << "\"");
        // Each control starts on a four-byte boundary, but the title, font name and texts before
        // it vary in length, so the padding has to be skipped first.
        reader.AlignToDword();
        EXPECT_EQ(reader.Get<DWORD>(), 0u) << "help ID";
        EXPECT_EQ(Hex(reader.Get<DWORD>()), Hex(expected.exStyle)) << "extended style";
        EXPECT_EQ(Hex(reader.Get<DWORD>()), Hex(expected.style)) << "style";
        EXPECT_EQ(reader.Get<short>(), expected.x);
        EXPECT_EQ(reader.Get<short>(), expected.y);
        EXPECT_EQ(reader.Get<short>(), expected.cx);
        EXPECT_EQ(reader.Get<short>(), expected.cy);
        // The extended template stores the ID in 32 bits; the cast turns 0xFFFFFFFF back into the
        // -1 of an unnamed static.
        EXPECT_EQ(static_cast<int>(reader.Get<DWORD>()), expected.id);
        EXPECT_EQ(reader.NameOrNumber(), expected.windowClass);
        EXPECT_EQ(reader.NameOrNumber(), expected.text);
        // Zero means that no extra bytes follow, so aligning is all it takes to reach the next
        // control.
        EXPECT_EQ(reader.Get<WORD>(), 0) << "creation data";
    }
}

// What a group icon directory says about one image, and its place in the icon's order.
#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    // The number of the RT_ICON resource that holds the image. With two-byte packing the entry is
    // 14 bytes, as stored; natural alignment would pad it to 16 and misread each entry after the
    // first.
    WORD id;
};
#pragma pack(pop)

TEST(AppIcon, HoldsFiveImagesOfTheGivenSizesAndColourDepths)
{
    // Listed in directory order, because the loop pairs each row with the next entry read.
    const struct {
        int size;
        int bits;
    } expected[] = {{32, 4}, {48, 8}, {16, 4}, {32, 8}, {32, 1}};

    Reader reader(Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_APP_ICON)));
    EXPECT_EQ(reader.Get<WORD>(), 0);
    EXPECT_EQ(reader.Get<WORD>(), 1) << "type icon";
    ASSERT_EQ(reader.Get<WORD>(), std::size(expected));

    for (const auto &image : expected) {
        SCOPED_TRACE(testing::Message() << image.size << "x" << image.size << ", " << image.bits << " bits");
        const auto entry = reader.Get<GroupIconEntry>();
        EXPECT_EQ(entry.width, image.size);
        EXPECT_EQ(entry.height, image.size);
        // The count is a single byte: 4 bits give 16 and 1 bit gives 2, but the 256 colours of 8
        // bits do not fit and are stored as 0.
        EXPECT_EQ(entry.colourCount, image.bits == 8 ? 0 : 1 << image.bits);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bitCount, image.bits);

        const Bytes bits = Resource(RT_ICON, MAKEINTRESOURCEA(entry.id));
        // Both size checks stop the test, since the header copy and the mask position depend on
        // them.
        ASSERT_EQ(bits.size, entry.bytesInRes);
        ASSERT_GE(bits.size, sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, bits.data, sizeof(header));
        EXPECT_EQ(header.biWidth, image.size);
        EXPECT_EQ(header.biHeight, 2 * image.size) << "colours and mask";
        EXPECT_EQ(header.biBitCount, image.bits);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));

        // The mask ends the image: a picture must leave some pixels transparent and cover others.
        const DWORD maskBytes = ((image.size + 31) / 32 * 4) * image.size;
        // Mask rows hold one bit per pixel, padded to 32 bits: 16 pixels take 4 bytes a row and 64
        // in all, 48 pixels take 8 and 384. The check keeps the mask from overlapping the header.
        ASSERT_GE(bits.size, sizeof(header) + maskBytes);
        const BYTE *mask = bits.data + bits.size - maskBytes;
        // A set mask bit leaves the pixel transparent and a clear one covers it.
        EXPECT_TRUE(std::any_of(mask, mask + maskBytes, [](BYTE b) { return b != 0x00; })) << "all opaque";
        EXPECT_TRUE(std::any_of(mask, mask + maskBytes, [](BYTE b) { return b != 0xFF; }))
            << "all transparent";

        // Windows itself must accept the image. TRUE asks for an icon, not a cursor. The icon made
        // here belongs to the test and is destroyed, unlike the shared one that LoadIconA returns
        // below.
        HICON icon = CreateIconFromResourceEx(const_cast<BYTE *>(bits.data), bits.size, TRUE, 0x00030000,
                                              image.size, image.size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        DestroyIcon(icon);
    }
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP_ICON)), nullptr);
}

TEST(ResourceLanguages, TextsAndIconAreGermanTheTemplateUsEnglish)
{
    // Texts are stored in blocks of sixteen, and the block's number is the text's ID divided by
    // 16, plus 1: text 15 is in block 1, text 16 in block 2 and text 33 in block 3.
    const struct {
        const char *what;
        LPCSTR type;
        WORD name;
        WORD language;
    } cases[] = {
        {"texts 1 to 15", RT_STRING, 1, kGerman},
        {"texts 16 to 31", RT_STRING, 2, kGerman},
        {"texts 32 and 33", RT_STRING, 3, kGerman},
        {"icon group", RT_GROUP_ICON, IDI_APP_ICON, kGerman},
        {"dialog template", RT_DIALOG, IDD_CONFIG_DIALOG, kUsEnglish},
        {"version record", RT_VERSION, 1, kUsEnglish},
    };
    for (const auto &c : cases) {
        // Comparing the whole list also catches a missing resource and a second language beside
        // the expected one.
        EXPECT_EQ(Languages(c.type, MAKEINTRESOURCEA(c.name)), std::vector<WORD>{c.language}) << c.what;
    }
    for (ULONG_PTR image : Names(RT_ICON)) {
        EXPECT_EQ(Languages(RT_ICON, MAKEINTRESOURCEA(image)), std::vector<WORD>{kGerman})
            << "image " << image;
    }
}

// The value found points into the record, so it is copied out as a string. An absent entry throws,
// which keeps it apart from one that is present but empty.
std::wstring VersionValue(const std::vector<BYTE> &record, const std::wstring &path)
{
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record.data(), path.c_str(), &value, &length)) {
        throw std::runtime_error("no such entry in the version record");
    }
    // Lengths of string values count characters, and may count the terminating zero.
    std::wstring text(static_cast<const wchar_t *>(value), length);
    // "Kastru" may be reported as six or seven characters; both end up as six. The check for empty
    // protects back() when the value has no text.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

TEST(VersionRecord, NumbersKindAndStringsOfTheUsEnglishBlock)
{
    // The version functions take a file's path, not a module, so the test reads its own executable
    // from disk.
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    // The size is 0 when the file has no version record, which the next check turns into a
    // failure.
    std::vector<BYTE> record(GetFileVersionInfoSizeW(path, nullptr));
    ASSERT_FALSE(record.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(record.size()), record.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The path "\\" names the fixed block. The pointer returned lies inside record, which must
    // stay alive and unchanged while fixed is used.
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each half holds two 16-bit numbers: 0x00010000 is 1.0 and 0x00000001 is 0.1, together the 1,
    // 0, 0, 1 of the strings below.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or prerelease flags";

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation), &length));
    // For this binary value the length counts bytes, so four bytes mean exactly one pair of
    // language and code page.
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0409);
    // 1200 is 0x04B0, the UTF-16 code page. With the language 0x0409 it forms the block name
    // 040904B0 used in the string paths below.
    EXPECT_EQ(translation[1], 1200);

    const struct {
        const wchar_t *entry;
        const wchar_t *value;
    } strings[] = {
        {L"CompanyName", L""},
        {L"FileDescription", L"Kastru MFC Application"},
        {L"FileVersion", L"1, 0, 0, 1"},
        {L"InternalName", L"Kastru"},
        {L"LegalTrademarks", L""},
        {L"OriginalFilename", L"Kastru.EXE"},
        {L"ProductName", L"Kastru Application"},
        {L"ProductVersion", L"1, 0, 0, 1"},
    };
    for (const auto &s : strings) {
        EXPECT_EQ(VersionValue(record, std::wstring(L"\\StringFileInfo\\040904B0\\") + s.entry), s.value)
            << s.entry;
    }
}

// The length comes from the resource, because its text need not end in a zero.
std::string Manifest()
{
    const Bytes manifest = Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    return std::string(reinterpret_cast<const char *>(manifest.data), manifest.size);
}

TEST(Manifest, IsTheOnlyOneAndNamesCommonControlsSixDpiAwarenessAndNoExecutionLevel)
{
    // CREATEPROCESS_MANIFEST_RESOURCE_ID is 1, the number under which Windows looks for a
    // program's manifest when it starts the process.
    EXPECT_EQ(Names(RT_MANIFEST), std::vector<ULONG_PTR>{1});
    EXPECT_EQ(Languages(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID).size(), 1u);

    const std::string manifest = Manifest();
    // A plain text search, not an XML parse: attribute order, quotes and the single space must
    // match exactly.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    // The bracket before the value and the closing tag after it pin the element's whole content,
    // whatever attributes the opening tag has.
    EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2, System</dpiAwareness>"), std::string::npos);
    // The comment explaining its absence names it; no element may.
    EXPECT_EQ(manifest.find("<requestedExecutionLevel"), std::string::npos);
    EXPECT_EQ(manifest.find("<trustInfo"), std::string::npos);
}

// A setting of the process's own activation context, which Windows builds from the manifest when
// the program starts.
std::wstring StartupSetting(const wchar_t *schema, const wchar_t *name)
{
    using QuerySettings =
        BOOL(WINAPI *)(DWORD, HANDLE, const wchar_t *, const wchar_t *, wchar_t *, SIZE_T, SIZE_T *);
    // Looked up at run time, so a system without the function gives a clear exception. The pointer
    // type must keep WINAPI, or a 32-bit call would use the wrong calling convention.
    auto query = reinterpret_cast<QuerySettings>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW")));
    if (!query) {
        throw std::runtime_error("QueryActCtxSettingsW is missing");
    }
    wchar_t value[64] = L"";
    SIZE_T written = 0;
    // The buffer size is given in characters, not bytes. A failed query returns a visible
    // "(none)", so the comparison in the test shows that no value came back.
    if (!query(0, nullptr, schema, name, value, std::size(value), &written)) {
        return L"(none)";
    }
    return value;
}

TEST(Manifest, TakesEffectWhenTheProgramStarts)
{
    // The bare name lets the activation context choose the library: with the manifest in force it
    // comes from the side-by-side store, otherwise from the system directory.
    HMODULE comctl32 = LoadLibraryA("comctl32.dll");
    ASSERT_NE(comctl32, nullptr);
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(comctl32, path, MAX_PATH), 0u);
    std::string loaded = path;
    // Paths may differ in case between systems, so the path is lowered to match the lower-case
    // text searched for.
    std::transform(loaded.begin(), loaded.end(), loaded.begin(), [](char c) { return std::tolower(c); });
    // Requires the 32-bit assembly, and stops after "6." so that any later build of version 6
    // matches.
    EXPECT_NE(loaded.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::string::npos)
        << path;

    // The two settings live in different schemas, and each is found only when asked for under its
    // own.
    EXPECT_EQ(StartupSetting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true");
    EXPECT_EQ(StartupSetting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, System");
}

} // namespace
