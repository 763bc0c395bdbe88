/*
 * Estimates how long a storage medium lasts by simulating the sizes of the records a setup would
 * write, without writing any. Payload sizes are worked out from the configuration snapshot, then
 * one record at a time is packed into imaginary blocks, and the bytes counted are set against the
 * space of each medium. StartSimulation has to come before the first record and CountOpenBlock
 * after the last, since the block fill and the byte count are members shared by both estimates.
 * The public estimates hold the mutex throughout, so the helpers that touch this state take no
 * lock themselves.
 */
#include "firmware/storage/CStorageCalculator.hpp"

#include <limits>

#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CGroupStorage.hpp"
#include "firmware/storage/IDataFamilySpace.hpp"
#include "firmware/storage/IStorageUserSource.hpp"
#include "firmware/storage/TGroupSamples.hpp"
#include "framework/rtcontainers.hpp"

namespace vt::storage {

namespace {

// Seconds between two results, by analysis setting: 0 and 1 (off, externally
// controlled) are not simulated.
constexpr uint32_t kAnalysisIntervals[CStorageCalculator::kAnalysisSettings] = {
    0,     0,      60,     120,    180,    240,    300,    600,     900,       1'800,     3'600,
    7'200, 10'800, 14'400, 21'600, 28'800, 43'200, 86'400, 604'800, 2'592'000, 31'536'000};

constexpr int32_t kValueEntry = 5;          // a value and its status
constexpr int32_t kMinMaxEntry = 9;         // two values and a status
constexpr int32_t kAnalysisBase = 21;       // period, period word, flags
constexpr int32_t kAnalysisTexts = 150;     // with three texts
constexpr int32_t kAnalysisAllTexts = 182;  // with the two more
constexpr int32_t kAnalysisValue = 30;
constexpr int32_t kAnalysisQuantity = 17;
constexpr int32_t kAnalysisTwoValues = 18;
constexpr int16_t kNone = -1;

// A record's bytes with its two length fields: one byte each below 256.
int32_t RecordSize(int32_t length) { return length < 256 ? length + 2 : length + 6; }

// The lower bound also keeps kNone out, as it is negative.
bool IsAnalog(int16_t channel) { return channel >= 0 && channel < kAnalogChannels; }

}  // namespace

// Only the links are cleared: the linked objects are not owned here and nothing is deleted.
CStorageCalculator::~CStorageCalculator() {
    itsCConfigBlock = nullptr;
    snapshotLock = nullptr;
    for (IDataFamilySpace*& link : itsCFileSystem) link = nullptr;
    itsIUserManagement = nullptr;
}

// The rate indexes are copied, but the snapshot and its lock are kept as pointers, so both must
// stay valid for as long as estimates may run.
void CStorageCalculator::SetConfiguration(const CConfigBlock* snapshot, const uint32_t (&rateIndexes)[kSignalGroups],
                                          RtProtected* lock) {
    std::lock_guard guard(mutex);
    itsCConfigBlock = snapshot;
    snapshotLock = lock;
    for (int g = 0; g < kSignalGroups; ++g) rateIndex[g] = rateIndexes[g];
}

// The order of the calls decides the medium: the first file system takes index 0, which the
// estimates treat as the internal one, and the next takes index 1, the SD figures. Once all links
// are taken, a further one is ignored.
void CStorageCalculator::AddFileSystem(IDataFamilySpace* fileSystem) {
    std::lock_guard guard(mutex);
    for (IDataFamilySpace*& link : itsCFileSystem) {
        if (link == nullptr) {
            link = fileSystem;
            return;
        }
    }
}

void CStorageCalculator::SetUserSource(IStorageUserSource* source) {
    std::lock_guard guard(mutex);
    itsIUserManagement = source;
}

// The count left by the last estimate of either kind, before the factor for CSV, which
// CalcStorageTime applies to a copy only.
int32_t CStorageCalculator::GetCountedBytes() {
    std::lock_guard guard(mutex);
    return countedBytes;
}

uint32_t CStorageCalculator::AnalysisInterval(uint32_t setting) {
    return setting < kAnalysisSettings ? kAnalysisIntervals[setting] : 0;
}

// Payload of one record of the group, summed over its occupied slots. Outside a fast group, two
// analog channels in mode 0, one in mode 4 and one digital state give 5 + 5 + 9 + 1 = 20 bytes.
int32_t CStorageCalculator::GroupPayload(const CConfigBlock& snapshot, bool fast, uint16_t group) {
    if (group >= kSignalGroups) return 0;
    int32_t payload = 0;
    for (uint16_t slot = 0; slot < kSlotsPerGroup; ++slot) {
        const auto channel = static_cast<int16_t>(snapshot.GetChannelOfSlot(group, slot));
        if (channel == kNone) continue;
        if (IsAnalog(channel) || snapshot.IsMathValue(channel)) {
            // A fast group stores single samples, whatever the channel's mode.
            const uint32_t mode = fast ? 0 : snapshot.GetStorageMode(channel);
            // Mode 5 and modes above 6 add no bytes.
            if (mode <= 3 || mode == 6) {
                payload += kValueEntry;
            } else if (mode == 4) {
                payload += kMinMaxEntry;
            }
        } else if (snapshot.IsDigitalState(channel) || snapshot.IsMathState(channel)) {
            payload += fast ? 2 : 1;
        }
    }
    return payload;
}

int32_t CStorageCalculator::AnalysisPayload(const CConfigBlock& snapshot, uint16_t analysis) {
    if (analysis >= kAnalyses) return 0;
    const TStorageConfigImage& image = snapshot.GetImage();
    const uint8_t flags = image.analysis.flags[analysis];
    // Bit 1 outranks bit 0, so flags of 3 give 182, not 150.
    int32_t payload = (flags & 2) != 0 ? kAnalysisAllTexts : (flags & 1) != 0 ? kAnalysisTexts : kAnalysisBase;
    for (int16_t channel = 0; channel < kAnalogChannels; ++channel) {
        if (snapshot.GetSignalRange(channel) == 0) continue;
        payload += kAnalysisValue + (snapshot.HasIntegral(channel) ? kAnalysisQuantity : 0);
    }
    for (int16_t channel = kFirstDigitalChannel; channel < kFirstDigitalChannel + kDigitalChannels; ++channel) {
        if (snapshot.IsDigitalCounter(channel)) payload += kAnalysisTwoValues;
    }
    for (int i = 0; i < kMathChannels; ++i) {
        const uint8_t kind = image.math[i].mathKind;
        // Kinds 1 to 5 are sized like an analog channel, those above 6 like a counter; 0 and 6
        // take no space.
        if (kind == 0 || kind == 6) continue;
        const auto channel = static_cast<int16_t>(kFirstMathChannel + i);
        payload +=
            kind <= 5 ? kAnalysisValue + (snapshot.HasIntegral(channel) ? kAnalysisQuantity : 0) : kAnalysisTwoValues;
    }
    return payload;
}

// Turns space into whole weeks, days and hours, or -1 in all three when there is no space or
// nothing was counted. With 1,000,000,000 bytes of space and 2,000,000 counted, the total is 1000
// hours: 5 weeks leave 160, 6 days leave 16 hours.
void CStorageCalculator::SplitStorageTime(int64_t space, int32_t counted, int32_t& weeks, int32_t& days,
                                          int32_t& hours) {
    if (space < 1 || counted < 1) {
        weeks = days = hours = -1;
        return;
    }
    // The counted bytes took two hours; the figures are those of a 32-bit float.
    const auto total = static_cast<float>(static_cast<double>(space) / (static_cast<double>(counted) * 0.5));
    weeks = static_cast<int32_t>(total / 168.0f);
    const float rest = total - static_cast<float>(weeks) * 168.0f;
    days = static_cast<int32_t>(rest / 24.0f);
    hours = static_cast<int32_t>(rest - static_cast<float>(days) * 24.0f);
}

void CStorageCalculator::StartSimulation() {
    char16_t userId[9] = {};
    char16_t userName[21] = {};
    uint32_t level = 0;
    // Asked once: every block of one estimate starts alike.
    const bool loggedIn = itsIUserManagement != nullptr && itsIUserManagement->GetCurrentUser(userId, userName, level);
    // AddRecordSize returns to this fill whenever it opens a new block, so the fixed part is
    // counted once per block.
    blockStart = kEmptyBlock + (loggedIn ? kUserSection : 0);
    blockFill = blockStart;
    countedBytes = 0;
    simulatedRecords = 0;
}

// Adds one record to the open block. A payload of 50 one minute after the previous record takes 50
// + 1 + 1 = 52 bytes, 54 with its length fields.
void CStorageCalculator::AddRecordSize(uint32_t time, int32_t payload) {
    // Leaves before previousTime changes, so a source without payload does not shorten the next
    // record's delta.
    if (payload <= 0) return;
    // Unsigned on purpose: a time before the previous one is a long delta.
    const uint32_t delta = time - previousTime;
    previousTime = time;
    const int32_t deltaBytes = delta < 128 ? 1 : delta < 16'384 ? 2 : 5;
    int32_t size = RecordSize(payload + 1 + deltaBytes);
    // A record that fills the block exactly still fits. A closed block counts with the bytes it
    // holds, not with kBlockSize.
    if (blockFill + size > kBlockSize) {
        countedBytes += blockFill;
        blockFill = blockStart;
        size = RecordSize(payload + 2);  // a block's first record has a one-byte delta
    }
    blockFill += size;
    ++simulatedRecords;
}

void CStorageCalculator::CountOpenBlock() {
    // Less than a block: the open block counts. With no record at all nothing
    // does, so a setup that records nothing gives no figures.
    if (countedBytes == 0 && simulatedRecords > 0) countedBytes = blockFill;
}

int64_t CStorageCalculator::SpaceOfMedium(uint32_t medium) const {
    IDataFamilySpace* fileSystem = medium < kMedia ? itsCFileSystem[medium] : nullptr;
    IDataFamilySpace* internal = itsCFileSystem[0];
    const int64_t family = fileSystem != nullptr ? fileSystem->GetDataFamilySpace() : 0;
    // The snapshot length is asked of the internal file system for every medium; only the number
    // of files is the medium's own.
    const uint64_t configLength = internal != nullptr ? internal->GetDataConfigLength() : 0;
    const uint64_t files = fileSystem != nullptr ? fileSystem->GetMaxDataFiles() : 0;
    // Both factors are 32-bit, so the product fits; compared unsigned it
    // cannot wrap the signed difference.
    const uint64_t snapshots = configLength * files;
    return snapshots >= static_cast<uint64_t>(family) ? 0 : family - static_cast<int64_t>(snapshots);
}

// Despite the name, the result is a number of event records that fit on the internal medium,
// capped at the largest int32_t, or -1 without space.
int32_t CStorageCalculator::GetStorageTime() {
    std::lock_guard guard(mutex);
    StartSimulation();
    // Reads the login state back from blockStart, so StartSimulation must have run; each event
    // record then carries the user section too.
    const int32_t payload = kEventPayload + (blockStart > kEmptyBlock ? kUserSection : 0);
    for (uint32_t t = 1; t <= kEventRecords; ++t) AddRecordSize(t, payload);
    CountOpenBlock();
    const int64_t space = SpaceOfMedium(0);
    if (countedBytes < 1 || space < 1) return -1;
    const double records = static_cast<double>(space) / countedBytes * kEventRecords;
    return records >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                          : static_cast<int32_t>(records);
}

int32_t CStorageCalculator::CalcStorageTime(int32_t& internalWeeks, int32_t& internalDays, int32_t& internalHours,
                                            int32_t& sdWeeks, int32_t& sdDays, int32_t& sdHours,
                                            uint32_t memoryFormat) {
    std::lock_guard guard(mutex);
    // Each group and each analysis adds at most one source, so the array cannot overflow.
    TSimulatedSource sources[kSignalGroups + kAnalyses];
    int sourceCount = 0;
    {
        // The snapshot is read only inside this scope; the long simulation below works on the
        // copied payloads and does not hold up its other users.
        RtResourceGuard<> snapshotGuard(snapshotLock);
        for (uint16_t g = 0; g < kSignalGroups; ++g) {
            // An index outside the table is off, as index 0 is.
            const int32_t rate = rateIndex[g] < CGroupStorage::kRateCount
                                     ? CGroupStorage::RateOfIndex(static_cast<int16_t>(rateIndex[g]))
                                     : CGroupStorage::kRateOff;
            if (rate < 0) continue;
            const bool fast = rate == CGroupStorage::kRateFast;
            TSimulatedSource& s = sources[sourceCount++];
            s.payload = itsCConfigBlock != nullptr ? GroupPayload(*itsCConfigBlock, fast, g) : 0;
            // Fast groups count as ten one-sample records a second.
            s.step = fast ? 1 : static_cast<uint32_t>(rate);
            s.records = fast ? 10 : 1;
        }
        for (uint16_t a = 0; a < kAnalyses && itsCConfigBlock != nullptr; ++a) {
            const uint32_t interval = AnalysisInterval(itsCConfigBlock->GetImage().analysis.setting[a]);
            if (interval == 0) continue;
            TSimulatedSource& s = sources[sourceCount++];
            s.payload = AnalysisPayload(*itsCConfigBlock, a);
            s.step = interval;
        }
    }
    StartSimulation();
    for (uint32_t t = 1; t <= kSimulatedSeconds; ++t) {
        for (int i = 0; i < sourceCount; ++i) {
            TSimulatedSource& s = sources[i];
            // Sources due in the same second follow each other with a delta of 0, so only the
            // first of them can need a longer delta.
            if (s.nextTime > t) continue;
            for (uint32_t r = 0; r < s.records; ++r) AddRecordSize(t, s.payload);
            s.nextTime += s.step;
        }
    }
    CountOpenBlock();
    int32_t counted = countedBytes;
    if (counted >= 1 && memoryFormat == 1) counted *= 3;  // CSV takes about three times the bytes
    // Both media are measured against the same simulated bytes and differ only in their space.
    SplitStorageTime(SpaceOfMedium(0), counted, internalWeeks, internalDays, internalHours);
    SplitStorageTime(SpaceOfMedium(1), counted, sdWeeks, sdDays, sdHours);
    return static_cast<int32_t>(kSimulatedSeconds);
}

}  // namespace vt::storage
