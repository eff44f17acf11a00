#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the proof: before new bytes reach the settings file, the platform's own reader
// (GetPrivateProfileIntA, what the games read with) reads them from a file that holds exactly those
// bytes, and must find the value. Guarantees that a proof counts only where the name the reader
// opened still led to the proof's own file, and that each proof's file is parsed once.

// What a profile reader reads from `path` for the five settings, when it reads `value` for the one
// that was set: the key is looked up with the other value as the default, so that a file the reader
// could not open or did not find the key in does not pass.
// Where `carried` holds what the reader read from the bytes before the edit, only the set key is
// read: the edit leaves every other line byte for byte, and the reader tells a file's form by its
// first bytes, which an edit changes only where the file had no section at all.
DWORD Prove(const char *path, const Setting &setting, int value, const StoredSettings *carried,
            StoredSettings &stored)
{
    if (carried)
        stored = *carried;
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        const bool isSet = kSettings[i].id == setting.id;
        if (isSet || !carried)
            stored.values[i] = static_cast<int>(::GetPrivateProfileIntA(
                kSettingsSection, kSettings[i].key, isSet ? 1 - value : kSettings[i].fallback, path));
    }
    ForgetCachedFile(path);
    return stored[setting] == value ? ERROR_SUCCESS : kErrorFileForm;
}

// The time a proof's file is dated back to: two seconds after the one before, for all proofs of the
// process alike.
bool NextProofDate(FILETIME &dated)
{
    static unsigned long long proofs = 0;
    SYSTEMTIME longAgo{};
    longAgo.wYear = 1998;
    longAgo.wMonth = 5;
    longAgo.wDay = 7;
    if (!::SystemTimeToFileTime(&longAgo, &dated))
        return false;
    const unsigned long long time =
        ((static_cast<unsigned long long>(dated.dwHighDateTime) << 32) | dated.dwLowDateTime) +
        20000000ULL * proofs++;
    dated.dwLowDateTime = static_cast<DWORD>(time);
    dated.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return true;
}

// Wine's profile functions trust the file they parsed last only while its time of last write lies
// more than two seconds back; dated back, a file of the proof's own is parsed once, not again for
// every key read and once more when the parse is dropped. They also trust a parse they kept of a
// file of the same name and time: each proof is dated two seconds (a FAT drive's step) after the one
// before, so that a parse whose drop failed, as when a scanner held the file, never answers for the
// next proof made under the same name.
// `beforeReading` runs once all the proof's bytes are written, before the reader parses them.
template <class BeforeReading>
DWORD ProveIn(MadeFile &proof, const Edited &edited, const Setting &setting, int value,
              const StoredSettings *carried, StoredSettings &stored, BeforeReading beforeReading)
{
    DWORD error = WriteEdited(proof.handle(), edited);
    if (error == ERROR_SUCCESS)
        beforeReading();
    FILETIME dated{};
    if (error == ERROR_SUCCESS && NextProofDate(dated))
        ::SetFileTime(proof.handle(), nullptr, nullptr, &dated);
    if (error == ERROR_SUCCESS) {
        error = Prove(proof.path().c_str(), setting, value, carried, stored);
        // The reader opened the file by its name: what it found there counts only if the name still
        // leads to this file. A Linux process, which no sharing keeps out, may have put another
        // there: the write starts again.
        if (!proof.StillAtItsName())
            error = kChangedMeanwhile;
    }
    return error;
}

// A file that the proof dated back takes the settings file's place with the time it is written.
void DateNow(HANDLE file)
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(file, nullptr, nullptr, &now);
}
