/*
 * Decides from the options, the guard and the analysis state alone whether a function number may
 * be offered, and keeps no state.
 */
#include "firmware/core/SoftKeyFilter.hpp"

namespace {

constexpr std::uint32_t kPrintout = 2;
constexpr std::uint32_t kBatchInfo = 3;
constexpr std::uint32_t kLogOn = 6;
constexpr std::uint32_t kLogOut = 7;
constexpr std::uint32_t kShowAnalyses = 12;
// A value of the guard, not a function number, although kPrintout is also 2.
constexpr std::uint32_t kGuardUserManagement = 2;

}  // namespace

bool IsSoftKeyOffered(std::uint32_t function, const SoftKeyContext& context) {
    switch (function) {
        case kPrintout:
        case kBatchInfo:
            return context.applicationCode == 3 || context.applicationCode == 4;
        case kLogOn:
        case kLogOut:
            return context.guard == kGuardUserManagement;
        case kShowAnalyses:
            return context.anyAnalysis;
        // Unlisted numbers pass, even unknown ones, so a function with a new condition needs its
        // own case.
        default:
            return true;
    }
}
