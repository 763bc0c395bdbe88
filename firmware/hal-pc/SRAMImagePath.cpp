#include "firmware/hal-pc/SRAMImagePath.hpp"

#include "firmware/core/WorkingFolder.hpp"

std::string DefaultSRAMImagePath() {
    // The working folder ends in '/', or is empty when no folder is writable,
    // so that the name is then taken relative to the current folder. Asking
    // for it chooses it when nobody has yet.
    return std::string(FindWorkingDirectory()) + "sram.dat";
}
