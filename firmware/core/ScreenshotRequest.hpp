// The screenshot request: the operating menu's "Screenshot" line sets it;
// the graphic manager saves a snapshot of the screen when it sees it set and
// clears it. One atomic byte, any thread.
#pragma once

#include <atomic>
#include <cstdint>

std::atomic<std::uint8_t>& ScreenshotRequest();
