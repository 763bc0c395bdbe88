/*
 * Emulates DOS file searches, attributes and time stamps on top of POSIX calls, and creates
 * folders and measures space. A search lives in the caller's context: FindFirst opens the folder
 * and stores its state in the handle, Advance moves to the next match for both FindFirst and
 * FindNext, and FindEnd frees the state. The used-space walk recurses through open folder
 * descriptors instead of paths.
 */
#include "firmware/hal-pc/MediaFiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

struct SearchState {
    DIR* dir = nullptr;
    std::string pattern;
};

std::uint32_t AttributesOf(const char* name, const struct stat& info) {
    std::uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes = kAttrFolder;
    else if (S_ISREG(info.st_mode))
        attributes = kAttrArchive;
    else
        attributes = kAttrSystem;  // links, devices, pipes: never a plain file
    if (name[0] == '.') attributes |= kAttrHidden;
    // Read-only follows the owner's write bit, not the rights of the running program.
    if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    return attributes;
}

// Packs year since 1980, month and day into the high half, and hour, minute and half seconds into
// the low half. 15 March 2024 13:45:30 gives the date 44 * 512 + 3 * 32 + 15 = 22639 and the time
// 13 * 2048 + 45 * 32 + 15 = 28079. Earlier years or a failed conversion give 1 January 1980,
// midnight.
std::uint32_t DosDateTime(std::time_t time) {
    struct tm local {};
    if (::localtime_r(&time, &local) == nullptr || local.tm_year < 80) return (1u << 5 | 1u) << 16;
    const std::uint32_t date =
        static_cast<std::uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const std::uint32_t clock =
        static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return date << 16 | clock;
}

void CopyName(char* destination, const char* name) {
    // The destination must hold 260 bytes; strncpy adds no terminator to a name of 259 characters
    // or more, so the last byte is set by hand.
    std::strncpy(destination, name, 259);
    destination[259] = 0;
}

// Next entry of the open search that matches and passes the mask.
std::uint32_t Advance(TFindContext* context) {
    auto* state = static_cast<SearchState*>(context->handle);
    if (state == nullptr) return kFindNoMoreFiles;
    while (const dirent* entry = ::readdir(state->dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (::fnmatch(state->pattern.c_str(), name, FNM_CASEFOLD) != 0) continue;
        struct stat info {};
        // An entry deleted since readdir returned it fails here and is passed over, so the search
        // goes on.
        if (::fstatat(::dirfd(state->dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::uint32_t attributes = AttributesOf(name, info);
        if ((attributes & context->attributeMask) != 0) continue;
        context->attributes = attributes;
        context->size = static_cast<std::uint32_t>(info.st_size);
        context->dosDateTime = DosDateTime(info.st_mtime);
        CopyName(context->name, name);
        return 0;
    }
    return kFindNoMoreFiles;
}

// The running total is handed down and returned, so the limit holds for the whole tree and not per
// folder. Each level keeps its folder open during the recursion, and the depth bound caps how many
// are open at once.
std::uint64_t WalkFolder(int folderFd, std::uint64_t total, std::uint64_t limit, int depth) {
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        ::close(folderFd);
        return total;
    }
    while (total < limit) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) {
            total += static_cast<std::uint64_t>(info.st_size);
        } else if (S_ISDIR(info.st_mode) && depth < 256) {
            // O_NOFOLLOW matters even after the check above, as the folder may have been replaced
            // by a link in between.
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) total = WalkFolder(child, total, limit, depth + 1);
        }
    }
    ::closedir(dir);
    // The last file can overshoot: with a limit of 1000, a total of 900 plus a file of 300 is
    // returned as 1000.
    return total < limit ? total : limit;
}

}  // namespace

bool FileOrFolderExists(const char* path) {
    struct stat info {};
    return path != nullptr && path[0] != 0 && ::stat(path, &info) == 0;
}

void StripTrailingBackslash(char* destination, const char* path) {
    std::size_t length = std::strlen(path);
    if (length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\')) --length;
    // memmove lets the destination be the path's own buffer.
    std::memmove(destination, path, length);
    destination[length] = 0;
}

void ParentPath(char* destination, const char* path) {
    const std::size_t length = LastSeparatorLength("/\\:", path);
    std::memmove(destination, path, length);
    destination[length] = 0;
}

// Dates from 2044 on set the top bit and come out negative, so callers must compare with -1 and
// not test the sign. No packed date equals -1, as that would need month 15.
std::int32_t GetFileDosDateTime(const char* path) {
    struct stat info {};
    if (path == nullptr || ::stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return -1;
    return static_cast<std::int32_t>(DosDateTime(info.st_mtime));
}

bool IsExistingFile(const char* path) { return GetFileDosDateTime(path) != -1; }

std::uint32_t FindFirst(const char* pattern, std::uint32_t allowedAttributes, TFindContext* context) {
    // This ends a search still open in the context, so the handle must be null or valid even
    // before the first use.
    FindEnd(context);
    // The mask holds what to reject: allowing only folders leaves 30 & ~16 = 14. Read-only and
    // archive never exclude an entry.
    context->attributeMask = (kAttrHidden | kAttrSystem | kAttrVolume | kAttrFolder) & ~allowedAttributes;
    const std::string full = pattern != nullptr ? pattern : "";
    const std::size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : full.substr(0, slash + 1);
    std::string namePattern = slash == std::string::npos ? full : full.substr(slash + 1);
    if (namePattern == "*.*") namePattern = "*";  // as on the recorder: names without a dot too
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return kFindNotFound;
    context->handle = new SearchState{dir, namePattern};
    if (Advance(context) != 0) {
        FindEnd(context);
        return kFindNotFound;
    }
    return 0;
}

// Running out of entries leaves the folder open; FindEnd is still needed to release it.
std::uint32_t FindNext(TFindContext* context) { return Advance(context); }

void FindEnd(TFindContext* context) {
    auto* state = static_cast<SearchState*>(context->handle);
    if (state == nullptr) return;
    ::closedir(state->dir);
    delete state;
    // Clearing the handle makes a second FindEnd do nothing.
    context->handle = nullptr;
}

bool CreateFolderPath(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    std::string folder = path;
    if (folder.back() == '/' || folder.back() == '\\') folder.pop_back();
    // Names of at most two characters, such as "C:", count as present and end the recursion.
    if (folder.size() <= 2 || FileOrFolderExists(folder.c_str())) return true;
    std::string parent(folder.size() + 1, '\0');
    ParentPath(parent.data(), folder.c_str());
    parent.resize(std::strlen(parent.c_str()));
    if (!parent.empty() && parent != folder && !CreateFolderPath(parent.c_str())) return false;
    // A failed mkdir still succeeds if the path exists by now, for instance because another
    // program created it first.
    return ::mkdir(folder.c_str(), 0755) == 0 || FileOrFolderExists(folder.c_str());
}

std::uint64_t GetFreeDiskSpace(const char* path) {
    struct statvfs info {};
    if (path == nullptr || ::statvfs(path, &info) != 0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::size_t LastSeparatorLength(const char* separators, const char* path) {
    if (path == nullptr) return 0;
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != 0; ++i)
        if (std::strchr(separators, path[i]) != nullptr) length = i + 1;
    return length;
}

std::uint64_t FolderUsedBytes(const std::string& folder, std::uint64_t limit) {
    // The top folder may itself be a symbolic link, unlike the folders below it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    return WalkFolder(fd, 0, limit, 0);
}
