/*
 * Holds an exclusive advisory lock through an open descriptor of the folder, kept from a
 * successful Take to the destructor.
 */
#include "shell/WorkingFolderLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {

WorkingFolderLock::~WorkingFolderLock() {
    if (descriptor >= 0) ::close(descriptor);  // releases the lock
}

bool WorkingFolderLock::Take(const std::string& folder, std::string& error) {
    inUse = false;
    // Close-on-exec, because an inherited descriptor would keep the lock alive in a started
    // program.
    const int opened = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
        error = "cannot use working folder \"" + folder + "\": " + std::strerror(errno);
        return false;
    }
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, and both the kind of refusal and its text depend on it.
        const int lockError = errno;
        ::close(opened);
        inUse = lockError == EWOULDBLOCK;
        error = inUse ? "the working folder \"" + folder +
                            "\" is in use by another simulator; start this one in another folder (--workdir DIR)"
                      : "cannot lock working folder \"" + folder + "\": " + std::strerror(lockError);
        return false;
    }
    // Replaced only now, so a failed Take leaves an earlier lock held.
    if (descriptor >= 0) ::close(descriptor);
    descriptor = opened;
    return true;
}

}  // namespace shell
