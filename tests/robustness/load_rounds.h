#pragma once

// The load a test puts beside the program (a game's writes, a scanner's looks, ends that hit a
// write) is the scheduler's to give, and a busy machine gives less of it. A test runs `least` rounds,
// and more, up to `most`, until its load has happened; where it still has not, the run has proved
// nothing about the program, and the test says so and is skipped rather than failed.
struct LoadRounds {
    int least;
    int most;

    // Whether round `done` (from 0) is to run.
    bool More(int done, bool loadHappened) const { return done < least || (!loadHappened && done < most); }
};
