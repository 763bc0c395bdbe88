/*
 * Picks the first of the current and temporary folders in which a probe file can be created and
 * deleted. FindWorkingDirectory makes the choice under call_once and then raises folderChosen.
 * GetWorkingDirectory only reads that flag and never starts a choice itself.
 */
#include "firmware/core/WorkingFolder.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::once_flag chosenOnce;
std::string chosenFolder;  // written once under chosenOnce, read-only afterwards
std::atomic<bool> folderChosen{false};

std::string WithSlash(std::string folder) {
    // An empty text stays empty; with a slash added, "no folder" would turn into the root folder.
    if (!folder.empty() && folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

// A folder text from the system, or empty when it is unavailable or too long.
std::string SystemFolder(std::filesystem::path (*query)(std::error_code&)) {
    std::error_code error;
    const std::string folder = query(error).string();
    // Measured before the slash is added, so a chosen folder has at most 512 characters with it.
    if (error || folder.size() >= kMaxFolderLength) {
        return {};
    }
    return folder;
}

}  // namespace

std::string ChooseWorkingDirectory(const std::string& currentFolder, const std::string& tempFolder,
                                   const std::function<bool(const char*)>& isWritable) {
    for (const std::string* candidate : {&currentFolder, &tempFolder}) {
        const std::string folder = WithSlash(*candidate);
        if (!folder.empty() && isWritable(folder.c_str())) {
            return folder;
        }
    }
    return {};
}

const char* FindWorkingDirectory() {
    // An empty result is final too: later calls don't probe again.
    std::call_once(chosenOnce, [] {
        chosenFolder = ChooseWorkingDirectory(
            SystemFolder([](std::error_code& e) { return std::filesystem::current_path(e); }),
            SystemFolder([](std::error_code& e) { return std::filesystem::temp_directory_path(e); }), IsFolderWritable);
        // Stored after the text is complete, so a thread that reads true can use chosenFolder
        // without a lock.
        folderChosen.store(true, std::memory_order_release);
    });
    return chosenFolder.c_str();
}

const char* GetWorkingDirectory() {
    // Once chosen the text no longer changes.
    return folderChosen.load(std::memory_order_acquire) ? chosenFolder.c_str() : "";
}

bool IsFolderWritable(const char* folder) {
    if (folder == nullptr || *folder == '\0') {
        return false;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return false;
    }
    std::string probe = WithSlash(folder) + ".vt-probe-XXXXXX";
    // mkstemp replaces the six X in place, so probe then holds the real name that unlink needs.
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        return false;
    }
    const bool closed = close(fd) == 0;
    // Runs even when close failed, so that the probe file isn't left behind.
    const bool deleted = unlink(probe.c_str()) == 0;
    return closed && deleted;
}
