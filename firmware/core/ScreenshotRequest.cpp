/*
 * Keeps the single request byte as a function-local static, initialised on the first call.
 */
#include "firmware/core/ScreenshotRequest.hpp"

std::atomic<std::uint8_t>& ScreenshotRequest() {
    static std::atomic<std::uint8_t> request{0};
    return request;
}
