#!/usr/bin/env python3
"""The clicks of one series of measure.py in milliseconds more than the other program's, where the
limit is a time and not a ratio (two builds of Kastru.exe against each other, say):

    measure.py RUNS NEW OLD CLICKER [FILE] | difference.py

Reads the lines measure.py prints for each run and prints, for the first and the later clicks, the
two medians, their difference, and the median of the difference in each round with where 95 % of
the medians of 2000 resamples of the rounds fall (seeded as measure.py is, KASTRU_BENCH_SEED).
"""

import os
import random
import re
import statistics
import sys

RUN = re.compile(r"^run +(\d+) (program|baseline) .* first click +([\d.]+) ms +later +([\d.]+) ms")
RESAMPLES = 2000


def main():
    rounds = {}
    for line in sys.stdin:
        match = RUN.match(line)
        if match:
            rounds.setdefault(int(match[1]), {})[match[2]] = (float(match[3]), float(match[4]))
    rounds = [r for _, r in sorted(rounds.items()) if len(r) == 2]
    generator = random.Random(int(os.environ.get("KASTRU_BENCH_SEED", "1")))
    print(f"{len(rounds)} rounds: program against baseline, ms")
    for index, label in enumerate(("first click", "later clicks")):
        program = [r["program"][index] for r in rounds]
        baseline = [r["baseline"][index] for r in rounds]
        differences = [p - b for p, b in zip(program, baseline)]
        medians = sorted(
            statistics.median(generator.choices(differences, k=len(differences))) for _ in range(RESAMPLES)
        )
        print(
            f"{label}: {statistics.median(program):.2f} against {statistics.median(baseline):.2f},"
            f" {statistics.median(program) - statistics.median(baseline):+.2f}; in each round"
            f" {statistics.median(differences):+.2f} [{medians[int(RESAMPLES * 0.025)]:+.2f}"
            f" to {medians[int(RESAMPLES * 0.975) - 1]:+.2f}]"
        )


if __name__ == "__main__":
    main()
