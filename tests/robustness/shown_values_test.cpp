// What a write returns as the file's five values, which the dialog shows: where the proof read only
// the set key, the other four come from what the reader read before. Over seeded runs of clicks on
// odd and hand-edited files, they must be what a fresh read of the file gives, as a game reads it.
#include "settings/settings.h"

#include "profile_view.h"
#include "random_settings_file.h"
#include "seed.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

uint32_t FirstSeed()
{
    return SeedOr(3100);
}
constexpr uint32_t kFiles = 200;
constexpr int kClicksPerFile = 8;

std::string Values(const StoredSettings &stored)
{
    std::string text;
    for (const int value : stored.values)
        text += std::to_string(value) + " ";
    return text;
}

using ShownValues = SettingsFileTest;

TEST_F(ShownValues, AfterEveryWriteTheValuesReturnedAreWhatTheFileReads)
{
    const uint32_t first = FirstSeed();
    std::printf("seeds %u to %u (KASTRU_SEED=n replays from n)\n", first, first + kFiles - 1);
    int writes = 0;
    int landed = 0;
    int stale = 0;
    for (uint32_t seed = first; seed < first + kFiles; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        ASSERT_NO_FATAL_FAILURE(settings_file::Write(MakeRandomSettingsFile(seed, 16384).bytes));
        {
            // The start, as the dialog reads: held, so that the state read counts as one the reader read.
            const SettingsReading reading;
            ReadSettings();
        }
        for (int click = 0; click < kClicksPerFile; ++click) {
            const Setting &setting = random.Pick(kSettings);
            const int value = random.Below(2);
            const WriteResult result = WriteSetting(setting, value);
            ++writes;
            landed += static_cast<bool>(result);
            if (!result.storedRead)
                continue;
            const StoredSettings fresh = ReadAfresh();
            const bool same = Values(fresh) == Values(result.stored);
            stale += !same;
            EXPECT_TRUE(same) << "click " << click << ", " << setting.key << "=" << value << ": returned "
                              << Values(result.stored) << "but the file reads " << Values(fresh);
        }
    }
    std::printf("%d writes, %d landed: %d returned values other than the file reads\n", writes, landed,
                stale);
    EXPECT_EQ(stale, 0);
    EXPECT_GT(landed, writes / 2);
}

} // namespace
