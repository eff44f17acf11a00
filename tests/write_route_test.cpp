#include "settings/write_route.h"

#include <gtest/gtest.h>

namespace {

// The route of a write, from what the file and its folder allow: a row for each kind of file and
// change, with the copy made and refused, and with no room anywhere for a file to prove it in.
TEST(WriteRoute, IsChosenFromWhatTheFileAndTheFolderAllow)
{
    using enum WriteRoute;
    const struct {
        const char *what;
        WriteFacts facts;
        WriteRoute route;
        WriteRoute withoutCopy;
        WriteRoute withoutRoom;
    } cases[] = {
        {"no file yet", {.fileExists = false}, ThroughCopy, Refused, Refused},
        {"a value of the same length",
         {.fileExists = true, .keepsLength = true},
         InPlace,
         InPlace,
         InPlaceProvedAfter},
        {"a line in the middle", {.fileExists = true}, ThroughCopy, Refused, Refused},
        {"a line at the end", {.fileExists = true, .appends = true}, ThroughCopy, AtTheEnd, Refused},
        {"a line in the middle of a file of two names",
         {.fileExists = true, .moreNames = true},
         InPlace,
         InPlace,
         Refused},
        {"another program's change put back",
         {.fileExists = true, .keepsLength = true, .bytesElsewhere = true},
         ThroughCopy,
         Refused,
         Refused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseRoute(c.facts), c.route);
        WriteFacts refused = c.facts;
        refused.copyRefused = true;
        EXPECT_EQ(ChooseRoute(refused), c.withoutCopy);
        WriteFacts roomless = c.facts;
        roomless.noRoomForProof = true;
        EXPECT_EQ(ChooseRoute(roomless), c.withoutRoom);
        roomless.copyRefused = true;
        EXPECT_EQ(ChooseRoute(roomless), c.withoutRoom) << "without a copy either";
    }
}

} // namespace
