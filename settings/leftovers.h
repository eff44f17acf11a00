#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the sweep of what writes that were ended in the middle left: at most the four names of each
// kind of made file, beside the settings file and in %TEMP%. Guarantees that the sweep removes
// such a file only as RemoveMade does, and never a file the write under way made itself.

// Every write runs under the writers' lock, so no other write still uses such a file; a sweep in
// the middle of a write, which found all of a kind's names taken, leaves the files the write made
// before.
void RemoveLeftovers(const std::string &folder, const MadeName &name, const FileFacts *settingsFile)
{
    for (size_t n = 0; n < kNamesOfAKind; ++n) {
        const std::string path = MadePath(folder, name, n);
        if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && !OwnName::Holds(path))
            RemoveMade(path, nullptr, settingsFile);
    }
}

// What writes ended in the middle left, wherever a write makes its files. It goes before the file is
// held: a second name of the file among it can go only while no handle keeps its removal out.
void RemoveAllLeftovers()
{
    FileFacts facts;
    std::string folder = kSettingsFolder;
    Handle look(
        ::CreateFileA(kSettingsPath, 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | (platform::IsWindows9x() ? 0 : FILE_SHARE_DELETE),
                      nullptr, OPEN_EXISTING, 0, nullptr));
    const bool known = look && FactsOf(look.get(), facts);
    if (const std::string final = look ? FinalPath(look.get()) : std::string(); !final.empty())
        folder = final.substr(0, final.find_last_of('\\') + 1);
    look.Close();
    RemoveLeftovers(folder, kCopyName, known ? &facts : nullptr);
    RemoveLeftovers(folder, kOldName, known ? &facts : nullptr);
    if (const std::string temporary = TemporaryFolder(); !temporary.empty())
        RemoveLeftovers(temporary, kProofName, nullptr);
}

// Once in each process, before its first write or when the dialog has a moment: every write runs
// under the writers' lock, so only a write that was ended leaves anything, and a write that finds
// all of a file's names taken sweeps again before it gives up.
void SweepOnce()
{
    static bool swept = false;
    if (!swept) {
        RemoveAllLeftovers();
        swept = true;
    }
}
