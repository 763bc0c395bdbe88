// Framework initialisation and start, and the framework-wide settings.
#pragma once

#include <cstdint>

class RtOSFactory;
class RtMainThread;

// Default values of the framework.
constexpr uint32_t kRtDefaultStackSize = 0;
constexpr int32_t kRtDefaultQueueSize = 100;
constexpr int32_t kRtDefaultPriority = 0;
constexpr uint32_t kRtDefaultTickMs = 100;
constexpr int32_t kRtDefaultMaxTimeouts = 100;

// Called once by the shell on its main thread before any firmware object
// exists: builds the timer manager and its timer thread, the main thread
// around the calling thread and the handle closer. A tick or maximum of 0
// means the default. False when a framework thread cannot be created. A
// second call keeps what the first built and returns its result.
bool RtInit(uint32_t ignored1, uint32_t ignored2, uint32_t ignored3, uint32_t ignored4, uint32_t tickMs,
            int32_t maxTimeouts, bool realTime);

// Starts the framework main thread: with fork != 0 on the new OS thread
// "mainThread" (returns at once); with 0 the calling thread runs its loop.
void RtStart(int32_t fork);

// Program end, before static destruction (also registered with atexit by
// RtInit; later calls do nothing): stops the timer, ends and joins every
// framework thread (their queued events are destroyed undelivered) and
// frees the framework's own objects. Firmware objects are not deleted.
void RtShutdown();

bool RtIsInitialised();
void RtSetInitialised(bool on);
bool RtUsesSendParams();
void RtSetUsesSendParams(bool on);
RtMainThread* RtGetMainThread();
// The first registration wins; later calls return false.
bool RtSetMainThread(RtMainThread* thread);
// A factory that supplies the timer manager's timer. Only the first call
// counts (RtInit makes one with none), so it must come before RtInit.
bool RtSetOSFactoryHook(RtOSFactory* factory);
RtOSFactory* RtGetOSFactoryHook();
void RtEnableImmediateDestroy();
