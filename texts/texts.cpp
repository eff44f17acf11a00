#include "texts/texts.h"

#include "resources/resource.h"

namespace {

// String table entries have 16-bit numbers; the platform would cut a larger number down to one of
// those and find another text.
constexpr long long kLastNumber = 0xFFFF;

// An entry holds at most this many characters, so a buffer one longer never cuts a text short.
constexpr int kLongestText = 0xFFFF;

} // namespace

std::wstring LoadText(UINT number)
{
    if (number > kLastNumber) {
        return {};
    }
    std::wstring text(kLongestText + 1, L'\0');
    const int length = LoadStringW(GetModuleHandleW(nullptr), number, text.data(), kLongestText + 1);
    text.resize(length);
    return text;
}

std::wstring LoadText(UINT base, int language)
{
    if (base == IDS_VERSION) {
        return LoadText(base);
    }
    const long long number = static_cast<long long>(base) + language;
    if (number < 0 || number > kLastNumber) {
        return {};
    }
    return LoadText(static_cast<UINT>(number));
}
