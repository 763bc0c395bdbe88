#include "firmware/storage/CMemory.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/UserManagementSource.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

namespace {

constexpr int16_t kLastAnalog = 39;
constexpr uint16_t kEmptySlot = 0xFFFF;

bool IsValueChannel(const CConfigBlock& config, int16_t n) {
    return (n >= 0 && n <= kLastAnalog) || config.IsMathValue(n);
}

// Offsets in the measurement's analysis result.
constexpr std::size_t kResultFlags = offsetof(TAnalysisResult, flags),
                      kResultPeriodStart = offsetof(TAnalysisResult, periodStart),
                      kResultPeriodEnd = offsetof(TAnalysisResult, periodEnd),
                      kResultPeriodWord = offsetof(TAnalysisResult, periodWord),
                      kResultStatus = offsetof(TAnalysisResult, status),
                      kResultAnalog = offsetof(TAnalysisResult, analog),
                      kResultDigital = offsetof(TAnalysisResult, digital),
                      kResultMath = offsetof(TAnalysisResult, math);
constexpr std::size_t kValueEntrySize = sizeof(TAnalysisValueEntry),
                      kTwoValueEntrySize = sizeof(TAnalysisTwoValueEntry);

template <class T>
T At(const std::uint8_t* p, std::size_t offset) {
    T value;
    std::memcpy(&value, p + offset, sizeof value);
    return value;
}

bool IsBitChannel(const CConfigBlock& config, int16_t n) { return config.IsDigitalState(n) || config.IsMathState(n); }

}  // namespace

CMemory::CMemory(std::uint8_t* var)
    : RtReactive(nullptr), RtThread("thrMemory", kThreadPriority, kThreadStack, 100, true), pVar(var) {
    RtReactive::SetThreadWrapper(this, true);
    if (pVar == nullptr) {
        heapVar = std::make_unique<std::uint8_t[]>(kVarSize);
        pVar = heapVar.get();
        std::memset(pVar, 0, kVarSize);
    }
    recentSnapshots = std::make_unique<CRecentSnapshots>(false);
    InitCore();
}

// The flash, the write rings, the snapshot and the read blocks.
void CMemory::InitCore() {
    cFlash = std::make_unique<CFlash>();
    cFlash->Init();
    std::uint32_t flashSize = 0;
    cFlash->GetInfo(nullptr, &flashSize, nullptr);
    flashArea[1] = {0, flashSize, flashSize};
    configBlock = std::make_unique<CConfigBlock>();
    configBlock->SetFileType(internalFamily[kDataRing]);
    configBlock->InitFromStoredBlock();
    for (std::uint32_t j = 0; j < kFamilies; ++j) {
        writeRing[j] = std::make_unique<CDataBlock>(configBlock.get(), false, static_cast<int>(j));
        writeRing[j]->SetShutdownFlags(&GetRegisteredFlags);
    }
    readBuffers = std::make_unique<std::uint8_t[]>(readBlock.size() * kBlockSize);
    for (std::size_t i = 0; i < readBlock.size(); ++i) {
        readBlock[i] = std::make_unique<CDataBlock>(configBlock.get(), false, static_cast<int>(kFamilies));
        readBlock[i]->SetReadBuffer(readBuffers.get() + i * kBlockSize);
    }
}

void CMemory::Init(bool start) {
    RtResourceGuard<> guard(Lock());
    // Only a data ring that held blocks tells the running number; a lost or
    // new persistent block keeps the number taken from the stored snapshot.
    bool dataRingHeldBlocks = false;
    for (std::uint32_t j = 0; j < kFamilies; ++j) {
        std::uint8_t* start = pVar + j * kRingAreaSize;
        writeRing[j]->SetArea(start, start + kRingAreaSize);
        const bool heldBlocks = writeRing[j]->Recover();
        if (j == kDataRing) dataRingHeldBlocks = heldBlocks;
    }
    numberFromSnapshot = !dataRingHeldBlocks;
    if (dataRingHeldBlocks) {
        configBlock->SetNumber(detail::LoadU16(writeRing[kDataRing]->GetNewestBlock() + kOffConfigNumber));
    }
    if (start) {
        StartBehaviour();
        StartStorage();
    }
}

void CMemory::SetInternalFileSystem(CFileSystem* fileSystem) {
    RtResourceGuard<> guard(Lock());
    internalFileSystem = fileSystem;
    if (fileSystem == nullptr) {
        internalFamily.fill(nullptr);
        configBlock->SetFileType(nullptr);
        return;
    }
    internalFamily[kDataRing] = fileSystem->GetDataFile();
    internalFamily[kEventRing] = fileSystem->GetEventFile();
    for (std::uint32_t k = 0; k < kFamilies - kFirstAnalysisRing; ++k) {
        internalFamily[kFirstAnalysisRing + k] = fileSystem->GetAnalysisFile(k);
    }
    configBlock->SetFileType(internalFamily[kDataRing]);
}

void CMemory::AppendGroupEntry(int16_t n, const TValueTriple& triple) {
    CDataBlock& ring = *writeRing[kDataRing];
    const CConfigBlock& config = *configBlock;
    if (IsValueChannel(config, n)) {
        const std::uint32_t mode = config.GetStorageMode(n);
        if (mode == 4) {
            ring.PutMinMax(triple.status, triple.value, triple.secondValue);
        } else if (mode <= 3 || mode == 6) {
            ring.PutValue(triple.status, triple.value);
        }
    } else if (IsBitChannel(config, n)) {
        // NaN compares false, so it is stored as 0.
        ring.PutBit(triple.value > 0.5f ? 1 : 0);
    }
}

void CMemory::AppendFastEntry(int16_t n, std::uint16_t slot, const TSampleBlock& samples) {
    CDataBlock& ring = *writeRing[kDataRing];
    const CConfigBlock& config = *configBlock;
    if (IsValueChannel(config, n)) {
        if (config.GetStorageMode(n) != 5) ring.PutFastValues(slot, samples);
    } else if (IsBitChannel(config, n)) {
        ring.PutFastBits(slot, samples);
    }
}

// The handlers hold the memory's lock while they build a record, so that no
// deletion, flush or configuration change runs under a half-built record.
void CMemory::AddData(std::uint64_t time, std::uint8_t status, std::uint16_t group, const TGroupRecordValues& values) {
    StoreGroupRecord(time, status, group, &values, nullptr);
}

void CMemory::AddDataHS(std::uint64_t time, std::uint8_t status, std::uint16_t group, const TSampleBlock& samples) {
    StoreGroupRecord(time, status, group, nullptr, &samples);
}

// A group record from `values`, or a fast group record from `samples`.
void CMemory::StoreGroupRecord(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                               const TGroupRecordValues* values, const TSampleBlock* samples) {
    if (group >= 10) return;
    RtResourceGuard<> guard(Lock());
    CDataBlock& ring = *writeRing[kDataRing];
    ring.BeginRecord();
    ring.SetPendingGroup(group);
    for (std::uint16_t i = 0; i < kSlotsPerGroup; ++i) {
        const std::uint16_t n = configBlock->GetChannelOfSlot(group, i);
        if (n == kEmptySlot) continue;
        if (values != nullptr)
            AppendGroupEntry(static_cast<int16_t>(n), values->slot[i]);
        else
            AppendFastEntry(static_cast<int16_t>(n), i, *samples);
    }
    if (values != nullptr) {
        ring.AddDataRecord(time, status, static_cast<std::uint8_t>(kTagGroup + group), 11);
    } else {
        ring.AddDataRecord(time, status, static_cast<std::uint8_t>(kTagFastGroup + group), samples->firstIndex);
    }
    HandOverStep(kDataRing);
    SendStoredValues(time, status, group, values, samples);
}

// Appends each qualifying channel's entry to both rings; true when any did.
bool CMemory::AppendAnalysisEntries(CDataBlock& data, CDataBlock& ring, const std::uint8_t* result) {
    const CConfigBlock& config = *configBlock;
    bool any = false;
    auto valueEntry = [&](int16_t channel, const std::uint8_t* e) {
        const bool withQuantity = config.HasIntegral(channel);
        for (CDataBlock* target : {&data, &ring}) {
            target->PutAnalogAnalysis(static_cast<std::uint8_t>(channel), At<float>(e, 4), At<std::uint64_t>(e, 8),
                                      At<float>(e, 16), At<std::uint64_t>(e, 24), At<float>(e, 32), e[36], withQuantity,
                                      At<double>(e, 56), At<double>(e, 64), e[72]);
        }
        any = true;
    };
    // A digital entry keeps its two values at 8 and 16; a math quantity or
    // operating time keeps them in its entry's quantity part at 56 and 64.
    auto twoValueEntry = [&](int16_t channel, const std::uint8_t* e, std::size_t first) {
        for (CDataBlock* target : {&data, &ring}) {
            target->PutDigitalAnalysis(static_cast<std::uint8_t>(channel), At<double>(e, first),
                                       At<double>(e, first + 8), e[first + 16]);
        }
        any = true;
    };
    for (int16_t n = 0; n <= kLastAnalog; ++n) {
        if (config.GetSignalRange(n) != 0) valueEntry(n, result + kResultAnalog + kValueEntrySize * n);
    }
    for (int16_t i = 0; i < 14; ++i) {
        if (config.IsDigitalCounter(static_cast<int16_t>(40 + i))) {
            twoValueEntry(static_cast<int16_t>(40 + i), result + kResultDigital + kTwoValueEntrySize * i, 8);
        }
    }
    for (int16_t i = 0; i < 8; ++i) {
        const auto n = static_cast<int16_t>(54 + i);
        const std::uint8_t* e = result + kResultMath + kValueEntrySize * i;
        if (config.IsMathValue(n))
            valueEntry(n, e);
        else if (config.IsMathCounter(n))
            twoValueEntry(n, e, 56);
    }
    return any;
}

bool CMemory::NewestAnalysisHead(const CDataBlock& ring, std::uint8_t tag, TAnalysisHead& head) const {
    bool found = false;
    ring.VisitBlocksBack([&](const std::uint8_t* block) {
        const std::uint16_t length = detail::LoadU16(block + kOffUsedLength);
        // A block without records: the newest record lies in an earlier one.
        if (length == kEmptyBlockLength) return true;
        if (length < kEmptyBlockLength || length > kBlockSize || block + length > ring.GetAreaEnd()) return false;
        std::uint8_t image[kBlockSize];
        std::memcpy(image, block, length);
        std::memset(image + length, 0xFF, kBlockSize - length);
        CDataBlock reader(configBlock.get(), false, static_cast<int>(kFamilies));
        reader.SetReadBuffer(image);
        std::uint64_t time = 0;
        std::uint8_t newestTag = 0;
        if (reader.LocateBlock()) {
            reader.GoToEnd();
            found =
                reader.SelectRecord(-1, time, newestTag) == 0 && newestTag == tag && reader.ReadAnalysisHead(head) == 0;
        }
        return false;
    });
    return found;
}

void CMemory::AddAnalysis(std::uint64_t time, std::uint32_t analysisKind, const std::uint8_t* result) {
    const bool restated = (analysisKind & kAnalysisRestated) != 0;
    const std::uint32_t analysis = analysisKind & ~kAnalysisRestated;
    if (analysis >= kFamilies - kFirstAnalysisRing || result == nullptr) return;
    RtResourceGuard<> guard(Lock());
    const std::uint32_t family = kFirstAnalysisRing + analysis;
    const auto tag = static_cast<std::uint8_t>(kTagAnalysis + analysis);
    CDataBlock& data = *writeRing[kDataRing];
    CDataBlock& ring = *writeRing[family];
    data.BeginRecord();
    ring.BeginRecord();
    if (!AppendAnalysisEntries(data, ring, result)) return;
    // No texts or user fields are stored with an analysis record.
    const auto flags = static_cast<std::uint8_t>(result[kResultFlags] & ~0x03);
    const auto start = At<std::uint64_t>(result, kResultPeriodStart);
    const auto end = At<std::uint64_t>(result, kResultPeriodEnd);
    const auto word = At<std::uint32_t>(result, kResultPeriodWord);
    // A period comes again when the measurement's start finds its end not
    // yet stored, or restates its last result. The analysis ring, written
    // after the data ring, tells whether the memory holds it: its newest
    // record is the period when both rings have it. A restated period is
    // taken only behind an older one, so that a deleted memory does not get
    // the last period back.
    TAnalysisHead newest;
    const bool held = NewestAnalysisHead(ring, tag, newest);
    if (held && newest.periodStart == start && newest.periodEnd == end) return;
    if (restated && (!held || newest.periodEnd >= start)) return;
    TAnalysisHead newestData;
    if (!NewestAnalysisHead(data, tag, newestData) || newestData.periodStart != start || newestData.periodEnd != end) {
        data.AddAnalysisRecord(tag, time, result[kResultStatus], start, end, word, flags, nullptr);
        HandOverStep(kDataRing);
    }
    ring.AddAnalysisRecord(tag, time, result[kResultStatus], start, end, word, flags, nullptr);
    HandOverStep(family);
}

void CMemory::AddEvent(const TEventEntry& entry) {
    // The entry's fixed fields may lack their terminators when a sender
    // filled them completely: copy them bounded.
    char16_t text[41];
    char userId[9];
    char userName[21];
    std::memcpy(text, entry.text, sizeof text);
    std::memcpy(userId, entry.userId, sizeof userId);
    std::memcpy(userName, entry.userName, sizeof userName);
    text[40] = 0;
    userId[8] = 0;
    userName[20] = 0;
    WriteEvent(entry.time, entry.repeatedHour, static_cast<std::uint8_t>(entry.eventClass), text, userId, userName);
}

void CMemory::WriteEvent(std::uint64_t time, std::uint8_t daylightSaving, std::uint8_t eventType, const char16_t* text,
                         const char* userId, const char* userName) {
    RtResourceGuard<> guard(Lock());
    const std::uint8_t flags = daylightSaving != 0 ? 1 : 0;
    writeRing[kDataRing]->AddEventRecord(flags, eventType, time, nullptr, text, userId, userName);
    HandOverStep(kDataRing);
    writeRing[kEventRing]->AddEventRecord(flags, eventType, time, nullptr, text, userId, userName);
    HandOverStep(kEventRing);
}

void CMemory::ForceNewBlocks() {
    RtResourceGuard<> guard(Lock());
    for (auto& ring : writeRing) ring->SetForceNewBlock(true);
}

bool CMemory::IsBlockReady(std::uint32_t family) const {
    if (family >= kFamilies) return false;
    RtResourceGuard<> guard(Lock());
    const CDataBlock& ring = *writeRing[family];
    return ring.GetOldestBlock() != ring.GetNewestBlock() && internalFileSystem != nullptr &&
           internalFamily[family] != nullptr && internalFileSystem->IsMediumReady();
}

// A block is given up only once its family has taken it (written, or
// refused by the family's own rule); a block that was not written stays the
// oldest kept block and is offered again at the next step.
bool CMemory::HandOverBlock(std::uint32_t family) {
    RtResourceGuard<> guard(Lock());
    CDataBlock& ring = *writeRing[family];
    const std::uint8_t* block = ring.GetOldestBlock();
    const std::uint16_t length = detail::LoadU16(block + kOffUsedLength);
    const std::uint16_t number = detail::LoadU16(block + kOffConfigNumber);
    switch (GiveSnapshotOfBlock(family, number)) {
        case SnapshotOfBlock::kWait:
            return false;
        case SnapshotOfBlock::kGone:
            // Filed under another setup's snapshot its values would be read
            // with that setup's channels: it is left out, and said so once,
            // also when a restart offers it again.
            if (CNamedDamage* named = internalFileSystem->GetNamedDamage()) named->NameLoss(family, number);
            ring.DropOldest();
            return true;
        case SnapshotOfBlock::kFile:
            break;
    }
    const AddResult result = internalFamily[family]->AddDataToFile(block, length, 0);
    if (result == AddResult::kNotWritten) return false;
    ring.DropOldest();
    return true;
}

void CMemory::HandOverStep(std::uint32_t family) {
    if (IsBlockReady(family)) HandOverBlock(family);
}

void CMemory::FlushBlock(std::int32_t family) {
    if (family < 0 || family >= static_cast<std::int32_t>(kFamilies)) return;
    RtResourceGuard<> guard(Lock());
    std::uint8_t daylightSaving = 0;
    const std::uint64_t now = clockFn != nullptr ? clockFn(daylightSaving) : 0;
    if (clockFn == nullptr) daylightSaving = 0;
    const auto f = static_cast<std::uint32_t>(family);
    writeRing[f]->NewBlock(1, now, daylightSaving);
    HandOverWaitingBlocks(f);
}

void CMemory::HandOverEveryWaitingBlock() {
    RtResourceGuard<> guard(Lock());
    // Before the first configuration of a start no snapshot is known to file
    // a block under: the configuration's own flush hands the blocks over.
    if (configBlock->GetTotalLength() == 0) return;
    for (std::uint32_t f = 0; f < kFamilies; ++f) HandOverWaitingBlocks(f);
}

void CMemory::HandOverWaitingBlocks(std::uint32_t family) {
    RtResourceGuard<> guard(Lock());
    while (IsBlockReady(family)) {
        if (!HandOverBlock(family)) break;
    }
}

std::uint8_t CMemory::SetConfiguration(const TStorageConfigImage& image) {
    RtResourceGuard<> guard(Lock());
    CFileType* data = internalFamily[kDataRing];
    // Without blocks in the data ring (a new or lost persistent block) the
    // stored snapshot tells the number, so an unchanged setup keeps it.
    if (numberFromSnapshot && data != nullptr && internalFileSystem->IsMediumReady()) {
        configBlock->InitFromStoredBlock();
        numberFromSnapshot = false;
    }
    // The open blocks are recorded under the snapshot of the running number:
    // a new image is compared with that one where it is kept. The family's
    // newest file may still carry an older one (no block of the running
    // number has reached a file yet, also over a restart).
    std::uint32_t inForceLength = 0;
    const std::uint8_t* inForce =
        numberFromSnapshot ? nullptr : recentSnapshots->Find(configBlock->GetNumber(), inForceLength);
    configBlock->SetImage(&image);
    configBlock->BuildConfigBlock(&image, 0);
    const bool changed = inForce != nullptr
                             ? inForceLength != configBlock->GetTotalLength() ||
                                   std::memcmp(inForce, configBlock->GetWriteBuffer(), inForceLength) != 0
                             : configBlock->DiffersFromStored(configBlock->GetWriteBuffer());
    if (changed) {
        for (std::int32_t f = 0; f < static_cast<std::int32_t>(kFamilies); ++f) FlushBlock(f);
        configBlock->SetImage(&image);
        configBlock->BuildConfigBlock(&image, 1);
    }
    recentSnapshots->Put(configBlock->GetNumber(), configBlock->GetWriteBuffer(), configBlock->GetTotalLength(),
                         [this] { return SnapshotNumbersInRings(); });
    for (std::uint32_t f = 0; f < kFamilies; ++f) {
        // Blocks of older configurations that still wait (the medium is not
        // ready) belong in the files of their own snapshots: the hand-over
        // gives the family each block's snapshot.
        const CDataBlock& ring = *writeRing[f];
        if (ring.GetOldestBlock() == ring.GetNewestBlock()) GiveSnapshot(f);
    }
    StampOpenBlocks();
    return changed ? 1 : 0;
}

void CMemory::GiveSnapshot(std::uint32_t family) {
    if (internalFamily[family] != nullptr && configBlock->GetTotalLength() != 0) {
        internalFamily[family]->SetActualConfig(configBlock->GetNumber(), configBlock->GetWriteBuffer(),
                                                configBlock->GetTotalLength());
    }
}

// A block recorded under a kept snapshot: the family takes that snapshot
// before it files the block (it starts a new file when the number differs
// from the one it holds). A number no longer kept is looked for on the
// medium: the family's own snapshot, or a file of the family or of the data
// family that starts with it. The event family's files go on across setups:
// there a block whose snapshot is gone joins the current file, and a family
// that holds none yet (its blocks were recorded before this start's first
// configuration, and a readout's flush completed them) takes the running
// configuration's once that is in force: no file starts without its snapshot.
CMemory::SnapshotOfBlock CMemory::GiveSnapshotOfBlock(std::uint32_t family, std::uint16_t number) {
    CFileType* files = internalFamily[family];
    if (files == nullptr) return SnapshotOfBlock::kWait;
    std::uint32_t length = 0;
    if (const std::uint8_t* bytes = recentSnapshots->Find(number, length)) {
        files->SetActualConfig(number, bytes, length);
        return SnapshotOfBlock::kFile;
    }
    std::vector<std::uint8_t> found(CFileType::kMaxConfigLength);
    for (CFileType* source : {files, internalFamily[kDataRing]}) {
        if (source != nullptr && source->GetConfigByNumber(found.data(), length, number)) {
            files->SetActualConfig(number, found.data(), length);
            return SnapshotOfBlock::kFile;
        }
    }
    // Before this start's first configuration the store may not hold the
    // running one yet.
    if (configBlock->GetTotalLength() == 0) return SnapshotOfBlock::kWait;
    if (family != kEventRing) return SnapshotOfBlock::kGone;
    if (!files->HasConfig()) GiveSnapshot(family);
    return SnapshotOfBlock::kFile;
}

std::vector<std::uint16_t> CMemory::SnapshotNumbersInRings() const {
    std::vector<std::uint16_t> numbers{configBlock->GetNumber()};
    for (const auto& ring : writeRing) {
        ring->VisitBlocksBack([&](const std::uint8_t* block) {
            const std::uint16_t number = detail::LoadU16(block + kOffConfigNumber);
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
            return true;
        });
    }
    return numbers;
}

// An open block without records takes the current running number (starting
// it again rewrites its header); a block with records keeps the number it was
// recorded under.
void CMemory::StampOpenBlocks() {
    std::uint8_t daylightSaving = 0;
    const std::uint64_t now = clockFn != nullptr ? clockFn(daylightSaving) : 0;
    for (auto& ring : writeRing) {
        const std::uint8_t* open = ring->GetNewestBlock();
        if (open == nullptr || detail::LoadU16(open + kOffUsedLength) != kEmptyBlockLength) continue;
        if (detail::LoadU16(open + kOffConfigNumber) == configBlock->GetNumber()) continue;
        ring->NewBlock(1, now, daylightSaving);
    }
}

void CMemory::ResumePendingBlocks() {
    RtResourceGuard<> guard(Lock());
    CNamedDamage* named = internalFileSystem != nullptr ? internalFileSystem->GetNamedDamage() : nullptr;
    for (std::uint32_t f = 0; f < kFamilies; ++f) {
        std::uint16_t number = 0;
        if (internalFamily[f] != nullptr && internalFamily[f]->GetCachedBlockNumber(number)) {
            writeRing[f]->FindOldest(number);
        } else if (internalFamily[f] != nullptr && !HoldsBlocks(*internalFamily[f])) {
            // No file of the family holds a block yet: every block of the
            // ring waits for it (the program ended before the first hand-over).
            writeRing[f]->KeepWholeChain();
        }
        // A loss is forgotten once no waiting block carries its number.
        if (named == nullptr) continue;
        const std::vector<std::uint16_t> waiting = WaitingNumbers(f);
        named->KeepLosses(
            f, [&](std::uint16_t lost) { return std::find(waiting.begin(), waiting.end(), lost) != waiting.end(); });
    }
}

bool CMemory::HoldsBlocks(const CFileType& family) {
    TFileEntry entry{};
    for (std::uint32_t i = 0; family.GetEntry(i, entry); ++i) {
        if (entry.name[0] != 0 && entry.size > entry.configLength) return true;
    }
    return false;
}

std::vector<std::uint16_t> CMemory::WaitingNumbers(std::uint32_t family) const {
    std::vector<std::uint16_t> numbers;
    const CDataBlock& ring = *writeRing[family];
    const std::uint8_t* oldest = ring.GetOldestBlock();
    ring.VisitBlocksBack([&](const std::uint8_t* block) {
        const std::uint16_t number = detail::LoadU16(block + kOffConfigNumber);
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
        return block != oldest;
    });
    return numbers;
}

bool CMemory::DeleteRingAndFiles(std::uint16_t family) {
    if (family >= kFamilies) return false;
    // Under the lock: no record is being built in the ring being formatted.
    RtResourceGuard<> guard(Lock());
    writeRing[family]->NewBlock(0, 0, 0);
    GiveSnapshot(family);
    if (internalFamily[family] != nullptr) internalFamily[family]->DeleteAllFiles();
    return true;
}

bool CMemory::ReadFlash(std::uint8_t* buffer, std::uint32_t offset, std::uint32_t length) {
    // Checked in 64 bits: offset + length must not wrap past the flash's end.
    if (std::uint64_t{offset} + length > flashArea[1].size) return false;
    return cFlash->Read(offset, length, buffer) == 0;
}

bool CMemory::GetFlashArea(const std::int32_t* index, std::int32_t* outIndex, std::uint32_t* size) {
    if (index == nullptr || *index < 0 || *index >= static_cast<std::int32_t>(flashArea.size())) return false;
    if (size != nullptr) *size = flashArea[static_cast<std::size_t>(*index)].size;
    if (outIndex != nullptr) *outIndex = *index;
    return true;
}

bool CMemory::MatchRecordTag(std::uint8_t recordTag, std::uint8_t wantedTag) {
    if ((wantedTag & 0xF0) == 0x40) {
        return recordTag == wantedTag || ((recordTag & 0xF0) == 0x60 && (recordTag & 0x0F) == (wantedTag & 0x0F));
    }
    return recordTag == wantedTag;
}

bool CMemory::MatchEventKind(std::uint16_t kind, std::uint8_t eventType) {
    switch (kind) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            return eventType == kind;
        case 6:
            return eventType == 7;
        case 7:
            return eventType == 8;
        case 8:
            return eventType == 9;
        case 9:
            return eventType == 6;
        default:
            return true;
    }
}

}  // namespace vt::storage
