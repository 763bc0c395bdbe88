/*
 * Keeps the setup, the user table, the run-time counters and the unit data across restarts, each
 * in a primary copy (a file on the internal medium or a flash area) and a mirror in a persistent
 * memory block. A load tries the primary copy, then the mirror, then falls back to defaults or
 * zeros, and writes back what it had to replace. Setup and users also travel to and from media as
 * exchange files. Methods ending in Locked expect the object's lock to be held, because the file
 * buffers and scratch records are shared. Where the setup lock is needed too, it is taken first.
 */
#include "firmware/storage/CConfigData.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "firmware/core/Crc16.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/IProgressDlg.hpp"
#include "firmware/core/ISRAMMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/I_HAL_Flash.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupWorkingCopy.hpp"
#include "firmware/storage/detail/LittleEndian.hpp"

namespace vt::storage {

namespace {

// The table is copied as raw bytes to and from the scratch record, so a change of its layout has
// to stop the build here.
static_assert(sizeof(TUserTable) == 9160);

// Objects alive: a successor created after a restart finds its predecessor's
// persistent block again under the same key.
std::atomic<std::uint32_t> gAlive{0};

using detail::LoadLE16;
using detail::LoadLE32;
using detail::StoreLE16;
using detail::StoreLE32;

// A run-time record: 120 bytes and their CRC.
bool IsValidRunTimeRecord(const std::uint8_t* p) {
    return LoadLE16(p + IConfigData::kRunTimeSize) == CalcCrc16(p, IConfigData::kRunTimeSize, 0xFFFF);
}

// A unit-data area: its length word, the data and the CRC over both.
bool IsValidUnitArea(const std::uint8_t* p) {
    // The CRC occupies the last two bytes of the stated length and covers the length word as well.
    // A buffer that is still all zeros already fails on the length.
    constexpr std::uint32_t kCrcAt = CConfigData::kUnitDataLength - 2;
    return LoadLE32(p) == CConfigData::kUnitDataLength && LoadLE16(p + kCrcAt) == CalcCrc16(p, kCrcAt, 0xFFFF);
}

// GUI text ids of the messages and entries.
constexpr std::uint16_t kTextSaving = 120;
constexpr std::uint16_t kTextSetupChanged = 111;
constexpr std::uint16_t kTextSetupSaved = 122;
constexpr std::uint16_t kTextUsersModified = 123;
constexpr std::uint16_t kTextUsersSaved = 124;
constexpr std::uint16_t kTextUserFileDamaged = 181;
constexpr std::uint16_t kTextSetupFileDamaged = 182;
constexpr std::uint16_t kTextCannotSaveRunTimes = 387;
constexpr std::uint16_t kTextCannotSaveSetup = 388;
constexpr std::uint16_t kTextCannotSaveUnitData = 389;
constexpr std::uint16_t kTextCannotSaveUsers = 390;

}  // namespace

// The user record works directly on the scratch values, so copying a table into them is all it
// takes to make it the record's content.
CConfigData::CConfigData(const vt::params::ModuleFormat* format, IOptions* options, ISRAMMgr* store)
    : formatBlock(format),
      itsIOptions(options),
      cMenuFkts(format, nullptr, kSetupNameLength),
      pBuffer(std::make_unique<std::uint8_t[]>(kBufferSize)),
      userBuffer(std::make_unique<std::uint8_t[]>(kUserFileLimit)),
      userRecord(vt::params::UserManagementModule(), userScratch) {
    // The count before this object selects the key: the first object alive uses the base key, a
    // second one beside it the next key.
    const std::uint32_t number = gAlive.fetch_add(1);
    std::uint8_t* block = nullptr;
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kVarKey + number, kVarSize, &block) : -1;
    if (block == nullptr) {
        // Without a persistent block the mirrors live on the heap. They start as zeros and still
        // serve this object, but do not outlast it.
        heapVar = std::make_unique<std::uint8_t[]>(kVarSize);
        block = heapVar.get();
    } else if (found != 0) {
        // Only a result of 0 keeps the block's content; otherwise it is cleared, so leftover bytes
        // are not taken for mirrors.
        std::memset(block, 0, kVarSize);
    }
    pVar = block;
}

// Gives the number back. A successor gets the same block only if it is created after this point.
CConfigData::~CConfigData() { gAlive.fetch_sub(1); }

// ---- links and helpers

vt::params::ValueRecord& CConfigData::SetupRecord() { return vt::params::StateOf(vt::params::SetupModule())->record; }

std::uint8_t* CConfigData::SetupBytes() { return reinterpret_cast<std::uint8_t*>(SetupRecord().Bytes().data()); }

// Null or the working copy's own address selects the working copy itself. Any other setup, which
// must be a full record long, is copied into a member buffer with no byte marked as changed. The
// next call uses that buffer again, so the caller keeps the object's lock while it works with the
// result.
vt::params::ValueRecord CConfigData::SetupToWrite(const std::uint8_t* setup) {
    if (setup == nullptr || setup == SetupBytes()) return SetupRecord();
    const vt::params::ModuleDesc& module = vt::params::SetupModule();
    const auto* bytes = reinterpret_cast<const std::byte*>(setup);
    setupCopy.assign(bytes, bytes + module.recordSize);
    setupCopyChanged.assign(module.changedSize, 0);
    return ValueRecord(module, setupCopy, setupCopyChanged);
}

// Media are numbered 0 to 2. Any other number, or a missing storage link, gives null, which the
// file helpers and ExportFile treat as a failure.
IFileSystem* CConfigData::FileSystem(std::uint16_t medium) const {
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    return storage != nullptr && medium < 3 ? storage->itsIFileSystem.Get(medium) : nullptr;
}

IUserManagement* CConfigData::UserManagement() const {
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    IMainSysMgr* main = storage != nullptr ? storage->GetItsIMainSysMgr() : nullptr;
    return main != nullptr ? main->GetItsIUserManagement() : nullptr;
}

// Takes over the event: it is deleted here if main is not linked or does not accept it, so the
// caller must not touch it afterwards.
void CConfigData::SendToMain(RtEvent* event) {
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    IMainSysMgr* main = storage != nullptr ? storage->GetItsIMainSysMgr() : nullptr;
    if (main == nullptr || !static_cast<RtReactive*>(main)->GenerateDefaultEvent(event)) delete event;
}

void CConfigData::ShowMessage(const char16_t* code, std::uint16_t textId, std::uint32_t kind, std::uint32_t seconds) {
    const vt::params::Language language = formatBlock != nullptr ? formatBlock->language : vt::params::kEnglish;
    const std::u16string_view text = vt::params::GuiText(language, textId);
    PostDisplayMessage(0.0, kind, 1, seconds, text.data(), -1, 0, code);
}

void CConfigData::EnterEvent(std::uint16_t textId, std::uint32_t eventType, std::uint32_t extra) {
    // The event log's language is the main menu's second language byte.
    vt::params::ModuleState* mainMenu = vt::params::StateOf(vt::params::MainMenuModule());
    const vt::params::Language language = mainMenu != nullptr ? mainMenu->format.logLanguage : vt::params::kEnglish;
    const std::u16string_view text = vt::params::GuiText(language, textId);
    PostEvent(0.0, 0, eventType, text.data(), nullptr, nullptr, 1, nullptr, extra);
}

std::uint32_t CConfigData::ReadMediumFile(std::uint16_t medium, const char* name, std::uint8_t* buffer,
                                          std::uint32_t limit) {
    // The whole buffer is cleared, not just the part the file fills, so nothing of an earlier file
    // is left behind a shorter one.
    std::memset(buffer, 0, limit);
    IFileSystem* fileSystem = FileSystem(medium);
    if (fileSystem == nullptr) return 0;
    const char* folder = fileSystem->GetMediumPath();
    // The medium creates a missing file even when it is opened for reading.
    if (!fileSystem->FileExists(name, folder)) return 0;
    // A file larger than the buffer is read only up to the limit; the check of its content is left
    // to the caller.
    const std::uint32_t size = std::min(fileSystem->GetFileSize(name, folder), limit);
    const IFileSystem::Handle handle = fileSystem->OpenFile(name, "r", folder);
    if (handle == IFileFunctions::kInvalidHandle) return 0;
    const std::int32_t read = size == 0 ? 0 : fileSystem->ReadFile(handle, buffer, size);
    fileSystem->CloseFile(handle);
    // A read error gives 0, the same as an absent or empty file.
    return read > 0 ? std::min(static_cast<std::uint32_t>(read), limit) : 0;
}

// Replaces the file and keeps the medium's count of used bytes in step. Replacing 3000 bytes with
// 3200 books -3000 and then +3200, a net growth of 200.
bool CConfigData::WriteMediumFile(IFileSystem* fileSystem, const char* name, const std::uint8_t* data,
                                  std::uint32_t length) {
    if (fileSystem == nullptr) return false;
    const char* folder = fileSystem->GetMediumPath();
    if (fileSystem->FileExists(name, folder)) {
        const std::uint32_t old = fileSystem->GetFileSize(name, folder);
        // The old size is given back only if the file was really deleted.
        if (fileSystem->DeleteFile(name, folder)) fileSystem->AddUsedBytes(-static_cast<std::int64_t>(old));
    }
    const IFileSystem::Handle handle = fileSystem->OpenFile(name, "w", folder);
    if (handle == IFileFunctions::kInvalidHandle) return false;
    // A short write counts as a failure and adds nothing to the used bytes; the handle is closed
    // in both cases.
    const bool complete = fileSystem->WriteFile(handle, data, length) == length;
    if (complete) fileSystem->AddUsedBytes(length);
    fileSystem->CloseFile(handle);
    return complete;
}

void CConfigData::LoadSetupDefaults(ValueRecord& setup) {
    vt::params::LoadFactorySetup(setup, vt::params::kEnglish, false);
}

void CConfigData::LoadUserDefaults() {
    // Cleared first, so values that the defaults do not set are 0 instead of remains of the
    // previous table.
    std::memset(userScratch.values, 0, sizeof(userScratch.values));
    vt::params::LoadUserManagementDefaults(userRecord);
}

// ---- simple operations

std::uint8_t* CConfigData::GetBuffer(std::uint32_t* size) {
    // The caller gets the setup work buffer itself, not a copy, and the next setup operation
    // overwrites it. An image placed here can be passed to ApplySetupImage, which then skips its
    // copy.
    if (size != nullptr) *size = kBufferSize;
    return pBuffer.get();
}

// Decides what the loads use: 0 the file with the mirror as reserve, 1 the mirror alone without
// writing anything back, 2 and above just the defaults.
void CConfigData::SetMode(std::uint8_t value) {
    Lock hold(lock);
    mode = value;
}

void CConfigData::ClearSetupBackup(std::uint16_t value) {
    Lock hold(lock);
    // Values other than 1 do nothing. The file is left alone, so a later load in mode 0 can fill
    // the mirror from it again.
    if (value == 1) std::memset(pVar + kSetupMirror, 0, kSetupFileLimit);
}

void CConfigData::ReserveFlashAreas() {
    Lock hold(lock);
    // Does its work once, and only when the flash is linked. Until then the run-time and unit-data
    // methods work with their mirrors alone.
    if (itsFlash == nullptr || flashReserved) return;
    itsFlash->AllocateSector(kUnitAreaSize, 0, &unitDataArea, 0);
    itsFlash->AllocateSector(kRunTimeAreaSize, 0, &runTimeArea, 0);
    flashReserved = true;
}

// ---- setup

bool CConfigData::LoadSetupLocked() {
    ValueRecord& setup = SetupRecord();
    // The defaults are the whole result in mode 2 and above, and they also remain in place if
    // neither the file nor the mirror passes its check.
    LoadSetupDefaults(setup);
    if (mode >= 2) return true;
    std::uint8_t* buffer = pBuffer.get();
    std::uint8_t* mirror = pVar + kSetupMirror;
    std::uint32_t read = ReadMediumFile(kInternalMedium, kSetupFile, buffer, kSetupFileLimit);
    bool rewrite = false;
    bool fromFile = mode == 0 && CheckParameterFile(buffer, read, nullptr);
    if (fromFile) {
        // A damaged mirror is refreshed from the file as read.
        if (!CheckParameterFile(mirror, kSetupFileLimit, nullptr)) std::memcpy(mirror, buffer, read);
    } else {
        // The mirror has no length of its own, so its full area is passed on and the check has to
        // find the end from the content.
        std::memcpy(buffer, mirror, kSetupFileLimit);
        read = kSetupFileLimit;
        rewrite = true;
    }
    bool result = true;
    if (CheckParameterFile(buffer, read, nullptr)) {
        if (!ApplyPlainFile(setup, buffer, read, kSetupFileLimit)) {
            result = false;
            // A file that passes the check can still fail while being applied. Values taken over
            // by then are wiped by loading the defaults again.
            LoadSetupDefaults(setup);
            rewrite = true;
        }
    } else {
        result = false;
        rewrite = true;
    }
    // Writes the setup now in force to both copies, without a progress display or messages.
    // Outside mode 0 nothing is written, so the stored copies stay as they were.
    if (rewrite && mode == 0) SaveSetupLocked(setup, 0);
    return result;
}

bool CConfigData::LoadSetup(std::uint8_t* setup) {
    // Setup lock first, then the object's lock, as in the other methods that need both; taking
    // them the other way round could deadlock two threads.
    vt::params::SetupLock setupLock = vt::params::LockSetup();
    Lock hold(lock);
    const bool result = LoadSetupLocked();
    vt::params::MarkWorkingCopyLoaded();
    // Copied while both locks are held, so the caller gets one consistent setup. After a failed
    // load these are the defaults.
    if (setup != nullptr) std::memcpy(setup, SetupBytes(), kSetupSize);
    return result;
}

bool CConfigData::SaveSetupLocked(ValueRecord& setup, std::uint8_t showProgress) {
    if (showProgress != 0) {
        if (IProgressDlg* progress = GetItsIProgressDlg()) {
            const std::u16string_view text =
                vt::params::GuiText(formatBlock != nullptr ? formatBlock->language : vt::params::kEnglish, kTextSaving);
            auto* init = new evProgressDlgInit(0, text.data(), nullptr, 0, 5, 0, 1);
            // An event that is not accepted still belongs to this method, so it is deleted here.
            if (!static_cast<RtReactive*>(progress)->GenerateDefaultEvent(init)) delete init;
            auto* show = new evProgressDlgShow();
            if (!static_cast<RtReactive*>(progress)->GenerateDefaultEvent(show)) delete show;
        }
    }
    const std::uint32_t length = BuildPlainFile(setup, pBuffer.get(), kSetupFileLimit);
    // Nothing was built, so mirror and file keep the previous setup.
    if (length == 0) {
        if (showProgress != 0) ShowMessage(u"F316", kTextCannotSaveSetup);
        return false;
    }
    // The mirror first: a file write that fails is repaired from it at the next load.
    std::memcpy(pVar + kSetupMirror, pBuffer.get(), length);
    const bool written = WriteMediumFile(FileSystem(kInternalMedium), kSetupFile, pBuffer.get(), length);
    if (!written && showProgress != 0) ShowMessage(u"F316", kTextCannotSaveSetup);
    // Entered whether or not the file write succeeded, as the mirror holds the new setup by then.
    // The silent repair during a load makes this entry too.
    EnterEvent(kTextSetupChanged, 3, 5);
    if (showProgress != 0) vt::params::LogSetupChanges();
    return written;
}

// A setup other than the working copy is the setup in force changed outside
// the setup menu and the remote edit: the working copy takes it wherever an
// open edit has not written.
bool CConfigData::SaveSetup(const std::uint8_t* setup, std::uint8_t showProgress) {
    vt::params::SetupLock setupLock = vt::params::LockSetup();
    Lock hold(lock);
    ValueRecord record = SetupToWrite(setup);
    const bool saved = SaveSetupLocked(record, showProgress);
    // Runs after the save and only for a setup from outside; the working copy has nothing to take
    // from itself.
    if (setup != nullptr && setup != SetupBytes()) vt::params::TakeSetupInForce(setup);
    return saved;
}

// Builds the form with a header, as used for the exchange files. The returned image points into
// the shared work buffer, so it has to be used before the next setup operation. On failure the
// image is null and the length 0.
bool CConfigData::BuildSetupImage(const std::uint8_t* setup, std::uint8_t** image, std::uint32_t* length) {
    vt::params::SetupLock setupLock = vt::params::LockSetup();
    Lock hold(lock);
    ValueRecord record = SetupToWrite(setup);
    const std::uint32_t built = BuildHeaderFile(record, pBuffer.get(), kSetupFileLimit);
    if (length != nullptr) *length = built;
    if (image != nullptr) *image = built != 0 ? pBuffer.get() : nullptr;
    return built != 0;
}

bool CConfigData::ApplySetupImage(const std::uint8_t* image, std::uint32_t size) {
    if (image == nullptr) return false;
    vt::params::SetupLock setupLock = vt::params::LockSetup();
    Lock hold(lock);
    size = std::min(size, kSetupFileLimit);
    // The source may overlap the work buffer, since GetBuffer hands that buffer out; a move copes
    // with this where a plain copy would not.
    if (image != pBuffer.get()) std::memmove(pBuffer.get(), image, size);
    // Changes the working copy only; storing it takes a separate SaveSetup.
    return ApplyHeaderFile(SetupRecord(), pBuffer.get(), size, kSetupFileLimit);
}

// The file must already be built in the matching buffer, with the lock still held. A length of 0
// stands for a failed build and ends in the same message as a failed write.
bool CConfigData::ExportFile(std::uint16_t medium, std::uint32_t length, bool users) {
    const std::uint8_t* buffer = users ? userBuffer.get() : pBuffer.get();
    IFileSystem* fileSystem = FileSystem(medium);
    bool written = false;
    if (length != 0 && fileSystem != nullptr) {
        const auto present = [&](bool value) {
            users ? fileSystem->IdsFilePresent(true, value) : fileSystem->RpdFilePresent(true, value);
        };
        // The file counts as absent while it is being replaced and as present again only after a
        // complete write, so a partial file is not announced.
        present(false);
        written = WriteMediumFile(fileSystem, users ? kUserExchangeFile : kSetupExchangeFile, buffer, length);
        if (written) present(true);
    }
    if (written) {
        ShowMessage(nullptr, users ? kTextUsersSaved : kTextSetupSaved, 3, 10);
    } else {
        ShowMessage(users ? u"F318" : u"F316", users ? kTextCannotSaveUsers : kTextCannotSaveSetup);
    }
    return written;
}

bool CConfigData::SaveSetupToMedium(std::uint16_t medium, const std::uint8_t* setup) {
    vt::params::SetupLock setupLock = vt::params::LockSetup();
    Lock hold(lock);
    ValueRecord record = SetupToWrite(setup);
    const std::uint32_t length = BuildHeaderFile(record, pBuffer.get(), kSetupFileLimit);
    return ExportFile(medium, length, false);
}

// Main's setup block is fetched under the setup lock, which SaveSetupToMedium then takes again.
// The lock therefore has to allow nesting on one thread.
bool CConfigData::SaveSetupToMediumFromMain(std::uint16_t medium) {
    vt::params::SetupLock setupLock = vt::params::LockSetup();
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    IMainSysMgr* main = storage != nullptr ? storage->GetItsIMainSysMgr() : nullptr;
    std::uint8_t* block = main != nullptr ? main->GetSetupBlock() : nullptr;
    return block != nullptr && SaveSetupToMedium(medium, block);
}

// Brings the setup from the exchange file into force and saves it. The import is always built in
// the working copy; a separate target is filled from there, and only on success.
bool CConfigData::LoadSetupFromMedium(std::uint16_t medium, std::uint8_t* setup) {
    bool imported = false;
    {
        vt::params::SetupLock setupLock = vt::params::LockSetup();
        Lock hold(lock);
        ValueRecord& record = SetupRecord();
        // Imported into the setup in force, the import is built in the
        // working copy, which is then put back with its changed bytes and
        // takes the imported setup wherever an open edit has not written.
        const bool intoSetupInForce = setup != nullptr && setup != SetupBytes();
        std::vector<std::byte> edited;
        std::vector<std::uint8_t> editedChanged;
        if (intoSetupInForce) {
            edited.assign(record.Bytes().begin(), record.Bytes().end());
            editedChanged.assign(record.ChangedBytes().begin(), record.ChangedBytes().end());
        }
        // The import starts from the stored setup, not from unsaved edits, so whatever the file
        // does not set keeps its stored value.
        LoadSetupLocked();
        vt::params::ClearModuleRecordSetup(record);
        vt::params::ClearSetupScanFlags();
        // What the setup was before the import: a failed import leaves it so.
        std::vector<std::byte> before(record.Bytes().begin(), record.Bytes().end());
        const std::uint32_t read = ReadMediumFile(medium, kSetupExchangeFile, pBuffer.get(), kSetupFileLimit);
        imported = ApplyHeaderFile(record, pBuffer.get(), read, kSetupFileLimit);
        if (imported) {
            // Must come before the working copy is put back below, because until then it holds the
            // imported setup.
            if (intoSetupInForce) std::memcpy(setup, SetupBytes(), kSetupSize);
            SaveSetupLocked(record, 1);
        } else {
            // A failed import may already have changed some values, so the record is put back as a
            // whole.
            std::copy(before.begin(), before.end(), record.Bytes().begin());
            vt::params::ClearModuleRecordSetup(record);
            ShowMessage(u"F307", kTextSetupFileDamaged);
        }
        if (intoSetupInForce) {
            std::copy(edited.begin(), edited.end(), record.Bytes().begin());
            std::copy(editedChanged.begin(), editedChanged.end(), record.ChangedBytes().begin());
            // Comes after the edit has been restored: the imported values are merged into that
            // edit and would be lost if the restore came later.
            if (imported) vt::params::TakeSetupInForce(setup);
        }
    }
    // Sent after the locks taken here are released, and only for a successful import. When called
    // through LoadSetupFromMediumToMain, the setup lock is still held by that method.
    if (imported) SendToMain(new evSetupChanged());
    return imported;
}

bool CConfigData::LoadSetupFromMediumToMain(std::uint16_t medium) {
    // Held from fetching main's block until the import has written to it; LoadSetupFromMedium
    // takes the lock a second time inside.
    vt::params::SetupLock setupLock = vt::params::LockSetup();
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    IMainSysMgr* main = storage != nullptr ? storage->GetItsIMainSysMgr() : nullptr;
    std::uint8_t* block = main != nullptr ? main->GetSetupBlock() : nullptr;
    return block != nullptr && LoadSetupFromMedium(medium, block);
}

// ---- users

bool CConfigData::LoadUsersLocked() {
    // Follows the same path as the setup: the defaults are in place first and stay if neither the
    // file nor the mirror can be used.
    LoadUserDefaults();
    if (mode >= 2) return true;
    std::uint8_t* buffer = userBuffer.get();
    std::uint8_t* mirror = pVar + kUserMirror;
    std::uint32_t read = ReadMediumFile(kInternalMedium, kUserFile, buffer, kUserFileLimit);
    bool rewrite = false;
    const bool fromFile = mode == 0 && CheckUserFile(buffer, read, nullptr);
    if (fromFile) {
        // Refreshed with the stored (scrambled) bytes, before they are read.
        if (!CheckUserFile(mirror, kUserFileLimit, nullptr)) std::memcpy(mirror, buffer, read);
    } else {
        // With the file unusable, or in mode 1, the mirror takes its place and is checked in full
        // just as the file would be.
        std::memcpy(buffer, mirror, kUserFileLimit);
        read = kUserFileLimit;
        rewrite = true;
    }
    bool result = true;
    if (CheckUserFile(buffer, read, nullptr)) {
        if (!ApplyPlainFile(userRecord, buffer, read, kUserFileLimit)) {
            result = false;
            LoadUserDefaults();
            rewrite = true;
        }
    } else {
        result = false;
        rewrite = true;
    }
    // Repairs both copies in mode 0. Unlike the setup's repair it leaves no trace in the event
    // log, since SaveUsersLocked makes its entry only when messages are wanted.
    if (rewrite && mode == 0) SaveUsersLocked(0);
    return result;
}

bool CConfigData::LoadUsers(TUserTable* table) {
    Lock hold(lock);
    const bool result = LoadUsersLocked();
    // The table is filled even if the result is false; it then holds the default users.
    if (table != nullptr) std::memcpy(static_cast<void*>(table), userScratch.values, sizeof(TUserTable));
    return result;
}

bool CConfigData::SaveUsersLocked(std::uint8_t showMessages) {
    const std::uint32_t length = BuildPlainFile(userRecord, userBuffer.get(), kUserFileLimit);
    if (length == 0) {
        if (showMessages != 0) ShowMessage(u"F318", kTextCannotSaveUsers);
        return false;
    }
    // Mirror before file, as with the setup: if the file write fails, the next load can still find
    // the new table here.
    std::memcpy(pVar + kUserMirror, userBuffer.get(), length);
    const bool written = WriteMediumFile(FileSystem(kInternalMedium), kUserFile, userBuffer.get(), length);
    if (showMessages != 0) {
        if (written) {
            EnterEvent(kTextUsersModified, 8, 6);
            ShowMessage(nullptr, kTextUsersModified, 3, 10);
        } else {
            ShowMessage(u"F318", kTextCannotSaveUsers);
        }
    }
    return written;
}

bool CConfigData::SaveUsers(const TUserTable* table, std::uint8_t showMessages) {
    if (table == nullptr) return false;
    Lock hold(lock);
    // Replaces the scratch values, which the user record reads when the file is built.
    std::memcpy(userScratch.values, static_cast<const void*>(table), sizeof(TUserTable));
    return SaveUsersLocked(showMessages);
}

bool CConfigData::SaveUsersToMedium(std::uint16_t medium, const TUserTable* table) {
    if (table == nullptr) return false;
    Lock hold(lock);
    // Uses the same scratch values as a normal save, but neither the internal file nor the mirror
    // changes. Later loads start from the defaults, so this table does not leak into them.
    std::memcpy(userScratch.values, static_cast<const void*>(table), sizeof(TUserTable));
    const std::uint32_t length = BuildHeaderFile(userRecord, userBuffer.get(), kUserFileLimit);
    return ExportFile(medium, length, true);
}

bool CConfigData::SaveUsersToMediumFromUserManagement(std::uint16_t medium) {
    IUserManagement* users = UserManagement();
    if (users == nullptr) return false;
    auto table = std::make_unique<TUserTable>();
    // The table is copied before the object's lock is taken, so the two locks are not held
    // together.
    users->CopyUserTable(*table);
    return SaveUsersToMedium(medium, table.get());
}

bool CConfigData::LoadUsersFromMedium(std::uint16_t medium, TUserTable* table) {
    bool imported = false;
    {
        Lock hold(lock);
        // The stored table is the base on which the exchange file is applied.
        LoadUsersLocked();
        const std::uint32_t read = ReadMediumFile(medium, kUserExchangeFile, userBuffer.get(), kUserFileLimit);
        imported = ApplyHeaderFile(userRecord, userBuffer.get(), read, kUserFileLimit);
        if (imported) {
            // Filled only after a successful import; otherwise the caller's table keeps its
            // content, and nothing is saved.
            if (table != nullptr) std::memcpy(static_cast<void*>(table), userScratch.values, sizeof(TUserTable));
            SaveUsersLocked(1);
        } else {
            ShowMessage(u"F306", kTextUserFileDamaged, 0, 3600);
        }
    }
    // Sent once the lock is released, so main does not receive the event while this object is
    // locked.
    if (imported) SendToMain(new evUsersChanged());
    return imported;
}

bool CConfigData::LoadUsersFromMediumToUserManagement(std::uint16_t medium) {
    IUserManagement* users = UserManagement();
    if (users == nullptr) return false;
    // The import goes into a table of its own, so user management keeps its current users if the
    // file is unusable.
    auto table = std::make_unique<TUserTable>();
    if (!LoadUsersFromMedium(medium, table.get())) return false;
    // Handed in after the object's lock is let go: user management takes its own.
    users->ReplaceUserTable(*table);
    return true;
}

// ---- flash areas

bool CConfigData::LoadRunTimes(std::uint8_t* runTimes) {
    Lock hold(lock);
    auto flashCopy = std::make_unique<std::uint8_t[]>(kRunTimeAreaSize);
    std::uint8_t* buffer = flashCopy.get();
    // Zeros stand in for the flash if it is not linked or its area is not reserved yet.
    std::memset(buffer, 0, kRunTimeAreaSize);
    if (itsFlash != nullptr && flashReserved) itsFlash->Read(runTimeArea, kRunTimeAreaSize, buffer);
    const std::uint8_t* newest = nullptr;
    for (std::uint32_t slot = 0; slot < kRunTimeSlots; ++slot) {
        const std::uint8_t* record = buffer + slot * kRunTimeRecordSize;
        // Records are expected without gaps from slot 0, and the last valid one before the first
        // invalid one is the newest. With slots 0 to 2 valid and slot 3 not, slot 2 is taken;
        // anything behind slot 3 is ignored.
        if (!IsValidRunTimeRecord(record)) break;
        newest = record;
    }
    bool restore = false;
    if (newest == nullptr) {
        restore = true;
        // The mirror is consulted only when the flash has no valid record at all, even if it might
        // be newer.
        if (IsValidRunTimeRecord(pVar + kRunTimeMirror)) newest = pVar + kRunTimeMirror;
    }
    std::uint8_t found[kRunTimeRecordSize]{};
    if (newest != nullptr) std::memcpy(found, newest, kRunTimeRecordSize);
    // The CRC is copied along with the counters, so the caller's buffer has to hold a whole
    // record, not just the 120 data bytes.
    if (runTimes != nullptr) std::memcpy(runTimes, found, kRunTimeRecordSize);
    // Also done if the mirror was invalid: the zeroed counters then become a valid record, and the
    // next load succeeds although this one reports false.
    if (restore) SaveCountersLocked(found);
    return newest != nullptr;
}

bool CConfigData::SaveCountersLocked(const std::uint8_t* counters) {
    if (counters == nullptr) {
        ShowMessage(u"F315", kTextCannotSaveRunTimes);
        return false;
    }
    std::uint8_t record[kRunTimeRecordSize];
    std::memcpy(record, counters, kRunTimeSize);
    // The CRC is computed afresh over the 120 data bytes, so callers need to supply only the
    // counters.
    StoreLE16(record + kRunTimeSize, CalcCrc16(record, kRunTimeSize, 0xFFFF));
    // The mirror is written before the flash is erased. If power fails between erasing and
    // programming, the next load finds the counters here.
    std::memcpy(pVar + kRunTimeMirror, record, kRunTimeRecordSize);
    if (itsFlash != nullptr && flashReserved) {
        // Flash has to be erased before it can be programmed anew. The erase drops the older
        // records, and the new one goes to slot 0.
        itsFlash->EraseAt(runTimeArea);
        itsFlash->Program(runTimeArea, kRunTimeRecordSize, record);
    }
    return true;
}

bool CConfigData::SaveCounters(const std::uint8_t* counters) {
    Lock hold(lock);
    return SaveCountersLocked(counters);
}

bool CConfigData::LoadUnitData(std::uint8_t* unitData, std::uint8_t* startScreen) {
    Lock hold(lock);
    auto flashCopy = std::make_unique<std::uint8_t[]>(kUnitAreaSize);
    std::uint8_t* buffer = flashCopy.get();
    std::memset(buffer, 0, kUnitAreaSize);
    if (itsFlash != nullptr && flashReserved) itsFlash->Read(unitDataArea, kUnitAreaSize, buffer);
    const std::uint8_t* area = nullptr;
    bool restore = false;
    // Flash first, then the mirror, both judged by the same test because the mirror is an exact
    // image of the area.
    if (IsValidUnitArea(buffer)) {
        area = buffer;
    } else {
        restore = true;
        if (IsValidUnitArea(pVar + kUnitMirror)) area = pVar + kUnitMirror;
    }
    auto unit = std::make_unique<std::uint8_t[]>(kUnitDataSize + kStartScreenSize);
    if (area != nullptr) {
        // Skips the length word. Unit data and start screen lie directly behind each other in the
        // area, so one copy takes both.
        std::memcpy(unit.get(), area + 4, kUnitDataSize + kStartScreenSize);
    } else {
        std::memset(unit.get(), '0', 11);  // the serial number's eleven digits
    }
    if (unitData != nullptr) std::memcpy(unitData, unit.get(), kUnitDataSize);
    if (startScreen != nullptr) std::memcpy(startScreen, unit.get() + kUnitDataSize, kStartScreenSize);
    // Rewrites mirror and flash from whatever was found, which may be the default with its zero
    // digits. The result still tells the caller that no valid copy existed.
    if (restore) SaveUnitDataLocked(unit.get(), unit.get() + kUnitDataSize);
    return area != nullptr;
}

bool CConfigData::SaveUnitDataLocked(const std::uint8_t* unitData, const std::uint8_t* startScreen) {
    // Both parts are required because the area is always rewritten as a whole, under one CRC.
    if (unitData == nullptr || startScreen == nullptr) {
        ShowMessage(u"F317", kTextCannotSaveUnitData);
        return false;
    }
    auto flashCopy = std::make_unique<std::uint8_t[]>(kUnitAreaSize);
    std::uint8_t* buffer = flashCopy.get();
    std::memset(buffer, 0, kUnitAreaSize);
    StoreLE32(buffer, kUnitDataLength);
    std::memcpy(buffer + 4, unitData, kUnitDataSize);
    std::memcpy(buffer + 4 + kUnitDataSize, startScreen, kStartScreenSize);
    // Computed last, as it covers the length word and both parts; any later change to the buffer
    // would make the area invalid.
    StoreLE16(buffer + kUnitDataLength - 2, CalcCrc16(buffer, kUnitDataLength - 2, 0xFFFF));
    // Stored before the erase for the same reason as the counters: one complete copy exists at
    // every moment.
    std::memcpy(pVar + kUnitMirror, buffer, kUnitAreaSize);
    if (itsFlash != nullptr && flashReserved) {
        itsFlash->EraseAt(unitDataArea);
        itsFlash->Program(unitDataArea, kUnitAreaSize, buffer);
    }
    return true;
}

bool CConfigData::SaveUnitData(const std::uint8_t* unitData, const std::uint8_t* startScreen) {
    Lock hold(lock);
    return SaveUnitDataLocked(unitData, startScreen);
}

}  // namespace vt::storage
