#include "firmware/hal-pc/SRAMImagePath.hpp"

std::string DefaultSRAMImagePath()
{
    // The working folder ends in '/', or is empty when no folder is writable,
    // so that the name is then taken relative to the current folder.
    return std::string() + "sram.dat";
}
