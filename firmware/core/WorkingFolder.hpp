#pragma once
// The folder of the PC that the simulated device works in: the current folder
// of the process when files can be created there, else the temporary folder,
// else the empty text. Chosen once, on the first call of
// FindWorkingDirectory (the simulator's main thread, before any firmware
// thread), and kept for the life of the process. A chosen folder ends in '/'.

#include <functional>
#include <string>

// Longest folder text taken from the system, in characters.
inline constexpr std::size_t kMaxFolderLength = 512;

// Chooses the folder on the first call; returns it (possibly empty).
const char* FindWorkingDirectory();
// The chosen folder, or the empty text while none has been chosen.
const char* GetWorkingDirectory();

// True when the folder (ending in '/') exists and a file can be created and
// deleted in it. The probe creates a new, uniquely named file exclusively
// and deletes only that file; no existing file is ever opened.
bool IsFolderWritable(const char* folder);

// The choice itself, for the given current and temporary folders (empty when
// unavailable) and probe.
std::string ChooseWorkingDirectory(const std::string& currentFolder, const std::string& tempFolder,
                                   const std::function<bool(const char*)>& isWritable);
