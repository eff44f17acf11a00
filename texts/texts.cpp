#include "texts/texts.h"

#include "resources/resource.h"

namespace {

// String table entries have 16-bit numbers; the platform would cut a larger number down to one of
// those and find another text.
constexpr long long kLastNumber = 0xFFFF;

// Enough for every text of the table; a longer one is read again into a larger buffer.
constexpr size_t kUsualLength = 512;

} // namespace

std::wstring LoadText(UINT number)
{
    if (number > kLastNumber) {
        return {};
    }
    // LoadStringW cuts a text to the buffer and says only how much it copied: a buffer filled to
    // the last place may have cut the text short.
    std::wstring text;
    for (size_t size = kUsualLength;; size *= 2) {
        text.assign(size, L'\0');
        const int length = LoadStringW(GetModuleHandleW(nullptr), number, text.data(), static_cast<int>(size));
        if (static_cast<size_t>(length) + 1 < size) {
            text.resize(static_cast<size_t>(length));
            return text;
        }
    }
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
