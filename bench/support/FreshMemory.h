#pragma once

#include <malloc.h>

namespace quorvel::bench {

// Every iteration gets memory the way a fresh program does. Left to itself, glibc keeps the
// memory of a freed list for the next iteration up to its mmap threshold (32 MiB at most),
// so lists of 125k entries would be filled into warm memory and lists of 1M into fresh
// pages: the per-entry cost would seem to grow with the size when it does not.
inline void freshMemoryEachIteration() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

}  // namespace quorvel::bench
