// The memory's jobs on the SD card and the USB stick (the media-job region of
// its chart): update, save all or a period, the setup and the user table to
// and from a medium, clearing and removal. The copying itself runs on the
// medium's file system, which answers evExtMediumSavedAllDone when it ends.
// Everything here runs on the memory's thread.

#include <cstdio>
#include <cstring>
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IExtMediumCtrl.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CMemory.hpp"
#include "framework/RtTimeout.hpp"

namespace vt::storage {

// Runs one job at a time on an external medium, driven by jobState. While idle, each request event
// goes to its Job method, which either ends at once with evExtMediumJobDone or leaves the state at
// copying or awaiting removal. A copy ends when evExtMediumSavedAllDone names the medium in
// currentExtMedium; a removal ends with an answer for that medium or with the timeout. Return
// value 1 means the event was consumed, 0 that it was not, so a new request during a running job
// comes back with 0 and is not kept here.
int CMemory::DispatchMediaJobs(std::int16_t id) {
    RtEvent* event = GetCurrentEvent();
    // The cast holds only for a timeout event, so the id is checked first. With any other event
    // timeoutId stays 0 and must not match kRemovalTimeout.
    const std::uint16_t timeoutId =
        id == kRtTimeoutEventId && event != nullptr ? static_cast<RtTimeout*>(event)->GetTimeoutId() : 0;
    switch (jobState.load()) {
        case kJobIdle:
            switch (id) {
                case evExtMediumUpdate::kId: {
                    const auto& e = *static_cast<const evExtMediumUpdate*>(event);
                    JobUpdate(e.medium, e.copyFlag);
                    return 1;
                }
                case evExtMediumSaveCompleteMemory::kId:
                    JobSaveMemory(static_cast<const evExtMediumSaveCompleteMemory*>(event)->medium, false, 0, 0);
                    return 1;
                case evExtMediumSaveRange::kId: {
                    const auto& e = *static_cast<const evExtMediumSaveRange*>(event);
                    JobSaveMemory(e.medium, true, e.startTime, e.endTime);
                    return 1;
                }
                case evExtMediumSaveSetup::kId:
                    JobSetupOrUsers(id, static_cast<const evExtMediumSaveSetup*>(event)->medium);
                    return 1;
                case evExtMediumLoadSetup::kId:
                    JobSetupOrUsers(id, static_cast<const evExtMediumLoadSetup*>(event)->medium);
                    return 1;
                case evExtMediumSaveUser::kId:
                    JobSetupOrUsers(id, static_cast<const evExtMediumSaveUser*>(event)->medium);
                    return 1;
                case evExtMediumLoadUser::kId:
                    JobSetupOrUsers(id, static_cast<const evExtMediumLoadUser*>(event)->medium);
                    return 1;
                case evExtMediumDelete::kId:
                    JobDelete(static_cast<const evExtMediumDelete*>(event)->medium);
                    return 1;
                case evExtMediumRemove::kId:
                    JobRemove(static_cast<const evExtMediumRemove*>(event)->medium);
                    return 1;
                default:
                    return 0;
            }
        case kCopyRunning:
            // Only the end of this job's medium: the other medium's copies
            // (a new internal file updates the SD card) end on their own.
            if (id != evExtMediumSavedAllDone::kId ||
                static_cast<const evExtMediumSavedAllDone*>(event)->medium != currentExtMedium.load())
                return 0;
            // The flag was stored when the job began: an update takes it from its request, a save
            // sets it to 1.
            if (CFileSystem* fs = GetFileSystem(currentExtMedium.load())) fs->FinishJob(jobMessageFlag != 0);
            jobState = kJobIdle;
            return 1;
        case kAwaitRemoval:
            if (id == evExtMediumNotRemoved::kId) {
                AnswerRemoval(static_cast<const evExtMediumNotRemoved*>(event)->medium, true);
                return 1;
            }
            if (id == evExtMediumRemoved::kId) {
                AnswerRemoval(static_cast<const evExtMediumRemoved*>(event)->medium, false);
                return 1;
            }
            if (timeoutId == kRemovalTimeout) {
                // No answer: the medium is taken back into use.
                const std::uint32_t medium = currentExtMedium.load();
                // Undoes what JobRemove did: the busy mark goes, and the controller and the file
                // system both hear that the medium is there. The state returns to idle even if the
                // file system is gone, otherwise no further job could start.
                if (CFileSystem* fs = GetFileSystem(medium)) {
                    fs->SetBusy(false);
                    SendTo(GetItsIExtMediumCtrl(), new (std::nothrow) evExtMediumRecognized(medium));
                    SendTo(fs, new (std::nothrow) evMediaReady());
                    fs->SetLed(true);
                }
                jobState = kJobIdle;
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// Drops whatever job is under way without sending a job-done answer. Both tests read jobState, so
// it may be reset only after them.
void CMemory::LeaveMediaJobs() {
    if (jobState.load() == kAwaitRemoval) StopRemovalWait();
    // A period chosen for the running job ends with it.
    if (jobState.load() == kCopyRunning && internalFamily[kDataRing] != nullptr)
        internalFamily[kDataRing]->ClearCopyRange(currentExtMedium.load());
    jobState = 0;
}

// Gives the file system only for medium 1 or 2 and only while it is ready. Medium 0 is turned down
// although the array has a place for it, so callers need just the null check.
CFileSystem* CMemory::ExtMedium(std::uint32_t medium) const {
    if (medium != 1 && medium != 2) return nullptr;
    CFileSystem* fs = fileSystem[medium];
    return fs != nullptr && fs->IsMediumReady() ? fs : nullptr;
}

void CMemory::SendJobDone() { SendTo(GetItsIExtMediumCtrl(), new (std::nothrow) evExtMediumJobDone()); }

// Shared end of the update and save jobs. The caller must have set currentExtMedium before,
// because the end of the copy is recognised by it. The range flag tells the file system whether a
// period set on the data ring applies.
void CMemory::StartMediumCopy(CFileSystem& medium, bool range) {
    SendTo(&medium, new (std::nothrow) evReadyForSave());
    SendTo(&medium, new (std::nothrow) evStartCopyToExtMedium(1, range ? 1 : 0));
    jobState = kCopyRunning;
}

// Copies without deleting anything on the medium first, unlike JobSaveMemory. If the medium is not
// ready, the requester still gets its job-done answer and the state stays idle.
void CMemory::JobUpdate(std::uint32_t medium, std::uint8_t messageFlag) {
    CFileSystem* fs = ExtMedium(medium);
    if (fs == nullptr) {
        SendJobDone();
        return;
    }
    currentExtMedium = medium;
    jobMessageFlag = messageFlag;
    fs->SetJobKind(CFileSystem::kJobUpdate);
    // Brings the records of the still open block into the files, so that the copy started next
    // includes them.
    FlushDataBlock();
    StartMediumCopy(*fs, false);
    fs->ResetRecognitionDelay();
}

// The deletion runs in this one handler: a full card delays the recording
// events queued behind it.
void CMemory::DeleteMediumRecords(CFileSystem& medium) {
    medium.GetDataFile()->DeleteAllFiles();
    medium.GetCsvEventFile()->DeleteAllFiles();
    for (std::uint32_t i = 0; i < CFileSystem::kAnalyses; ++i) medium.GetCsvAnalysisFile(i)->DeleteAllFiles();
    for (std::uint32_t i = 0; i < CFileSystem::kCsvGroups; ++i) medium.GetCsvGroupFile(i)->DeleteAllFiles();
    // CSV files that no family claims go too.
    const char* folder = medium.GetRecDataPath();
    TFindContext context;
    TFindEntry found{};
    // The name field carries the search pattern into the first call and the found file's name out
    // of it.
    std::snprintf(found.name, sizeof found.name, "%s", "*.csv");
    for (bool more = medium.FindFile(&context, &found, 0, folder); more;
         more = medium.FindFile(&context, &found, 1, folder)) {
        // Used space shrinks only when the deletion succeeded. The size is made signed before it
        // is negated: a file of 4096 bytes adds -4096, where an unsigned value would wrap to a
        // huge number.
        if (medium.DeleteFile(found.name, folder)) medium.AddUsedBytes(-static_cast<std::int64_t>(found.size));
    }
    // Mode 0 began the search and mode 1 went on with it; mode 2 ends it, also when no file
    // matched.
    medium.FindFile(&context, nullptr, 2, folder);
}

// Replaces the records on the medium with the internal ones, either all or those from start to
// end. The bounds are used only with range set; the full save passes 0 for both.
void CMemory::JobSaveMemory(std::uint32_t medium, bool range, std::uint64_t start, std::uint64_t end) {
    CFileSystem* fs = ExtMedium(medium);
    CFileType* source = internalFamily[kDataRing];
    if (fs == nullptr || source == nullptr) {
        SendJobDone();
        return;
    }
    currentExtMedium = medium;
    jobMessageFlag = 1;
    fs->SetJobKind(CFileSystem::kJobSave);
    // Runs before the period is looked up, so the old records are gone from the medium even when
    // no file holds the period.
    DeleteMediumRecords(*fs);
    FlushDataBlock();
    if (!range) {
        source->ResetCopyPosition(medium);
    } else if (!source->SetCopyRange(medium, start, end)) {
        // No file holds the period: nothing to copy, the job ends as a copy would.
        fs->FinishJob(true);
        return;
    }
    StartMediumCopy(*fs, range);
}

// Hands the work to the configuration data in direct calls, so no state is entered. Job done is
// sent in every case, also without configuration data or with a medium number too high; it says
// that the job ended, not that it succeeded.
void CMemory::JobSetupOrUsers(std::int16_t id, std::uint32_t medium) {
    IConfigData* config = GetItsIConfigData();
    if (config != nullptr && medium <= IConfigData::kUSBStick) {
        const auto m = static_cast<std::uint16_t>(medium);
        switch (id) {
            case evExtMediumSaveSetup::kId:
                config->SaveSetupToMediumFromMain(m);
                break;
            case evExtMediumLoadSetup::kId:
                config->LoadSetupFromMediumToMain(m);
                break;
            case evExtMediumSaveUser::kId:
                config->SaveUsersToMediumFromUserManagement(m);
                break;
            case evExtMediumLoadUser::kId:
                config->LoadUsersFromMediumToUserManagement(m);
                break;
            default:
                break;
        }
    }
    SendJobDone();
}

// Clears the whole medium within this call and answers at once, so the job state is not touched.
void CMemory::JobDelete(std::uint32_t medium) {
    if (CFileSystem* fs = ExtMedium(medium)) fs->ClearMedium();
    SendJobDone();
}

// Asks only that the file system exists, not that the medium is ready as ExtMedium would, so a
// medium that is not ready can be removed too. The job-done answer is sent here only when there is
// no file system.
void CMemory::JobRemove(std::uint32_t medium) {
    CFileSystem* fs = medium == 1 || medium == 2 ? fileSystem[medium] : nullptr;
    if (fs == nullptr) {
        SendJobDone();
        return;
    }
    currentExtMedium = medium;
    jobMessageFlag = 0;
    fs->SetJobKind(CFileSystem::kJobRemove);
    fs->FinishJob(false);
    fs->Eject();
    // The busy mark stays until AnswerRemoval or the timeout branch takes it away.
    fs->SetBusy(true);
    StartRemovalWait();
    jobState = kAwaitRemoval;
}

// Handles both answers, removed and not removed. The medium in the answer may be another than the
// one waited for: its file system is updated all the same, but the wait goes on.
void CMemory::AnswerRemoval(std::uint32_t medium, bool notRemoved) {
    StopRemovalWait();
    if (medium < kMedia && fileSystem[medium] != nullptr) {
        CFileSystem* fs = fileSystem[medium];
        fs->SetBusy(false);
        if (notRemoved) {
            SendTo(fs, new (std::nothrow) evMediaReady());
            fs->SetLed(true);
        }
    }
    // Example: the job waits for medium 1 and an answer for medium 2 arrives. Medium 2 is
    // released, the state stays at awaiting removal and the timer starts again with the full
    // kRemovalWaitMs.
    if (medium == currentExtMedium.load()) {
        jobState = kJobIdle;
    } else {
        StartRemovalWait();
    }
}

void CMemory::StartRemovalWait() {
    RtThread::ScheduleTimeout(kRemovalWaitMs, kRemovalTimeout, static_cast<RtReactive*>(static_cast<IMemory*>(this)));
}

// Has to name the same timeout number and the same receiver, reached through IMemory, as
// StartRemovalWait; otherwise the running timeout would not be the one cancelled.
void CMemory::StopRemovalWait() {
    RtThread::CancelTimeout(kRemovalTimeout, static_cast<RtReactive*>(static_cast<IMemory*>(this)));
}

}  // namespace vt::storage
