/*
 * Carries out the recorder's file operations with POSIX calls inside one folder per medium. Path
 * arguments pass through Resolve, which turns them into an absolute path below rootFolder or
 * refuses them; the file handles given out are plain file descriptors. BuildRootFolder sets
 * rootFolder at construction and again in CheckMedium, and while it is empty every path is
 * refused. Mount and CheckRemoved follow the front panel's box, and FindNextDataFile keeps its
 * place in the member search from one call to the next.
 */
#include "firmware/hal-pc/CMedia.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "firmware/hal-pc/DeviceFolder.hpp"
#include "firmware/hal-pc/FileTransfer.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/hal-pc/MediaFiles.hpp"
#include "platform/FrontPanel.hpp"

namespace fs = std::filesystem;

namespace {

// Indexed by mediumType; BuildRootFolder checks the index against 3, so that bound and this list
// must change together.
const char* const kMediumFolders[] = {"Internal/", "SD/", "USBStick/"};

// The cast to unsigned char is needed because tolower is undefined for negative char values other
// than EOF.
std::string FoldCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Compares whole path components, not characters: from "/w/SD", "/w/SD/a" is "a" and passes, while
// "/w/SD2/a" is "../SD2/a" and fails. The root itself gives "." and passes. An empty result means
// the two paths cannot be related.
bool Inside(const fs::path& candidate, const fs::path& root) {
    const fs::path relative = candidate.lexically_relative(root);
    if (relative.empty()) return false;
    const fs::path first = *relative.begin();
    return first != "..";
}

bool WriteAll(int fd, const char* text) {
    const std::size_t count = std::strlen(text);
    return WriteFully(fd, text, count) == count;
}

// Opens a plain file of the medium. Anything else a medium may hold (a
// folder, a pipe, a device) is refused, and never waited on: a pipe would
// block the open until some writer or reader came.
int OpenPlainFile(const std::string& path, int flags, mode_t mode = 0) {
    // O_NOFOLLOW refuses a symbolic link as the last component. The type is tested on the open
    // descriptor, so the answer holds for the very file that is used.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat info {};
    // F_SETFL replaces the status flags: this drops O_NONBLOCK again for the later reads and
    // writes but keeps O_APPEND, which the log relies on.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CMedia::CMedia(std::uint32_t kind) : CMediaBaseFkts(kind) { BuildRootFolder(); }

CMedia::~CMedia() { FindEnd(&search); }

void CMedia::BuildRootFolder() {
    std::string folder = DeviceFolder();
    // A kind of 3 or more gets the working folder itself as its root.
    if (!folder.empty() && mediumType < 3) folder += kMediumFolders[mediumType];
    // The working folder does not change while the program runs: the folder is
    // written only when it differs, so the file operations of other threads may
    // read it while one thread asks for the space.
    if (folder != rootFolder) rootFolder = folder;
}

// Makes the path absolute, normalises it, then tests it twice against the root: first as text,
// then with symbolic links followed. On the internal medium "A:\rec_data\x.dat" becomes rootFolder
// + "rec_data/x.dat"; "../SD/x" is refused.
std::optional<std::string> CMedia::Resolve(const char* name, const char* folder) const {
    if (rootFolder.empty()) return std::nullopt;
    // Folder and name are joined without a separator, so a folder has to bring its own closing
    // slash. Null counts as empty.
    std::string text = std::string(folder != nullptr ? folder : "") + (name != nullptr ? name : "");
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.size() >= 3 && (text[0] == 'A' || text[0] == 'a') && text[1] == ':' && text[2] == '/') {
        if (mediumType != kInternal) return std::nullopt;
        text = rootFolder + text.substr(3);
    } else if (text.find(':') != std::string::npos) {
        return std::nullopt;  // another drive
    } else if (text.empty() || text[0] != '/') {
        text = rootFolder + text;
    }
    const fs::path root = fs::path(rootFolder).lexically_normal();
    const fs::path candidate = fs::path(text).lexically_normal();
    if (!Inside(candidate, root)) return std::nullopt;
    // Symbolic links in the existing part of the path must not lead out.
    std::error_code error;
    // The root is resolved as well, since the working folder may itself be reached through a link.
    // weakly_canonical accepts a missing tail, so files still to be created pass.
    const fs::path realRoot = fs::weakly_canonical(root, error);
    if (error) return std::nullopt;
    const fs::path realCandidate = fs::weakly_canonical(candidate, error);
    if (error || !Inside(realCandidate, realRoot)) return std::nullopt;
    std::string result = candidate.string();
    // Keeps a closing slash for callers that append a name. text cannot be empty here: it starts
    // with '/' or with the root.
    if (text.back() == '/' && result.back() != '/') result += '/';
    return result;
}

// Without a front panel the SD card and the USB stick count as absent.
bool CMedia::IsInserted() const {
    if (mediumType == kInternal) return true;
    platform::FrontPanel* panel = GetHalFrontPanel();
    if (panel == nullptr) return false;
    return panel->MediumInserted(mediumType == kSDCard ? platform::Medium::SDCard : platform::Medium::USBStick);
}

void CMedia::SetMediumLed(std::uint8_t on) {
    if (mediumType == kInternal) return;
    if (platform::FrontPanel* panel = GetHalFrontPanel())
        panel->SetMediumLamp(mediumType == kSDCard ? platform::Medium::SDCard : platform::Medium::USBStick, on != 0);
}

// Answers true in every case, also for a refused path; Exists tells whether the folder is there.
bool CMedia::CreateFolder(const char* path) {
    const auto resolved = Resolve(path, nullptr);
    if (resolved && !FileOrFolderExists(resolved->c_str())) CreateFolderPath(resolved->c_str());
    return true;
}

std::uint8_t CMedia::Exists(const char* path) {
    const auto resolved = Resolve(path, nullptr);
    return resolved && FileOrFolderExists(resolved->c_str()) ? 1 : 0;
}

std::uint32_t CMedia::CloseFile(TMediaHandle handle) {
    if (handle >= 0) ::close(handle);
    return 0;
}

bool CMedia::DeleteFile(const char* name, const char* folder) {
    const auto resolved = Resolve(name, folder);
    return resolved && ::unlink(resolved->c_str()) == 0;
}

bool CMedia::IsFile(const char* name, const char* folder) {
    const auto resolved = Resolve(name, folder);
    return resolved && IsExistingFile(resolved->c_str());
}

// Mode 0 starts a search with the pattern in entry->name, 1 continues it and 2 ends it; other
// modes find nothing. The answer is 1 for a hit, the reverse of FindFirst and FindNext, where 0
// means found.
std::uint32_t CMedia::FindFile(TFindContext* context, TFindEntry* entry, std::uint16_t mode, const char* folder) {
    if (context == nullptr) return 0;
    if (mode == 2) {
        FindEnd(context);
        return 1;
    }
    std::uint32_t result = kFindNotFound;
    if (mode == 0) {
        // A new search ends the context's former one, also when it cannot start.
        FindEnd(context);
        if (entry == nullptr) return 0;
        // The name is read as a C string below, so its last element is forced to be the
        // terminator.
        entry->name[sizeof entry->name - 1] = 0;
        const auto resolved = Resolve(entry->name, folder);
        if (!resolved) return 0;
        result = FindFirst(resolved->c_str(), kAttrArchive, context);
    } else if (mode == 1) {
        result = FindNext(context);
    }
    if (result != 0) return 0;
    if (entry != nullptr) {
        std::memcpy(entry->name, context->name, sizeof entry->name);
        entry->size = context->size;
    }
    return 1;
}

// Uses a search context of its own, so the running data-file search is not disturbed. 0 stands for
// a missing file as well as an empty one.
std::uint32_t CMedia::GetFileSize(const char* name, const char* folder) {
    const auto resolved = Resolve(name, folder);
    if (!resolved) return 0;
    TFindContext context;
    const std::uint32_t size = FindFirst(resolved->c_str(), kAttrArchive, &context) == 0 ? context.size : 0;
    FindEnd(&context);
    return size;
}

TMediaHandle CMedia::OpenFile(const char* name, const char* mode, const char* folder) {
    const auto resolved = Resolve(name, folder);
    if (!resolved) return kInvalidMediaHandle;
    // The recorder's own mode table: no mode truncates, the file is created
    // when missing, "r" gives read access only and the "+" modes start at the end.
    const std::string text = mode != nullptr ? mode : "";
    // "w" and "a" both write from offset 0: 10 bytes put into a 100-byte file replace the first 10
    // and leave the other 90. A null or unlisted mode, such as "rb", reads from the start.
    const bool write = text == "w" || text == "a" || text == "w+" || text == "a+";
    const bool atEnd = text == "r+" || text == "w+" || text == "a+";
    const int fd = OpenPlainFile(*resolved, (write ? O_WRONLY : O_RDONLY) | O_CREAT, 0644);
    if (fd < 0) return kInvalidMediaHandle;
    if (atEnd) ::lseek(fd, 0, SEEK_END);
    return fd;
}

// Answers -2 for a negative handle, -1 for a failed read and 0 at the end of the file. A single
// read is made, so fewer bytes than asked for may come back. The lamp is off during the read and
// on again after it, also when it fails.
std::int32_t CMedia::ReadFile(TMediaHandle handle, void* buffer, std::uint32_t count) {
    if (handle < 0) return -2;
    if (buffer == nullptr && count != 0) return -1;
    SetMediumLed(0);
    ssize_t done;
    do {
        // The limit keeps the byte count within the signed result, where negative values mean
        // errors.
        done = ::read(handle, buffer, count > 0x7FFFFFFF ? 0x7FFFFFFF : count);
    } while (done < 0 && errno == EINTR);
    SetMediumLed(1);
    return done < 0 ? -1 : static_cast<std::int32_t>(done);
}

// Returns the new position: offset -10 with origin 2 in a 100-byte file gives 90. A refused or
// failed seek gives 0, the same as a seek to the start.
std::uint32_t CMedia::SeekFile(TMediaHandle handle, std::int32_t offset, std::uint32_t origin) {
    if (handle < 0 || origin > 2) return 0;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(handle, offset, whence);
    return position < 0 ? 0 : static_cast<std::uint32_t>(position);
}

std::uint32_t CMedia::WriteFile(TMediaHandle handle, const void* buffer, std::uint32_t count) {
    if (handle < 0 || buffer == nullptr) return 0;
    return static_cast<std::uint32_t>(WriteFully(handle, buffer, count));
}

// A nonzero restart begins a new search; 0 goes on after the last hit and finds nothing when no
// search is open. The lamp goes off on entry and on again at each exit.
std::uint32_t CMedia::FindNextDataFile(char* name, std::uint8_t restart, std::uint32_t* size) {
    if (name != nullptr) name[0] = 0;
    if (size != nullptr) *size = 0;
    SetMediumLed(0);
    std::uint32_t result;
    if (restart != 0) {
        FindEnd(&search);
        const auto pattern = Resolve("rec_data/*.dat", nullptr);
        result = pattern ? FindFirst(pattern->c_str(), kAttrArchive, &search) : kFindNotFound;
    } else {
        if (search.handle == nullptr) {
            SetMediumLed(1);
            return 0;
        }
        result = FindNext(&search);
    }
    // The media ignore case (as the search does), so the name pattern and
    // the code are compared without it too.
    const std::string pattern = FoldCase(deviceId);
    // Takes exactly three characters, so the tag needs no terminator.
    const std::string code = FoldCase(std::string(familyTag[0], 3));
    for (; result == 0; result = FindNext(&search)) {
        const std::string entry = search.name;
        const std::string folded = FoldCase(entry);
        // Searching from prefixLength[0] and comparing the hit with it asks whether the device ID
        // stands exactly there. Entries without it there, and all entries while deviceId is empty,
        // skip the tests below and are reported as they are.
        const std::size_t at = pattern.empty() ? std::string::npos : folded.find(pattern, prefixLength[0]);
        if (at == prefixLength[0]) {
            // A size of 2 GiB or more turns negative and is skipped. The length test must come
            // before compare, which throws when position 4 lies past the end of the name.
            if (static_cast<std::int32_t>(search.size) < 0 || entry.size() != nameLength[0] || entry.size() < 7 ||
                folded.compare(4, 3, code) != 0)
                continue;
        }
        if (size != nullptr) *size = search.size;
        // The caller's buffer must hold the whole name plus its terminator.
        if (name != nullptr) std::memcpy(name, search.name, entry.size() + 1);
        SetMediumLed(1);
        return 1;
    }
    SetMediumLed(1);
    return 0;
}

std::uint32_t CMedia::GetMediumInfo(std::uint32_t* kind, std::uint32_t* capacity, std::uint32_t* third) {
    if (kind) *kind = mediumType;
    if (capacity) *capacity = kCapacity;
    if (third) *third = 0;
    return 0;
}

bool CMedia::CheckMedium(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                         std::uint32_t* fourth) {
    // Taken again here because the working folder may not have been known at construction.
    BuildRootFolder();
    return CheckFolder(capacity, freeBytes, used, fourth) == 1;
}

// Answers 1 when the folder can be used and -1 otherwise; the results are preset, so after -1 the
// free and used bytes read 0. The PC's disk must have the full 25 MiB free, however much the
// medium already holds.
std::int32_t CMedia::CheckFolder(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                                 std::uint32_t* fourth) {
    if (capacity) *capacity = kCapacity;
    if (freeBytes) *freeBytes = 0;
    if (used) *used = 0;
    if (fourth) *fourth = 0;
    if (rootFolder.empty()) return -1;
    if (!FileOrFolderExists(rootFolder.c_str())) CreateFolderPath(rootFolder.c_str());
    if (!FileOrFolderExists(rootFolder.c_str())) return -1;
    if (GetFreeDiskSpace(rootFolder.c_str()) < kCapacity) return -1;
    // The probe is a new file of its own; an existing file is never touched.
    std::string probe = rootFolder + "probe_XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::close(fd);
    const bool probed = IsExistingFile(probe.c_str());
    // unlink stands first so that the probe is removed even if it was not recognised as a file.
    if (::unlink(probe.c_str()) != 0 || !probed) return -1;
    const std::uint64_t total = FolderUsedBytes(rootFolder, kCapacity);
    if (used) *used = static_cast<std::uint32_t>(total);
    // Free space is counted against the simulated capacity, not the PC's disk: 5000000 used bytes
    // leave 21214400. The total must not exceed kCapacity, or the subtraction wraps.
    if (freeBytes) *freeBytes = static_cast<std::uint32_t>(kCapacity - total);
    return 1;
}

// 0 means mounted, 1 that no medium is inserted; in that case the state flags stay as they were.
std::uint32_t CMedia::Mount() {
    if (!IsInserted()) return 1;
    SetMediumLed(1);
    ResetRecognitionDelay();
    present = true;
    busy = false;
    suspended = false;
    return 0;
}

// True means the medium is gone; its data-file search is then closed, so the next one needs a
// restart.
bool CMedia::CheckRemoved() {
    if (IsInserted()) return false;
    present = false;
    usableTotalBytes = 0;
    SetMediumLed(0);
    FindEnd(&search);
    return true;
}

bool CMedia::LoadParameterFile(void* buffer, std::uint32_t size) {
    platform::FrontPanel* panel = GetHalFrontPanel();
    if (panel == nullptr || buffer == nullptr) return false;
    const platform::FileChoice choice = panel->ChooseParameterFile(rootFolder, rootFolder + "QTX003A.rpd");
    if (!choice.chosen) return false;
    // The panel's choice is checked like any other path, so a file picked outside this medium is
    // refused.
    const auto resolved = Resolve(choice.fileName.c_str(), nullptr);
    if (!resolved) return false;
    const int fd = OpenPlainFile(*resolved, O_RDONLY);
    if (fd < 0) return false;
    const std::size_t total = ReadFully(fd, buffer, size);
    ::close(fd);
    // One byte is enough for true; a file longer than size is cut off there.
    return total > 0;
}

// The second text follows the first directly, with no separator. Having no log folder counts as
// success.
bool CMedia::WriteLogFile(const char* text, const char* secondText) {
    if (logFolder.empty()) return true;
    std::string folder = logFolder;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    const auto resolved = Resolve("LogFile.txt", folder.c_str());
    if (!resolved) return false;
    const int fd = OpenPlainFile(*resolved, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text != nullptr ? text : "");
    if (ok && secondText != nullptr) ok = WriteAll(fd, secondText);
    ::close(fd);
    return ok;
}
