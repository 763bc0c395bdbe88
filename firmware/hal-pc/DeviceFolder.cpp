/*
 * Works out the device folder anew on each call, checking only the temporary folder for errors and
 * length, and appends '/' just when it is missing.
 */
#include "firmware/hal-pc/DeviceFolder.hpp"

#include <filesystem>
#include <system_error>

#include "firmware/core/WorkingFolder.hpp"

std::string DeviceFolder() {
    std::string folder = GetWorkingDirectory();
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::temp_directory_path(error).string();
        if (error || folder.size() >= kMaxFolderLength) return {};
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}
