/*
 * Capture write-protects the area and runs the operation; each store then passes through
 * OnWriteFault, which opens the page, and OnStep, which compares it with a shadow copy and closes
 * it again. The handlers reach the capture's state through the global active, so only one capture
 * can run at a time. The result is a flat list of changed bytes, cut into stores by storeEnds,
 * which Apply, ForEveryState and Span read back.
 */
#include "support/StoreTrace.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vt::test {

namespace {

constexpr greg_t kTrapFlag = 0x100;  // EFLAGS.TF: a debug trap after the next instruction

// What the two handlers share while a capture runs. Everything they write is
// allocated before the area is protected: a handler must not allocate.
struct Capturing {
    // The whole pages around the area, since protection works per page. Stores beside the area but
    // inside these pages fault too, yet are not noted.
    std::uint8_t* pagesFirst = nullptr;
    std::size_t pagesSize = 0;
    std::uint8_t* first = nullptr;
    std::size_t size = 0;
    std::uint8_t* shadow = nullptr;  // the area as the stores so far left it
    std::size_t pageSize = 0;
    pid_t thread = 0;
    // One instruction can touch several pages, as an unaligned store across a boundary does; each
    // page faults in turn before the step trap comes.
    std::uint8_t* open[4] = {};  // pages let through for the instruction being stepped
    int openCount = 0;
    std::uint32_t* offsets = nullptr;
    std::uint8_t* values = nullptr;
    std::uint32_t* storeEnds = nullptr;
    std::size_t bytes = 0;
    std::size_t stores = 0;
    std::size_t maxBytes = 0;
    bool overflowed = false;
    struct sigaction oldSegv {};
    struct sigaction oldTrap {};
};

Capturing* active = nullptr;

bool InPages(const std::uint8_t* p) {
    return active != nullptr && p >= active->pagesFirst && p < active->pagesFirst + active->pagesSize;
}

// A write into a protected page: let the instruction through once, stepped.
void OnWriteFault(int, siginfo_t* info, void* context) {
    auto* address = static_cast<std::uint8_t*>(info->si_addr);
    if (!InPages(address) || info->si_code != SEGV_ACCERR || syscall(SYS_gettid) != active->thread ||
        active->openCount == 4) {
        // Not a store of the operation: the fault comes again under the
        // previous handler.
        sigaction(SIGSEGV, &active->oldSegv, nullptr);
        return;
    }
    auto* page = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(address) & ~(active->pageSize - 1));
    // Returning from the handler runs the faulting instruction again, now with the page writable.
    // The trap flag goes into the saved context, so it acts on that instruction and not on the
    // handler.
    mprotect(page, active->pageSize, PROT_READ | PROT_WRITE);
    active->open[active->openCount++] = page;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

// The stepped instruction has run: note what it changed, protect again.
void OnStep(int, siginfo_t*, void* context) {
    // Left set, the flag would trap after every later instruction as well.
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
    Capturing& c = *active;
    const std::size_t startBytes = c.bytes;
    std::sort(c.open, c.open + c.openCount);
    for (int i = 0; i < c.openCount; ++i) {
        const std::uint8_t* from = std::max<const std::uint8_t*>(c.open[i], c.first);
        const std::uint8_t* to = std::min<const std::uint8_t*>(c.open[i] + c.pageSize, c.first + c.size);
        for (const std::uint8_t* p = from; p < to; ++p) {
            const auto offset = static_cast<std::size_t>(p - c.first);
            if (c.shadow[offset] == *p) continue;
            c.shadow[offset] = *p;
            if (c.bytes == c.maxBytes) {
                c.overflowed = true;
                continue;
            }
            c.offsets[c.bytes] = static_cast<std::uint32_t>(offset);
            c.values[c.bytes] = *p;
            ++c.bytes;
        }
        // After an overflow the page stays writable, so later stores to it run without faults.
        if (!c.overflowed) mprotect(c.open[i], c.pageSize, PROT_READ);
    }
    c.openCount = 0;
    // Each counted store has at least one changed byte, so storeEnds never needs more than
    // maxBytes entries.
    if (c.bytes != startBytes) c.storeEnds[c.stores++] = static_cast<std::uint32_t>(c.bytes);
}

}  // namespace

StoreTrace StoreTrace::Capture(std::uint8_t* first, std::size_t size, const std::function<void()>& operation,
                               std::size_t maxBytes) {
    if (active != nullptr) throw std::logic_error("StoreTrace: one capture at a time");
    StoreTrace trace;
    trace.before.assign(first, first + size);
    std::vector<std::uint8_t> shadow = trace.before;
    trace.offsets.resize(maxBytes);
    trace.values.resize(maxBytes);
    trace.storeEnds.resize(maxBytes);

    Capturing c;
    c.pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds outwards to page bounds: with 4096-byte pages, 0x2000 bytes at 0x1010 give 0x1000 to
    // 0x4000, three pages.
    const auto begin = reinterpret_cast<std::uintptr_t>(first) & ~(c.pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(first + size) + c.pageSize - 1) & ~(c.pageSize - 1);
    c.pagesFirst = reinterpret_cast<std::uint8_t*>(begin);
    c.pagesSize = end - begin;
    c.first = first;
    c.size = size;
    c.shadow = shadow.data();
    c.thread = static_cast<pid_t>(syscall(SYS_gettid));
    c.offsets = trace.offsets.data();
    c.values = trace.values.data();
    c.storeEnds = trace.storeEnds.data();
    c.maxBytes = maxBytes;

    struct sigaction segv {};
    segv.sa_sigaction = OnWriteFault;
    segv.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&segv.sa_mask);
    struct sigaction step = segv;
    step.sa_sigaction = OnStep;
    // The state and both handlers must be in place before the pages are protected, because the
    // next store into them faults. The way out makes the pages writable first, then puts the old
    // handlers back.
    active = &c;
    sigaction(SIGSEGV, &segv, &c.oldSegv);
    sigaction(SIGTRAP, &step, &c.oldTrap);
    mprotect(c.pagesFirst, c.pagesSize, PROT_READ);
    try {
        operation();
    } catch (...) {
        mprotect(c.pagesFirst, c.pagesSize, PROT_READ | PROT_WRITE);
        sigaction(SIGSEGV, &c.oldSegv, nullptr);
        sigaction(SIGTRAP, &c.oldTrap, nullptr);
        active = nullptr;
        throw;
    }
    mprotect(c.pagesFirst, c.pagesSize, PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &c.oldSegv, nullptr);
    sigaction(SIGTRAP, &c.oldTrap, nullptr);
    active = nullptr;

    trace.offsets.resize(c.bytes);
    trace.values.resize(c.bytes);
    trace.storeEnds.resize(c.stores);
    trace.overflowed = c.overflowed;
    return trace;
}

// With storeEnds {4, 5}, store 0 is bytes 0 to 3 of the list and store 1 is byte 4. The area must
// already hold the state after the first `from` stores; a `to` past the end is cut to the count.
void StoreTrace::Apply(std::uint8_t* area, std::size_t from, std::size_t to) const {
    to = std::min(to, storeEnds.size());
    for (std::size_t s = from; s < to; ++s) {
        for (std::size_t i = s == 0 ? 0 : storeEnds[s - 1]; i < storeEnds[s]; ++i) area[offsets[i]] = values[i];
    }
}

// Runs start Count() + 1 times, first with no store applied. Each state is rebuilt from before, so
// what start writes into the area does not reach the next one.
void StoreTrace::ForEveryState(std::uint8_t* area, const std::function<void(std::size_t stores)>& start) const {
    for (std::size_t k = 0; k <= Count(); ++k) {
        std::copy(before.begin(), before.end(), area);
        Apply(area, 0, k);
        start(k);
    }
}

// The index must be below Count(). Both ends are inclusive, and bytes between them may be
// unchanged: changes at 16 and 18 give {16, 18}.
std::pair<std::size_t, std::size_t> StoreTrace::Span(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : storeEnds[index - 1];
    std::size_t low = offsets[begin], high = offsets[begin];
    for (std::size_t i = begin; i < storeEnds[index]; ++i) {
        low = std::min<std::size_t>(low, offsets[i]);
        high = std::max<std::size_t>(high, offsets[i]);
    }
    return {low, high};
}

}  // namespace vt::test
