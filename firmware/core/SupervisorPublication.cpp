/*
 * Passes one supervisor pointer between threads; the release store pairs with the acquire load, so
 * a reader also sees what was written before publication.
 */
#include <atomic>

#include "firmware/core/ISupervisor.hpp"

namespace {
std::atomic<ISupervisor*> published{nullptr};
}

void PublishSupervisor(ISupervisor* supervisor) { published.store(supervisor, std::memory_order_release); }

ISupervisor* GetPublishedSupervisor() { return published.load(std::memory_order_acquire); }
