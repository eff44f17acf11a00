#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the bytes of a large file let go while the platform's reader parses a proof made of them,
// which takes several times their size, so that the two are not held at once. Guarantees that the
// bytes taken back afterwards are those that went, or the write is told that they are not.

class LetGoBytes {
public:
    // Below about half a megabyte the heap keeps what is freed for what is allocated next, and to
    // let bytes go during a parse would save nothing.
    static constexpr size_t kLetGoAbove = 512 << 10;

    // `bytes` go, where they are large, and what tells them again stays: their length and an FNV-1a
    // checksum, which any one byte changed changes, more than one all but by chance, in about a
    // millisecond for a megabyte.
    void LetGo(Bytes &bytes)
    {
        if (bytes.size() <= kLetGoAbove)
            return;
        size_ = bytes.size();
        sum_ = Checksum(bytes);
        Bytes().swap(bytes);
    }

    // The bytes that went, read again from `file` into `bytes`; where `edit` is given, `file` holds
    // what the edit made of them and `replaced` is what it replaced, so that the edit is taken out
    // again. kChangedMeanwhile where what comes back is not what went: a Linux program, which no
    // sharing keeps out, wrote the file meanwhile. Nothing to do where nothing went.
    DWORD TakeBack(HANDLE file, Bytes &bytes, const KeyEdit *edit = nullptr, std::string_view replaced = {})
    {
        const LetGoBytes went = std::exchange(*this, {});
        if (went.size_ == 0)
            return ERROR_SUCCESS;
        if (const DWORD error = ReadWhole(file, bytes); error != ERROR_SUCCESS)
            return error;
        if (edit) {
            // The length first: it keeps the comparison at the edit's offset inside the bytes.
            if (bytes.size() + edit->length != went.size_ + edit->bytes.size() ||
                bytes.compare(edit->offset, edit->bytes.size(), edit->bytes) != 0)
                return kChangedMeanwhile;
            try {
                bytes.replace(edit->offset, edit->bytes.size(), replaced);
            } catch (const std::bad_alloc &) {
                return ERROR_NOT_ENOUGH_MEMORY;
            }
        }
        return bytes.size() == went.size_ && Checksum(bytes) == went.sum_ ? static_cast<DWORD>(ERROR_SUCCESS)
                                                                          : kChangedMeanwhile;
    }

private:
    static unsigned long long Checksum(const Bytes &bytes)
    {
        unsigned long long sum = 14695981039346656037ULL;
        for (const char byte : bytes)
            sum = (sum ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
        return sum;
    }

    size_t size_ = 0;
    unsigned long long sum_ = 0;
};
