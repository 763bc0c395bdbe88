#pragma once
// Every store instruction that an operation makes into an area of memory,
// caught one at a time in the order the compiled code makes them: the pages
// of the area are write-protected, a write fault lets its instruction run
// once with the processor's single-step flag set, and the bytes that the
// instruction changed are noted as one store. A kill can stop a program only
// between two instructions, so the states between two stores are every state
// that a kill during the operation can leave in a mapped image; a test
// replays them one by one and starts the program on each.
//
// x86-64 Linux only. The operation runs on the calling thread, and no other
// thread may write the area's pages meanwhile.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vt::test {

class StoreTrace {
public:
    // Runs `operation` with every store into [first, first + size) caught.
    // `maxBytes` bounds the changed bytes noted; past it the rest of the
    // operation runs unobserved and Complete() answers false.
    static StoreTrace Capture(std::uint8_t* first, std::size_t size, const std::function<void()>& operation,
                              std::size_t maxBytes = std::size_t{1} << 21);

    // Stores that changed at least one byte (a store of the bytes already
    // there leaves the state as it was and is not counted).
    std::size_t Count() const { return storeEnds.size(); }
    bool Complete() const { return !overflowed; }
    // The area as it was before the operation.
    const std::vector<std::uint8_t>& Before() const { return before; }
    // Applies stores [from, to) onto a copy of the area (`area` has its size).
    void Apply(std::uint8_t* area, std::size_t from, std::size_t to) const;
    // Every state in turn, from the area as it was before to the area after
    // the last store: `area` (the area's place in a copy of the memory) is
    // set to the state, then `start` runs with the number of stores in it.
    void ForEveryState(std::uint8_t* area, const std::function<void(std::size_t stores)>& start) const;
    // The offsets in the area that store `index` changed, first and last.
    std::pair<std::size_t, std::size_t> Span(std::size_t index) const;

private:
    std::vector<std::uint8_t> before;
    std::vector<std::uint32_t> offsets;  // per changed byte
    std::vector<std::uint8_t> values;
    std::vector<std::uint32_t> storeEnds;  // index into offsets behind each store
    bool overflowed = false;
};

}  // namespace vt::test
