/*
 * Writes each line to the installed sink or stderr, holding one mutex across the whole write so
 * that lines from different threads do not mix.
 */
#include "platform/Log.hpp"

#include <pthread.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& Sink() {
    static LogSink sink;  // guarded by LogMutex
    return sink;
}

}  // namespace

void LogLine(std::string_view text) {
    std::lock_guard lock(LogMutex());
    if (Sink()) {
        // Runs under the log mutex, which is not recursive: a sink must not call LogLine or
        // SetLogSink.
        Sink()(text);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(LogMutex());
    LogSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void SetThreadName(std::string_view name) {
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace platform
