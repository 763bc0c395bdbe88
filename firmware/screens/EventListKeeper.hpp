#pragma once
// Keeps event-log entries in the event list's persistent block while the
// list itself is not built (a run without device screens): the list shows
// them, newest on top, once it is built at a later start.

#include <cstdint>

#include "firmware/core/EventRecords.hpp"

class CSRAMMgr;

class EventListKeeper {
public:
    // The store's block of the list (kept, or new and cleared); the process's
    // store when null. Without room nothing is kept.
    explicit EventListKeeper(CSRAMMgr* store = nullptr) : store(store) {}

    // Keeps the entry as the list takes one: the first free entry, else the
    // one of the oldest event, with a blank attachment; an entry without a
    // time is not kept. The block is asked for at each entry, so a store
    // compacted at a restart is followed.
    void Keep(const TEventEntry& record);

private:
    CSRAMMgr* store;
};
