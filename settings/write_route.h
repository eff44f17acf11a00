#pragma once

// The ways a write can take to the file, as what the file and its folder allow chooses them.
enum class WriteRoute {
    // The bytes that differ, written in the file itself.
    InPlace,
    // A line added at the file's end, in the file itself: the way left where no copy can be made.
    AtTheEnd,
    // A copy beside the file that takes its place in one step.
    ThroughCopy,
    // The bytes that differ, written in the file itself and proved there: a change of the same
    // length on a disk that has no room for a file of the new bytes anywhere.
    InPlaceProvedAfter,
    // None: no copy can be made, and the change does not go at the end.
    Refused,
};

// What a write knows when it chooses its route.
struct WriteFacts {
    bool fileExists = false;
    // The edit keeps the file's length, or only adds at its end.
    bool keepsLength = false;
    bool appends = false;
    // The file has more than one name (a hard link), which a copy would not keep.
    bool moreNames = false;
    // The edit starts from bytes the file does not hold: another program's change that a copy
    // undid, to be put back, or a file that a crash left with zeros at its end, repaired.
    bool bytesElsewhere = false;
    // No copy could be made beside the file, for want of rights.
    bool copyRefused = false;
    // No file of the new bytes, to prove them in, could be made anywhere: no place had room.
    bool noRoomForProof = false;

    bool operator==(const WriteFacts &) const = default;
};

constexpr WriteRoute ChooseRoute(const WriteFacts &facts)
{
    if (facts.noRoomForProof)
        return facts.fileExists && facts.keepsLength && !facts.bytesElsewhere ? WriteRoute::InPlaceProvedAfter
                                                                              : WriteRoute::Refused;
    if (!facts.fileExists || facts.bytesElsewhere)
        return facts.copyRefused ? WriteRoute::Refused : WriteRoute::ThroughCopy;
    if (facts.keepsLength || facts.moreNames)
        return WriteRoute::InPlace;
    if (!facts.copyRefused)
        return WriteRoute::ThroughCopy;
    return facts.appends ? WriteRoute::AtTheEnd : WriteRoute::Refused;
}
