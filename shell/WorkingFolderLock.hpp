#pragma once
// Keeps the working folder to this program for its whole run: a second
// simulator in the same folder would share the battery-backed memory's live
// mapping, the flash image and the media. The lock is the folder's own
// (an advisory lock on the folder), so no file is added to it, and the
// system releases it when the program ends in any way.

#include <string>

namespace shell {

// Exit code of a program refused because its working folder is in use.
inline constexpr int kExitFolderInUse = 4;

class WorkingFolderLock {
public:
    WorkingFolderLock() = default;
    ~WorkingFolderLock();
    WorkingFolderLock(const WorkingFolderLock&) = delete;
    WorkingFolderLock& operator=(const WorkingFolderLock&) = delete;

    // Locks folder (a path ending in '/' or not). False with error set when
    // another simulator holds it ("the working folder ... is in use by
    // another simulator") or the folder cannot be opened.
    bool Take(const std::string& folder, std::string& error);
    // True when Take failed because another program holds the lock.
    bool InUse() const { return inUse; }

private:
    int descriptor = -1;
    bool inUse = false;
};

}  // namespace shell
