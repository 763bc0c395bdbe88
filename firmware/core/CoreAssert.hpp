#pragma once
// Internal invariant check of the firmware core: names the place and stops the
// program. Never used for outside input.

#include <cstdio>
#include <cstdlib>

#define CORE_ASSERT(condition)                                                                          \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            std::fprintf(stderr, "%s:%d: internal check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                               \
        }                                                                                               \
    } while (false)
