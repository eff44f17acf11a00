#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns one write from the file as it is found to the file as it is left: the edit, the route that
// what the file and its folder allow chooses, and the attempts again where another program changed
// the file meanwhile. Guarantees that the states remembered are those the file was left in, or
// none, and that a write that does not reach the file leaves it unchanged and says why.

// A write that finds the file changed by another program since it read it starts again, this often.
constexpr int kStarts = 4;

// The edit that sets `setting` to `value` in `bytes`, the value in decimal; none where the file's
// form allows none.
std::optional<KeyEdit> EditFor(const Bytes &bytes, const Setting &setting, int value)
{
    char text[16] = {};
    std::to_chars(text, text + sizeof text - 1, value);
    return SetKeyEdit(bytes, kSettingsSection, setting.key, text);
}

// The bytes the held file holds: those of the state remembered whole, where the file holds that
// or there is no file, or else read.
DWORD RecallOrRead(HeldFile &held)
{
    ProvenStates &states = ProvenStates::Get();
    if (held.attributes == INVALID_FILE_ATTRIBUTES) {
        // Without a file the reader gives each setting the default it is asked with, as for an
        // empty one; states proved from no file stay known.
        if (const Bytes *known = states.Known(); !known || !known->empty())
            states.StartAbsent();
        held.known = states.Whole();
        held.bytes = states.TakeBytes();
        return ERROR_SUCCESS;
    }
    if (!held.exists)
        return ERROR_SUCCESS;
    if (states.HeldBy(held.file.get(), held.size)) {
        held.known = states.Whole();
        held.bytes = states.TakeBytes();
        return ERROR_SUCCESS;
    }
    states.Forget();
    return ReadWhole(held.file.get(), held.bytes);
}

// The zeros at the end of a file that is not UTF-16: what a crash leaves where a file system (NTFS)
// made the file longer before its bytes arrived. No state the program wrote holds them, and no
// fewer than the shortest line it adds ("nosound=1" and a line break); a hand-edited file that ends
// in fewer zeros keeps them.
size_t CrashZeros(const Bytes &bytes)
{
    constexpr size_t kShortestLineAdded = 10;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return 0;
    const size_t kept = bytes.find_last_not_of('\0');
    const size_t zeros = bytes.size() - (kept == Bytes::npos ? 0 : kept + 1);
    return zeros >= kShortestLineAdded ? zeros : 0;
}

// Runs the route that `facts` choose; where a route learned a fact on its way (no copy may be made,
// no proof has room), the route is chosen again, and a refusal keeps the error of the route before.
DWORD RunRoutes(HeldFile &held, const KeyEdit &edit, const Setting &setting, int value, WriteResult &result,
                Restart &restart, WriteFacts facts)
{
    DWORD error = ERROR_ACCESS_DENIED;
    WriteRoute last = WriteRoute::Refused;
    for (;;) {
        const WriteFacts before = facts;
        const WriteRoute route = ChooseRoute(facts);
        switch (route) {
        case WriteRoute::ThroughCopy:
            error = ChangeThroughCopy(held, edit, setting, value, result, restart, facts.copyRefused);
            break;
        case WriteRoute::InPlace:
        case WriteRoute::AtTheEnd:
            error = WriteInPlace(held, edit, setting, value, result, facts.noRoomForProof);
            break;
        case WriteRoute::InPlaceProvedAfter:
            error = WriteInPlaceProvedAfter(held, edit, setting, value, result);
            break;
        case WriteRoute::Refused:
            // Where no file can be made beside the settings file and the change does not go at its
            // end (c:\ on Windows Vista and later, for a program without an administrator's rights).
            if (last == WriteRoute::ThroughCopy)
                result.wantOfRights = true;
            return error;
        }
        if (facts == before)
            return error;
        last = route;
    }
}

// One write from the file as it is found now; kChangedMeanwhile where another program changed it on
// the way, and `restart` then holds what the write starts again from.
DWORD WriteAttempt(const Setting &setting, int value, WriteResult &result, Restart &restart)
{
    ProvenStates &states = ProvenStates::Get();
    SweepOnce();
    HeldFile held;
    DWORD error = OpenSettingsFile(held, result);
    if (error == ERROR_SUCCESS)
        error = RecallOrRead(held);
    result.place = kSettingsPath;
    if (error != ERROR_SUCCESS)
        return error;
    const bool restoring = !restart.old.empty() && held.bytes == restart.put;
    if (restoring) {
        held.known.reset();
        states.Forget();
        held.onDisk.emplace();
        held.onDisk->swap(held.bytes);
        held.bytes.swap(restart.old);
    }
    // A file a crash left with zeros at its end is not carried on: the edit starts from the bytes
    // before them, and a copy replaces the whole; where no copy can be made, they stay.
    const bool repairing = !restoring && !restart.keepZeros && CrashZeros(held.bytes) != 0;
    if (repairing) {
        held.known.reset();
        states.Forget();
        held.onDisk = held.bytes;
        held.bytes.resize(held.bytes.size() - CrashZeros(held.bytes));
    }
    restart = {};
    const std::optional<KeyEdit> edit = EditFor(held.bytes, setting, value);
    if (!edit) {
        states.Forget();
        return kErrorFileForm;
    }
    if (held.known)
        held.proven = states.Find(held.bytes, *edit, setting);
    // What the reader read from a state proved before is what this write returns, whatever route
    // it takes.
    if (held.proven)
        result.stored = held.proven->stored;
    WriteFacts facts;
    facts.fileExists = held.exists;
    facts.keepsLength = edit->KeepsLength();
    facts.appends = edit->AppendsTo(held.bytes.size());
    facts.moreNames = held.Linked();
    facts.bytesElsewhere = restoring || repairing;
    error = RunRoutes(held, *edit, setting, value, result, restart, facts);
    if (repairing && error == ERROR_ACCESS_DENIED && result.wantOfRights) {
        restart.keepZeros = true;
        error = kChangedMeanwhile;
    }
    if (error == ERROR_SUCCESS)
        states.Advance(held.bytes, *edit, held.known ? &*held.known : nullptr,
                       held.proven ? *held.proven
                                   : Remembered{result.stored, held.known ? Bit(setting) : kEveryBit});
    else
        states.Forget();
    return error;
}

// The write, started again from what another program wrote, up to kStarts times.
DWORD WriteWithRestarts(const Setting &setting, int value, WriteResult &result)
{
    Restart restart;
    DWORD error = kChangedMeanwhile;
    for (int start = 0; start < kStarts && error == kChangedMeanwhile; ++start)
        error = WriteAttempt(setting, value, result, restart);
    // Another program kept changing the file: it is using it, which the player can act on.
    return error == kChangedMeanwhile ? static_cast<DWORD>(ERROR_SHARING_VIOLATION) : error;
}
