#pragma once
// Which functions a soft key of the measured-value screens may carry: the
// setup's soft-key choices offer only these, and the setup validation sets
// a stored soft key that is not among them to 0 ("Not assigned"). Pure.

#include <cstdint>

struct SoftKeyContext {
    std::uint32_t applicationCode = 0;  // the options' application package
    std::uint32_t guard = 0;            // SC_GUARD
    bool anyAnalysis = false;           // one of ANALYSE1..4 is on
};

// Printout and batch info need the batch packages (3, 4), log on and log out
// the user management (guard 2), "Show analyses" a signal analysis; every
// other function is always offered.
bool IsSoftKeyOffered(std::uint32_t function, const SoftKeyContext& context);
