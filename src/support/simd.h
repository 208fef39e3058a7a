// The vector instructions that the block scans use, decided once for every file that has them.
// SORN_FORCE_PORTABLE (the CMake option of that name) turns them off, so that the byte-at-a-time
// code that machines without them run is built and tested on those that have them.
#pragma once

#if defined(__SSE2__) && !defined(SORN_FORCE_PORTABLE)
#define SORN_HAVE_SSE2 1
#include <emmintrin.h>
#endif
