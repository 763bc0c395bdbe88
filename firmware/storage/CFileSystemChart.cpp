// The file system's state chart: the root state Active with three orthogonal
// regions, readiness, lock and handling. Every event is offered to the
// handling region, then the lock region, then the readiness region; a region
// takes a timeout only by its own id, and leaving a state cancels its timeout.

#include "firmware/core/Events.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "framework/RtTimeout.hpp"

namespace vt::storage {

// The thread is started only after the reactive base reports that the chart began; on false no
// thread runs and the caller gets the failure back.
bool CFileSystem::StartBehaviour() {
    const bool started = RtReactive::StartBehaviour();
    if (started) RtThread::StartWithFlag(0);
    return started;
}

// DispatchEvent returns 0 while root is not 1, so the chart takes no event until this has run. The
// regions are set without entry actions: no timeout is running yet.
void CFileSystem::EnterDefaultState() {
    root = 1;
    readiness = kNotReady;
    lockState = kUnlocked;
    handling = kIdle;
}

void CFileSystem::StartTimeout(std::uint16_t id, std::uint32_t ms) {
    RtThread::ScheduleTimeout(ms, id, static_cast<RtReactive*>(this));
}

void CFileSystem::StopTimeout(std::uint16_t id) { RtThread::CancelTimeout(id, static_cast<RtReactive*>(this)); }

int CFileSystem::DispatchEvent(std::int16_t id) {
    if (root != 1) return 0;
    std::uint16_t timeoutId = 0;
    // timeoutId stays 0 for other events, and the timeout ids start at 1, so the comparisons in
    // the regions cannot match by accident. The cast is valid only for the timeout event.
    if (id == kRtTimeoutEventId) timeoutId = static_cast<RtTimeout*>(GetCurrentEvent())->GetTimeoutId();
    // The delayed end of a job belongs to no region.
    if (timeoutId == kFinishDelay) {
        FinishDelayed();
        return 1;
    }
    // The results are joined with |= and not with ||, which would stop at the first region that
    // consumed the event and hide it from the others.
    int consumed = DispatchHandling(id, timeoutId);
    consumed |= DispatchLock(id, timeoutId);
    consumed |= DispatchReadiness(id, timeoutId);
    return consumed;
}

int CFileSystem::DispatchHandling(std::int16_t id, std::uint16_t timeoutId) {
    switch (handling.load()) {
        case kIdle:
            if (id != evStartMediaHandling::kId) return 0;
            // The internal medium goes to a state that takes no events, so neither its insertion
            // nor its removal is polled here. An external one waits for evStartMediaRecognition.
            handling = mediumIndex == 0 ? kInternalMedium : kWaitRecognition;
            return 1;
        case kWaitRecognition:
            if (id != evStartMediaRecognition::kId) return 0;
            StartTimeout(kInsertionPoll, kPollMs);
            handling = kRecognising;
            return 1;
        case kRecognising:
            if (timeoutId != kInsertionPoll) return 0;
            if (!CheckInserted()) {
                // A poll is armed for one expiry, so each branch has to arm the next one; a branch
                // without it would leave the region standing still.
                StartTimeout(kInsertionPoll, kPollMs);
            } else if (!UpdateSpace() || !RecogniseContent()) {
                // UpdateSpace runs first, and when it fails RecogniseContent is not called at all.
                // Either failure is reported once here, since the region then waits for removal
                // instead of trying again every 500 ms.
                ReportAccessError();
                StartTimeout(kFailedPoll, kPollMs);
                handling = kRecognitionFailed;
            } else {
                StartTimeout(kPresencePoll, kPollMs);
                handling = kMediumPresent;
            }
            return 1;
        case kRecognitionFailed:
            if (timeoutId != kFailedPoll) return 0;
            if (!CheckRemoved()) {
                StartTimeout(kFailedPoll, kPollMs);
            } else {
                StartTimeout(kInsertionPoll, kPollMs);
                handling = kRecognising;
            }
            return 1;
        case kMediumPresent:
            if (id == evStartCopyToExtMedium::kId) {
                const auto* start = static_cast<const evStartCopyToExtMedium*>(GetCurrentEvent());
                // kCopying takes no timeout, so the presence poll ends here and is armed again
                // when the copy is over.
                StopTimeout(kPresencePoll);
                handling = kCopying;
                StartCopy(start->addOpenBlock != 0, start->wholeMemory != 0);
                return 1;
            }
            if (timeoutId != kPresencePoll) return 0;
            if (!CheckRemoved()) {
                StartTimeout(kPresencePoll, kPollMs);
            } else {
                StartTimeout(kInsertionPoll, kPollMs);
                handling = kRecognising;
            }
            return 1;
        case kCopying:
            // Removal is not polled while copying; MediumPresent notices it afterwards.
            if (id == evStartCopyToExtMedium::kId) {
                // A job asked for while a copy runs (the memory's, while a new
                // internal file updates the card) follows that copy, so it is
                // neither lost nor ended by the other copy's end.
                const auto* start = static_cast<const evStartCopyToExtMedium*>(GetCurrentEvent());
                // Several requests merge into one following job. If one asks for the open block
                // and a later one for the whole memory, that job runs with both flags set.
                pendingIncludeNewest = pendingIncludeNewest || start->addOpenBlock != 0;
                pendingRangeMode = pendingRangeMode || start->wholeMemory != 0;
                copyPending = true;
                return 1;
            }
            if (id != evCTECopyFile::kId) return 0;
            // One file is copied per evCTECopyFile, and CopyFile posts the next one, so lock and
            // readiness events get their turn between two files.
            if (HasMoreToCopy()) {
                CopyFile();
            } else if (copyPending) {
                copyPending = false;
                CloseAllFiles();
                // The range held for the finished job would otherwise limit a following job that
                // did not ask for one; a following range job still needs it.
                if (!pendingRangeMode) ClearCopyRange();
                StartCopy(pendingIncludeNewest, pendingRangeMode);
                pendingIncludeNewest = pendingRangeMode = false;
            } else {
                EndCopy();
                StartTimeout(kPresencePoll, kPollMs);
                handling = kMediumPresent;
            }
            return 1;
        default:
            return 0;  // InternalMedium takes no events
    }
}

int CFileSystem::DispatchLock(std::int16_t id, std::uint16_t timeoutId) {
    if (lockState == kUnlocked) {
        if (id != evLock::kId) return 0;
        SetLocked(true);
        StartTimeout(kLockTimeout, kLockMs);
        lockState = kLocked;
        return 1;
    }
    if (id == evUnlock::kId) {
        StopTimeout(kLockTimeout);
        SetLocked(false);
        lockState = kUnlocked;
        return 1;
    }
    if (id == evLockReset::kId) {
        // The running timeout is cancelled first, so the full 30 s count from this event and the
        // older expiry cannot end the lock early.
        StopTimeout(kLockTimeout);
        StartTimeout(kLockTimeout, kLockMs);
        return 1;
    }
    if (timeoutId == kLockTimeout) {
        // The named readout that the lock guards ends with it.
        SetLocked(false);
        CancelReadout();
        lockState = kUnlocked;
        return 1;
    }
    return 0;
}

int CFileSystem::DispatchReadiness(std::int16_t id, std::uint16_t timeoutId) {
    switch (readiness.load()) {
        case kNotReady:
            if (id != evMediaReady::kId) return 0;
            ready = true;
            SetFamiliesReady(true);
            // Unless evReadyForSave comes earlier, the medium counts as ready for saving after
            // 300000 ms, that is 5 minutes. HasMoreToCopy refuses to copy before that.
            StartTimeout(kReadyTimeout, kReadyForSaveMs);
            readiness = kReady;
            return 1;
        case kReady:
            if (timeoutId == kReadyTimeout || id == evReadyForSave::kId) {
                if (id == evReadyForSave::kId) StopTimeout(kReadyTimeout);
                readyForSave = true;
                readiness = kReadyForSave;
                return 1;
            }
            if (id == evMediaNotReady::kId) {
                // A timeout left running could expire in a later kReady period and cut its 5
                // minutes short.
                StopTimeout(kReadyTimeout);
                ready = false;
                SetFamiliesReady(false);
                readiness = kNotReady;
                return 1;
            }
            return 0;
        case kReadyForSave:
            if (id != evMediaNotReady::kId) return 0;
            ready = false;
            // Clearing this flag also makes HasMoreToCopy answer false, so a running copy ends at
            // its next evCTECopyFile.
            readyForSave = false;
            SetFamiliesReady(false);
            readiness = kNotReady;
            return 1;
        default:
            return 0;
    }
}

}  // namespace vt::storage
