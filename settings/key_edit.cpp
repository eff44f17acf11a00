#include "key_edit.h"

#include <algorithm>

namespace {

// The characters of a file, one byte each (ANSI or UTF-8) or two (UTF-16 of either order), after
// the mark that tells its kind.
class Units {
public:
    explicit Units(std::string_view text) : text_(text)
    {
        if (text.starts_with("\xEF\xBB\xBF")) {
            begin_ = 3;
        } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
            begin_ = 2;
            width_ = 2;
            bigEndian_ = text[0] == '\xFE';
        }
    }

    bool Whole() const { return (text_.size() - begin_) % width_ == 0; }
    size_t size() const { return (text_.size() - begin_) / width_; }
    char16_t operator[](size_t at) const
    {
        const size_t offset = Offset(at);
        if (width_ == 1)
            return static_cast<unsigned char>(text_[offset]);
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(text_[offset + i]); };
        return static_cast<char16_t>(bigEndian_ ? byte(0) << 8 | byte(1) : byte(1) << 8 | byte(0));
    }
    size_t Offset(size_t at) const { return begin_ + at * width_; }
    // Plain ASCII in the file's own characters.
    std::string Encode(std::string_view ascii) const
    {
        if (width_ == 1)
            return std::string(ascii);
        std::string bytes;
        for (const char c : ascii)
            bigEndian_ ? bytes.append({'\0', c}) : bytes.append({c, '\0'});
        return bytes;
    }

private:
    std::string_view text_;
    size_t begin_ = 0;
    size_t width_ = 1;
    bool bigEndian_ = false;
};

// One line: its text is [begin, end), its line break [end, next).
struct Line {
    size_t begin;
    size_t end;
    size_t next;
};

// The blanks a profile reader trims from names and values; 0x1A ends a file in DOS.
bool IsBlank(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A;
}

char16_t Folded(char16_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c - 'A' + 'a') : c;
}

class Reader {
public:
    explicit Reader(const Units &units) : units_(units) {}

    bool NextLine(Line &line)
    {
        if (at_ >= units_.size())
            return false;
        line.begin = at_;
        while (at_ < units_.size() && !IsBreak(units_[at_]))
            ++at_;
        line.end = at_;
        if (at_ < units_.size())
            at_ += units_[at_] == '\r' && at_ + 1 < units_.size() && units_[at_ + 1] == '\n' ? 2 : 1;
        line.next = at_;
        return true;
    }

    // [from, to) without blanks at either end.
    void Trim(size_t &from, size_t &to) const
    {
        while (from < to && IsBlank(units_[from]))
            ++from;
        while (to > from && IsBlank(units_[to - 1]))
            --to;
    }

    // Whether [from, to) names `name`: up to its first NUL, as the reader's string compare stops
    // there, and without regard to the case of ASCII letters.
    bool Names(size_t from, size_t to, std::string_view name) const
    {
        size_t length = 0;
        while (from + length < to && units_[from + length] != 0)
            ++length;
        if (length != name.size())
            return false;
        for (size_t i = 0; i < length; ++i) {
            if (Folded(units_[from + i]) != Folded(static_cast<unsigned char>(name[i])))
                return false;
        }
        return true;
    }

    // The end of the decimal number, with its sign, that [from, to) begins with, where a blank or
    // a semicolon ends it; `from` where it begins with none, or with one that goes on ("0x1").
    size_t LeadingNumber(size_t from, size_t to) const
    {
        size_t at = from;
        if (at < to && (units_[at] == '-' || units_[at] == '+'))
            ++at;
        const size_t digits = at;
        while (at < to && units_[at] >= '0' && units_[at] <= '9')
            ++at;
        if (at == digits || (at < to && !IsBlank(units_[at]) && units_[at] != ';'))
            return from;
        return at;
    }

    // The name of a section header "[name]" (up to its last bracket, without blanks at either
    // end), when the line is one.
    bool Header(const Line &line, size_t &from, size_t &to) const
    {
        size_t begin = line.begin;
        size_t end = line.end;
        Trim(begin, end);
        if (begin == end || units_[begin] != '[')
            return false;
        for (size_t close = end - 1; close > begin; --close) {
            if (units_[close] == ']') {
                from = begin + 1;
                to = close;
                Trim(from, to);
                return true;
            }
        }
        return false;
    }

private:
    static bool IsBreak(char16_t c) { return c == '\r' || c == '\n'; }

    const Units &units_;
    size_t at_ = 0;
};

// The edit as the fewest bytes: what the old and new bytes share at either end is left out.
KeyEdit Narrowed(std::string_view text, size_t offset, size_t length, std::string bytes)
{
    const std::string_view old = text.substr(offset, length);
    const size_t shorter = std::min(old.size(), bytes.size());
    size_t head = 0;
    while (head < shorter && old[head] == bytes[head])
        ++head;
    size_t tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == bytes[bytes.size() - 1 - tail])
        ++tail;
    return {offset + head, length - head - tail, bytes.substr(head, bytes.size() - head - tail)};
}

} // namespace

std::optional<KeyEdit> SetKeyEdit(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value)
{
    const Units units(text);
    if (!units.Whole())
        return std::nullopt;
    Reader reader(units);
    const std::string setting = std::string(key) + "=" + std::string(value);

    std::string lineBreak = "\r\n";
    bool breakSeen = false;
    bool inSection = false;
    bool sectionSeen = false;
    Line last{};
    Line line{};
    while (reader.NextLine(line)) {
        if (!breakSeen && line.next > line.end) {
            lineBreak.clear();
            for (size_t at = line.end; at < line.next; ++at)
                lineBreak += static_cast<char>(units[at]);
            breakSeen = true;
        }
        size_t from = 0;
        size_t to = 0;
        if (reader.Header(line, from, to)) {
            // Only the first section of the name counts: a reader looks no further.
            if (inSection)
                break;
            inSection = !sectionSeen && reader.Names(from, to, section);
            sectionSeen = sectionSeen || inSection;
            if (inSection)
                last = line;
            continue;
        }
        if (!inSection)
            continue;
        size_t begin = line.begin;
        size_t end = line.end;
        reader.Trim(begin, end);
        if (begin == end)
            continue;
        last = line;
        size_t equals = begin;
        while (equals < end && units[equals] != '=')
            ++equals;
        size_t nameEnd = equals;
        reader.Trim(begin, nameEnd);
        if (!reader.Names(begin, nameEnd, key))
            continue;
        if (equals == end)
            return Narrowed(text, units.Offset(end), 0, units.Encode("=" + std::string(value)));
        size_t valueBegin = equals + 1;
        reader.Trim(valueBegin, end);
        // The integer reader reads the number the value begins with and stops at what follows, a
        // comment for one: only that number is replaced. A value that begins with none is replaced
        // whole.
        const size_t number = reader.LeadingNumber(valueBegin, end);
        if (number != valueBegin)
            end = number;
        return Narrowed(text, units.Offset(valueBegin), units.Offset(end) - units.Offset(valueBegin),
                        units.Encode(value));
    }
    if (sectionSeen) {
        // After the section's last line, with a line break like that line's; at the end of a file
        // without one, the new line is what gets the file's first.
        std::string ownBreak;
        for (size_t at = last.end; at < last.next; ++at)
            ownBreak += static_cast<char>(units[at]);
        if (ownBreak.empty())
            return KeyEdit{units.Offset(last.end), 0, units.Encode(lineBreak + setting)};
        return KeyEdit{units.Offset(last.next), 0, units.Encode(setting + ownBreak)};
    }
    std::string added;
    if (units.size() > 0 && units[units.size() - 1] != '\n' && units[units.size() - 1] != '\r')
        added = lineBreak;
    added += "[" + std::string(section) + "]" + lineBreak + setting + lineBreak;
    return KeyEdit{text.size(), 0, units.Encode(added)};
}

std::string Applied(std::string_view text, const KeyEdit &edit)
{
    std::string result(text.substr(0, edit.offset));
    result += edit.bytes;
    result += text.substr(edit.offset + edit.length);
    return result;
}
