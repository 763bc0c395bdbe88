#include "firmware/screens/IDispMemory.hpp"

// The memory's ends for the display memory reach this class's end through its member.
VT_CONCRETE_LINK_END(IMemory, IDispMemory, itsIMemory);

IDispMemory::IDispMemory() = default;

IDispMemory::~IDispMemory() { CleanUpRelations(); }

void IDispMemory::CleanUpRelations() {
    itsIClock.CleanUp();
    itsIMemory.CleanUp();
}
