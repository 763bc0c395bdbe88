/*
 * Saves one picture per call in a fixed order: clear the request, build the name, pick a medium,
 * capture the screen, and only then open a file, so a failed capture leaves existing files alone.
 * The medium's used bytes are corrected along with the deletes and writes. The name and the medium
 * stay in the object, where PostSuccess reads them for its text.
 */
#include "firmware/screens/CScreenSnapshot.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IGraphic.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/ScreenshotRequest.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

namespace {
constexpr std::uint32_t kKindError = 0, kKindInformation = 3;
// Equal to CMessages::kTextLength, 120, plus one unit for the terminator.
constexpr std::size_t kMessageUnits = 121;

// The medium that takes the picture: the USB stick before the SD card.
IFileSystem* PresentMedium(IMainSysMgr* main, std::uint32_t& medium) {
    IStorageSysMgr* storage = main->GetItsIStorageSysMgr();
    if (storage == nullptr) return nullptr;
    for (const std::uint32_t candidate : {CScreenSnapshot::kUsbStick, CScreenSnapshot::kSdCard}) {
        IFileSystem* fileSystem = storage->itsIFileSystem.Get(candidate);
        if (fileSystem != nullptr && fileSystem->IsReady()) {
            // Written only when a ready medium is found, so the 0 that Save sets beforehand
            // remains otherwise.
            medium = candidate;
            return fileSystem;
        }
    }
    return nullptr;
}
}  // namespace

CScreenSnapshot::CScreenSnapshot(IGraphic* graphicLink, IMainSysMgr* mainLink,
                                 const vt::params::ModuleFormat* formatBlock)
    : graphic(graphicLink), main(mainLink), format(formatBlock) {}

void CScreenSnapshot::MakeFileName(IClock* clock, char* out, std::size_t capacity) {
    char stamp[24] = {};
    if (clock != nullptr) {
        std::uint64_t seconds = 0;
        clock->GetSeconds(seconds);
        FormatDateTimeSec(stamp, sizeof stamp, "YYYYMMDD_HHNNSS", static_cast<std::int64_t>(seconds));
    } else {
        std::copy_n(kNoClockTime, std::char_traits<char>::length(kNoClockTime) + 1, stamp);
    }
    const std::string name = std::string("Snapshot_") + stamp + ".bmp";
    if (capacity == 0) return;
    // The full name has 9 + 15 + 4 = 28 characters and fits the 32 bytes of fileName. A smaller
    // buffer gets a shortened but terminated name, and a capacity of 0 is left untouched.
    const std::size_t n = std::min(name.size(), capacity - 1);
    std::copy_n(name.data(), n, out);
    out[n] = '\0';
}

bool CScreenSnapshot::SaveIfRequested() { return ScreenshotRequest().load() != 0 && Save(true); }

bool CScreenSnapshot::Save(bool withMessages) {
    // Cleared before anything can fail, so one request leads to one attempt and not to a retry at
    // each later check.
    ScreenshotRequest().store(0);
    medium = 0;
    MakeFileName(main != nullptr ? main->GetItsIClock() : nullptr, fileName, sizeof fileName);
    if (main == nullptr) return false;
    IFileSystem* fileSystem = PresentMedium(main, medium);
    if (fileSystem == nullptr) {
        PostFailure(withMessages);
        return false;
    }
    std::uint32_t size = 0;
    // Owns the captured array, so every return below frees it.
    const std::unique_ptr<std::uint8_t[]> image(graphic != nullptr ? graphic->CaptureScreen(size) : nullptr);
    if (image == nullptr || size == 0) {
        PostFailure(withMessages);
        return false;
    }
    // A failed open leaves an older picture of the same name as it was.
    const char* folder = fileSystem->GetMediumPath();
    const bool existed = fileSystem->FileExists(fileName, folder);
    // The size has to be read while the old file is still there; after the delete it could not be
    // taken off the used bytes.
    const std::uint32_t oldSize = existed ? fileSystem->GetFileSize(fileName, folder) : 0;
    IFileSystem::Handle handle = fileSystem->OpenFile(fileName, "w", folder);
    std::int64_t stillCounted = 0;  // bytes of the old file the used bytes still hold
    // The first open shows that the medium accepts the file before the old picture is given up.
    // Only then is it closed, deleted and opened afresh.
    if (handle != IFileFunctions::kInvalidHandle && existed) {
        fileSystem->CloseFile(handle);
        if (fileSystem->DeleteFile(fileName, folder)) {
            fileSystem->AddUsedBytes(-static_cast<std::int64_t>(oldSize));
        } else {
            stillCounted = oldSize;
        }
        handle = fileSystem->OpenFile(fileName, "w", folder);
    }
    if (handle == IFileFunctions::kInvalidHandle) {
        PostFailure(withMessages);
        return false;
    }
    const std::uint32_t written = fileSystem->WriteFile(handle, image.get(), size);
    fileSystem->CloseFile(handle);
    if (written == size) {
        // If an old file of 300 bytes was deleted, its 300 are already off and a new 500 count in
        // full. If it could not be deleted, only 500 - 300 = 200 are added; a new picture of 200
        // adds 0 rather than -100, since the file keeps its old length.
        fileSystem->AddUsedBytes(std::max<std::int64_t>(0, std::int64_t{size} - stillCounted));
        PostSuccess(withMessages);
        return true;
    }
    // No truncated picture stays; one that cannot go is at least counted.
    if (!fileSystem->DeleteFile(fileName, folder))
        fileSystem->AddUsedBytes(std::max<std::int64_t>(0, std::int64_t{std::min(written, size)} - stillCounted));
    PostFailure(withMessages);
    return false;
}

void CScreenSnapshot::PostFailure(bool withMessages) const {
    if (!withMessages) return;
    const vt::params::Language language =
        format != nullptr ? vt::params::DisplayLanguage(vt::format::Load(format->language)) : vt::params::kEnglish;
    const std::u16string text(vt::params::GuiText(language, kTextFailed));
    PostDisplayMessage(0.0, kKindError, 1, kMessageSeconds, text.c_str(), -1, 0, u"F313");
}

void CScreenSnapshot::PostSuccess(bool withMessages) const {
    if (!withMessages) return;
    const vt::params::Language language =
        format != nullptr ? vt::params::DisplayLanguage(vt::format::Load(format->language)) : vt::params::kEnglish;
    // Success implies that a medium was found, so anything but the USB stick is the SD card.
    const std::u16string pattern(vt::params::GuiText(language, medium == kUsbStick ? kTextSavedUsb : kTextSavedSd));
    char16_t text[kMessageUnits] = {};
    // The file name is put into the translated pattern, and the buffer size limits the result.
    WStrPrintf(text, kMessageUnits, pattern.c_str(), fileName);
    PostDisplayMessage(0.0, kKindInformation, 1, kMessageSeconds, text, -1, 0, nullptr);
}
