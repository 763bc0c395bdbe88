#pragma once
// The folder of the PC in which the simulated hardware keeps its files (the
// media folders, "DataFlash.dat", "simu.log"): the working folder once it is
// chosen and not empty, else the system's temporary folder. It ends in '/';
// it is empty when neither is known or the temporary folder's name is too
// long to be taken whole (a cut name would lead to another folder).

#include <string>

std::string DeviceFolder();
