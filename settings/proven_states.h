#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the states of the file whose exact bytes the platform's reader has read in this process.
// Guarantees that a state counts as proved only for the settings the reader read from those very
// bytes, and that memory stays bounded: a few states, of files up to a few megabytes.

unsigned Bit(const Setting &setting)
{
    return 1u << static_cast<unsigned>(setting.id);
}
constexpr unsigned kEveryBit = (1u << std::size(kSettings)) - 1;

// What the platform's reader read from one state of the file: the five values, and in `read` the
// settings it read from those very bytes (the others were carried over from the state before).
struct Remembered {
    StoredSettings stored;
    unsigned read = 0;
};

// The states of the file whose exact bytes the platform's reader has read in this process: a state
// to which a click returns needs no new proof. The state the file was left in is held whole, and
// serves the next write as its bytes; a few others are held as the edit that makes them from it.
// Files larger than a few megabytes are not remembered, so that memory stays what it was.
class ProvenStates {
public:
    static ProvenStates &Get()
    {
        static ProvenStates states;
        return states;
    }

    void Forget()
    {
        Bytes().swap(bytes_);
        known_ = false;
        letGo_ = {};
        others_.clear();
    }
    // The bytes of the state held whole go while the reader parses a proof made of them, and come
    // back from the proof's file afterwards.
    void LetGo() { letGo_.LetGo(bytes_); }
    // The bytes back from `proof`, which holds what `edit` made of them, `replaced` being what the
    // edit replaced. The proof's file can be written by others while the reader parses it: the
    // state is forgotten where what comes back is not what went.
    bool TakeBackFrom(HANDLE proof, const KeyEdit &edit, const Bytes &replaced)
    {
        if (letGo_.TakeBack(proof, bytes_, &edit, replaced) == ERROR_SUCCESS)
            return true;
        Forget();
        return false;
    }
    // Whether `file`, of `size` bytes, holds the state held whole.
    bool HeldBy(HANDLE file, size_t size) const
    {
        return known_ && size == bytes_.size() && Holds(file, {bytes_});
    }
    const Remembered &Whole() const { return whole_; }
    // The bytes of the state held whole, lent to a write, which gives them back through Advance.
    Bytes TakeBytes()
    {
        known_ = false;
        return std::move(bytes_);
    }
    // What the reader read from the state that `edit` makes of `bytes` (the state held whole),
    // where it read `setting` from it.
    std::optional<Remembered> Find(const Bytes &bytes, const KeyEdit &edit, const Setting &setting) const
    {
        const auto found = [&](const Remembered &remembered) {
            return remembered.read & Bit(setting) ? std::optional<Remembered>(remembered) : std::nullopt;
        };
        if (edit.KeepsLength() && bytes.compare(edit.offset, edit.length, edit.bytes) == 0)
            return found(whole_);
        for (const Other &other : others_)
            if (Same(bytes, edit, other.edit))
                return found(other.remembered);
        return std::nullopt;
    }
    // The file now holds what `edit` made of `bytes`, read as `now`: the state held whole becomes
    // that, in place, and the one before, where the reader had read it (`before`), is remembered as
    // the edit back to it.
    void Advance(Bytes &bytes, const KeyEdit &edit, const Remembered *before, const Remembered &now)
    {
        try {
            if (!Remembers(bytes.size())) {
                Forget();
                return;
            }
            std::vector<Other> others;
            if (before)
                others.push_back(
                    {{edit.offset, edit.bytes.size(), bytes.substr(edit.offset, edit.length)}, *before});
            else
                others_.clear();
            for (const Other &other : others_) {
                const size_t from = std::min(other.edit.offset, edit.offset);
                const size_t to = std::max(other.edit.offset + other.edit.length, edit.offset + edit.length);
                const size_t length = to + other.edit.bytes.size() - other.edit.length - from;
                // The state the file is now in is the one held whole, not one of the others.
                if (length > kLongestDifference || others.size() == kOtherStates ||
                    Same(bytes, other.edit, edit))
                    continue;
                std::string slice(length, '\0');
                for (size_t i = 0; i < length; ++i)
                    slice[i] = At(bytes, other.edit, from + i);
                others.push_back({{from, to + edit.bytes.size() - edit.length - from, std::move(slice)},
                                  other.remembered});
            }
            bytes.replace(edit.offset, edit.length, edit.bytes);
            bytes_ = std::move(bytes);
            whole_ = now;
            others_ = std::move(others);
            known_ = true;
        } catch (const std::bad_alloc &) {
            Forget();
        }
    }
    // The bytes of the state held whole, where it is known.
    const Bytes *Known() const { return known_ ? &bytes_ : nullptr; }
    // A state that `edit` makes of the one held whole, proved before any click asked for it: it goes
    // first, before the states that earlier clicks left.
    void Add(const KeyEdit &edit, const Remembered &remembered)
    {
        try {
            others_.insert(others_.begin(), {edit, remembered});
            if (others_.size() > kOtherStates)
                others_.pop_back();
        } catch (const std::bad_alloc &) {
            Forget();
        }
    }
    // No file, which the reader reads as an empty one: each setting its default.
    void StartAbsent()
    {
        Remembered defaults{{}, kEveryBit};
        for (size_t i = 0; i < std::size(kSettings); ++i)
            defaults.stored.values[i] = kSettings[i].fallback;
        Bytes none;
        Start(none, defaults);
    }
    // A state read whole, with what the reader read from it.
    void Start(Bytes &bytes, const Remembered &now)
    {
        if (!Remembers(bytes.size()))
            return Forget();
        bytes_ = std::move(bytes);
        whole_ = now;
        others_.clear();
        known_ = true;
    }

    // Whether a file of `size` bytes is remembered; one that is not is read and proved anew by
    // every click.
    static bool Remembers(size_t size) { return size <= kLargestRemembered; }

private:
    static constexpr size_t kLargestRemembered = 4 << 20;
    static constexpr size_t kOtherStates = 8;
    static constexpr size_t kLongestDifference = 4096;

    struct Other {
        KeyEdit edit;
        Remembered remembered;
    };

    // The byte at `at` of what `edit` makes of `bytes`.
    static char At(const Bytes &bytes, const KeyEdit &edit, size_t at)
    {
        if (at < edit.offset)
            return bytes[at];
        if (at < edit.offset + edit.bytes.size())
            return edit.bytes[at - edit.offset];
        return bytes[at - edit.bytes.size() + edit.length];
    }
    // Whether two edits of `bytes` make the same bytes: outside the span of both they are `bytes`.
    static bool Same(const Bytes &bytes, const KeyEdit &one, const KeyEdit &other)
    {
        if (one.bytes.size() + other.length != other.bytes.size() + one.length)
            return false;
        const size_t from = std::min(one.offset, other.offset);
        const size_t to =
            std::max(one.offset + one.length, other.offset + other.length) + one.bytes.size() - one.length;
        for (size_t at = from; at < to; ++at)
            if (At(bytes, one, at) != At(bytes, other, at))
                return false;
        return true;
    }

    Bytes bytes_;
    bool known_ = false;
    LetGoBytes letGo_;
    Remembered whole_;
    std::vector<Other> others_;
};
