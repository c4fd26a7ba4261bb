// What the frame stamp library shares with the process that times a program: the number of
// buffer swaps and a histogram of the intervals between consecutive swaps, in a file both map.
#pragma once

#include <stdint.h>

#define FRAME_STAMP_BIN_NS 50000u // 0.05 ms per bin
#define FRAME_STAMP_BINS 2000u    // up to 100 ms; the last bin holds every longer interval

struct TFrameCounters {
    uint64_t Swaps;
    uint64_t Intervals[FRAME_STAMP_BINS];
};
