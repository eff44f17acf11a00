#include "texts.h"

#include "app/system.h"
#include "resources/resource.h"

namespace {

// String table entries have 16-bit numbers; the platform would cut a larger number down to one of
// those and find another text.
constexpr long long kLastNumber = 0xFFFF;

// RT_STRING, in the form FindResourceW takes.
const wchar_t *const kStringTable = MAKEINTRESOURCEW(6);

} // namespace

// The string table is read from the resource itself, as LoadString would, so that every Windows
// reads it the same way: LoadStringW is one of the functions Windows 9x only stubs. The table is
// kept in blocks of sixteen texts, block n holding the numbers 16 (n - 1) to 16 n - 1, each text
// a UTF-16 length followed by that many characters.
std::wstring LoadText(UINT number)
{
    if (number > kLastNumber)
        return {};
    const HINSTANCE module = sys::ResourceModule();
    const HRSRC block = ::FindResourceW(module, MAKEINTRESOURCEW(number / 16 + 1), kStringTable);
    const HGLOBAL loaded = block ? ::LoadResource(module, block) : nullptr;
    const auto *entry = loaded ? static_cast<const wchar_t *>(::LockResource(loaded)) : nullptr;
    if (!entry)
        return {};
    const wchar_t *const end = entry + ::SizeofResource(module, block) / sizeof(wchar_t);
    for (UINT skip = number % 16; skip > 0 && entry < end; --skip)
        entry += 1 + *entry;
    if (entry >= end || entry + 1 + *entry > end)
        return {};
    return std::wstring(entry + 1, *entry);
}

std::wstring LoadText(UINT base, int language)
{
    if (base == IDS_VERSION)
        return LoadText(base);
    const long long number = static_cast<long long>(base) + language;
    if (number < 0 || number > kLastNumber)
        return {};
    return LoadText(static_cast<UINT>(number));
}
