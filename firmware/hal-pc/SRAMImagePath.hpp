#pragma once
// Where the memory image lives: "sram.dat" in the working folder.

#include <string>

std::string DefaultSRAMImagePath();
