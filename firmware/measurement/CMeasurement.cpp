/*
 * Builds, links and tears down the measurement engine: the persistent value block, the IO cards,
 * the fieldbus module, the formula parser and the analog, math and group parts that share them.
 * The constructor obtains or repairs the block first, because channels and analysis data are built
 * on it. Channels are owned through their typed arrays, while one combined table serves lookups by
 * number and by formula family. Setup calls forward to the parts, some only while the engine is
 * idle, and Start and Stop post events to the state chart instead of changing its state directly.
 */
#include "firmware/measurement/CMeasurement.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/I_HAL_Anybus.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_Anybus.hpp"
#include "firmware/measurement/CAnalogCh.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CLinearisation.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "firmware/measurement/detail/Field.hpp"
#include "firmware/storage/CGroupStorage.hpp"

using namespace meas;
using vt::storage::CGroupStorage;

namespace {

// Passed with the stack size to the RtThread base when the engine is constructed.
constexpr std::uint32_t kThreadPriority = 2;
constexpr std::uint32_t kThreadStack = 12288;
constexpr int kSetMeasuringTries = 3;
// Twelve texts of 21 UTF-16 units each, so a text holds at most 20 characters plus its terminator.
// RepairFoundBlock derives its byte offsets from both numbers.
constexpr int kBatchTexts = 4 * 3;
constexpr int kBatchTextUnits = 21;
constexpr std::uint16_t kSimulatedChannels = 20;

// Takes the pointer by reference so the owner's own member becomes null. A second call, or a call
// for a part that was never created, does nothing, since deleting null has no effect.
template <class T>
void Destroy(T*& object) {
    delete object;
    object = nullptr;
}

// A stored float or double that is not finite becomes 0.
template <class T>
void ClearIfNotFinite(std::uint8_t* at) {
    // Goes through LoadField and StoreField because the block is only 4-byte aligned, so a double
    // in it may not be naturally aligned. NaN and both infinities become 0; finite values stay
    // untouched.
    if (!std::isfinite(LoadField<T>(at))) StoreField<T>(at, T{0});
}

}  // namespace

VT_CONCRETE_LINK_END(I_HAL_Anybus, CMeasurement, itsI_HAL_Anybus);

// The state is set to kNoState before any part is built. IsIdle counts that state as idle, so math
// channels and formula constants can be set up before the chart has run.
CMeasurement::CMeasurement(std::uint8_t /*constructVirtualBase*/, const vt::params::ModuleFormat* format,
                           std::uint8_t tagFlag, I_HAL_IOCards* cards)
    : RtReactive(nullptr), RtThread("thrCMeasurement", kThreadPriority, kThreadStack), FieldbusLink(this) {
    RtReactive::SetThreadWrapper(this, true);
    SetState(kNoState);
    CreateComponents(format, tagFlag, cards);
}

// Takes the parts down in dependency order: sources of new cycles first, then the users of shared
// objects, then the shared objects, and the memory block last.
CMeasurement::~CMeasurement() {
    // The thread has ended (operator delete of an active object) before this runs.
    // The cards go first, so no further cycle is sent to the engine.
    if (c_HAL_IOCards != nullptr) c_HAL_IOCards->LinkMeasurement(nullptr);
    // Clears the cards' association only if it still names this engine, because cards passed in
    // from outside may have been linked to another one since.
    if (itsI_HAL_IOCards != nullptr && itsI_HAL_IOCards->GetItsCMeasurement() == this) {
        itsI_HAL_IOCards->StoreItsCMeasurement(nullptr);
    }
    // May point to the same object as c_HAL_IOCards, so it is cleared before that object is
    // deleted. Cards supplied by the caller are not owned and are only unlinked.
    itsI_HAL_IOCards = nullptr;
    Destroy(c_HAL_IOCards);
    // The module lets go of the engine and the channels as it goes.
    Destroy(c_HAL_Anybus);
    itsI_HAL_Anybus.CleanUp();
    DeleteLimitParts();
    for (auto& channel : cAnalogCh) Destroy(channel);
    // Each math channel releases its formula with the parser, which goes after them.
    for (auto& channel : cMathCh) Destroy(channel);
    Destroy(cFormelParser);
    // The table holds second copies of the channel pointers and owns nothing. Clearing it makes
    // GetChannel return null instead of a deleted channel.
    for (auto& entry : channelTable) entry = nullptr;
    for (auto& table : cLinearisation) Destroy(table);
    for (auto& group : pGroupStorage) Destroy(group);
    // Goes after the channels, since each was constructed with a pointer to it.
    Destroy(itsCAnalysisData);
    itsIRelais = nullptr;
    // Assigned in CreateComponents only when the block came from the heap. A block obtained from
    // the SRAM manager belongs to that manager and is not freed here.
    delete[] heapBlock;
}

// The order of creation matters. Channels receive the block, analysis data, cards, fieldbus
// module, relays and parser as they are built, so all of these must exist before the channel
// loops. A part that cannot be allocated stays null, and later code checks for that.
void CMeasurement::CreateComponents(const vt::params::ModuleFormat* format, std::uint8_t tagFlag,
                                    I_HAL_IOCards* cards) {
    analysisSettings = TAnalysisSettings{};
    for (auto& input : analysisInputs) input = 0;

    // Starts at -1 so that a missing SRAM manager takes the same path as a failed allocation.
    std::int32_t found = -1;
    if (CSRAMMgr* store = GetSRAMMgr()) found = store->AllocSRAMVar(kVarKey, kVarSize, &pVar);
    // A result of 0 means the block was found with its earlier content and only needs repair; 1
    // means it is used but zeroed first. Any other result, or a null pointer, falls back to a
    // zeroed heap block, whose values do not outlive the engine.
    if (found < 0 || found > 1 || pVar == nullptr) {
        heapBlock = CountedNew(kVarSize);
        pVar = heapBlock;
        if (pVar != nullptr) std::memset(pVar, 0, kVarSize);
    } else if (found == 1) {
        std::memset(pVar, 0, kVarSize);
    } else {
        RepairFoundBlock();
    }
    if (pVar == nullptr) return;  // no memory at all: the engine stays empty

    measurementArea = pVar + kMeasurementArea;
    // Where the analysis area lies, as an offset in the block: an address
    // would change with every start of the program.
    StoreField<std::uint32_t>(pVar + kAnalysisAddressOffset, static_cast<std::uint32_t>(CAnalysisData::kStoreOffset));
    formatBlock = format;

    // The parser needs the engine because formulas read other channels through GetValue and
    // GetKindValue. It is shared by all math channels.
    cFormelParser = TaggedNewObject<CFormelParser>("CMeasurement::cFormelParser", tagFlag);
    if (cFormelParser != nullptr) cFormelParser->SetMeasurement(this);

    // Without cards from the caller the engine creates simulated ones and owns them. The member is
    // assigned before the attach call, which compares against it to decide whether to register the
    // engine as target of the cycles.
    if (cards == nullptr) {
        // The simulated cards run on the framework main thread.
        c_HAL_IOCards = TaggedNewObject<C_HAL_IOCards>("CMeasurement::c_HAL_IOCards", tagFlag, nullptr);
        cards = c_HAL_IOCards;
    }
    AttachItsI_HAL_IOCards(cards);

    // The fieldbus module, linked both ways; the channels attach to it below.
    c_HAL_Anybus = TaggedNewObject<C_HAL_Anybus>("CMeasurement::c_HAL_Anybus", tagFlag);
    if (c_HAL_Anybus != nullptr) AttachItsI_HAL_Anybus(c_HAL_Anybus);

    itsCAnalysisData = TaggedNewObject<CAnalysisData>("CMeasurement::itsCAnalysisData", tagFlag, pVar);
    // The relays first: the channels and limits request them.
    CreateLimitParts(tagFlag, cards);

    // Analog channels fill the table from position 0, digital ones follow from kAnalogChannels,
    // and math ones come after both. FormulaChannel and GetChannel depend on this layout. A failed
    // allocation also puts null in the table, so the position stays reserved.
    for (std::uint16_t i = 0; i < kAnalogChannels; ++i) {
        CAnalogCh* channel =
            TaggedNewObject<CAnalogCh>("CMeasurement::cAnalogCh[i]", tagFlag, i, pVar, itsCAnalysisData);
        cAnalogCh[i] = channel;
        channelTable[i] = channel;
        if (channel == nullptr) continue;
        channel->SetItsI_HAL_IOCards(cards);
        channel->AttachItsI_HAL_Anybus(GetItsI_HAL_Anybus());
        channel->SetItsIRelais(itsIRelais);
        channel->SetItsCMeasurement(this);
    }
    for (std::uint16_t i = 0; i < kMathChannels; ++i) {
        CMathCh* channel =
            TaggedNewObject<CMathCh>("CMeasurement::cMathCh[i]", tagFlag, i, pVar, itsCAnalysisData, formatBlock);
        cMathCh[i] = channel;
        // Math channel i sits behind all analog and digital positions, so its one-based number for
        // GetChannel is kAnalogChannels + kDigitalChannels + i + 1.
        channelTable[kAnalogChannels + kDigitalChannels + i] = channel;
        if (channel == nullptr) continue;
        channel->SetItsCMeasurement(this);
        channel->SetItsIFormelParser(cFormelParser);
        channel->SetItsIRelais(itsIRelais);
    }
    // Table t belongs to analog channel t and to no other. SetLinearisation relies on the same
    // pairing when it detaches or reattaches a table.
    for (int t = 0; t < kLinearisationTables; ++t) {
        cLinearisation[t] = TaggedNewObject<CLinearisation>("CMeasurement::cLinearisation[i]", tagFlag);
        if (cAnalogCh[t] != nullptr) cAnalogCh[t]->SetItsCLinearisation(cLinearisation[t]);
    }
    for (std::int16_t g = 0; g < kGroups; ++g) {
        pGroupStorage[g] = TaggedNewObject<CGroupStorage>("CMeasurement::pGroupStorage[i]", tagFlag, g);
    }
    running.store(0, std::memory_order_relaxed);
}

// A block found again is used as stored; only what could misbehave is
// repaired: unterminated batch texts, non-finite values, and analysis periods
// whose times cannot be right (recomputed at the next second).
void CMeasurement::RepairFoundBlock() {
    // Writes the last unit of each text without looking at it, which leaves a text of up to 20
    // characters unchanged. Text 0 gets its terminator at byte (0 x 21 + 20) x 2 = 40 from the
    // start of the texts, text 1 at (21 + 20) x 2 = 82.
    for (int t = 0; t < kBatchTexts; ++t) {
        StoreField<char16_t>(pVar + kBatchTextOffset + (t * kBatchTextUnits + kBatchTextUnits - 1) * 2, 0);
    }
    // Record i starts at 6728 + 136 x i, so channel 1 starts at 6864 and its published value lies
    // at 6864 + 16 = 6880. Floats and doubles are repaired in separate loops because the template
    // type decides how many bytes are tested and overwritten.
    for (int i = 0; i < kMathChannels; ++i) {
        std::uint8_t* rec = pVar + CMathCh::kRecordOffset + CMathCh::kRecordSize * i;
        using R = TMathValueRecord;
        for (std::size_t off : {offsetof(R, minimum), offsetof(R, maximum), offsetof(R, average)}) {
            ClearIfNotFinite<float>(rec + off);
        }
        for (int t = 0; t < 10; ++t) ClearIfNotFinite<float>(rec + offsetof(R, tickValue) + 4 * t);
        for (std::size_t off :
             {offsetof(R, publishedValue), offsetof(R, sum), offsetof(R, lastQuantity), offsetof(R, totalCounter)}) {
            ClearIfNotFinite<double>(rec + off);
        }
    }
    // Same repair for the analog records, using that class's own offsets. Value, extremes, average
    // and tenths are floats; sum, quantity and total are doubles.
    for (int i = 0; i < kAnalogChannels; ++i) {
        std::uint8_t* rec = pVar + CAnalogCh::kRecordOffset + CAnalogCh::kRecordSize * i;
        for (std::uint32_t off : {CAnalogCh::kRecValue, CAnalogCh::kRecMin, CAnalogCh::kRecMax, CAnalogCh::kRecAvg}) {
            ClearIfNotFinite<float>(rec + off);
        }
        for (int t = 0; t < 10; ++t) ClearIfNotFinite<float>(rec + CAnalogCh::kRecTenthValue + 4 * t);
        for (std::uint32_t off : {CAnalogCh::kRecSum, CAnalogCh::kRecQuantity, CAnalogCh::kRecTotal}) {
            ClearIfNotFinite<double>(rec + off);
        }
    }
    for (int i = 0; i < kDigitalChannels; ++i) {
        std::uint8_t* rec = pVar + CDigitalCh::kRecordOffset + CDigitalCh::kRecordSize * i;
        ClearIfNotFinite<float>(rec + CDigitalCh::kRecOnPhase);
        ClearIfNotFinite<double>(rec + CDigitalCh::kRecQuantity);
        ClearIfNotFinite<double>(rec + CDigitalCh::kRecTotal);
    }
    std::uint8_t* store = pVar + CAnalysisData::kStoreOffset;
    // Both sets of analysis entries are cleaned, but only set 0 goes on to the check of its period
    // header.
    for (int set = 0; set < 2; ++set) {
        for (int p = 0; p < kAnalyses; ++p) {
            std::uint8_t* block = store + CAnalysisData::kSetSize * set + CAnalysisData::kBlockSize * p;
            // One counter runs over both families: below kAnalogChannels it selects an analog
            // entry, from there on a math entry counted from 0 again. Both kinds are 80 bytes long
            // and share the entry offsets.
            for (int c = 0; c < kAnalogChannels + kMathChannels; ++c) {
                std::uint8_t* entry =
                    block + (c < kAnalogChannels ? CAnalysisData::kAnalogOffset + 80 * c
                                                 : CAnalysisData::kMathOffset + 80 * (c - kAnalogChannels));
                ClearIfNotFinite<float>(entry + CAnalysisData::kEntryMin);
                ClearIfNotFinite<float>(entry + CAnalysisData::kEntryMax);
                ClearIfNotFinite<float>(entry + CAnalysisData::kEntryAvg);
                ClearIfNotFinite<double>(entry + CAnalysisData::kEntrySum);
                ClearIfNotFinite<double>(entry + CAnalysisData::kEntryCounterA);
                ClearIfNotFinite<double>(entry + CAnalysisData::kEntryCounterB);
            }
            for (int d = 0; d < kDigitalChannels; ++d) {
                std::uint8_t* entry = block + CAnalysisData::kDigitalOffset + CAnalysisData::kDigitalEntrySize * d;
                ClearIfNotFinite<double>(entry + 8);
                ClearIfNotFinite<double>(entry + 16);
            }
            if (set != 0) continue;
            std::uint8_t* at = block + CAnalysisData::kHeaderOffset;
            TPeriodHeader h = CAnalysisData::LoadHeader(at);
            // The first test rejects an end before the start, so the difference is taken only when
            // it cannot be negative. The limit is 400 days, or 34,560,000 seconds; a leap year of
            // 31,622,400 seconds passes. A start of 0 skips the length test, as it marks a period
            // not yet set.
            if (h.end < h.start || (h.start != 0 && h.end - h.start > 400ull * 86400)) {
                h.start = 0;
                h.end = 0;
                CAnalysisData::StoreHeader(at, h);
            }
        }
    }
}

// ---- Links and setup ----------------------------------------------------------------

CChannel* CMeasurement::GetChannel(std::uint16_t number) const {
    // Channel numbers are one-based: 1 reads table position 0 and kChannels the last one. Number 0
    // means no channel and gives null, which SetupGroup uses for empty slots.
    if (number == 0 || number > kChannels) return nullptr;
    return channelTable[number - 1];
}

CAnalogCh* CMeasurement::GetAnalogChannel(std::uint16_t index) const {
    return index < kAnalogChannels ? cAnalogCh[index] : nullptr;
}

CMathCh* CMeasurement::GetMathChannel(std::uint16_t index) const {
    return index < kMathChannels ? cMathCh[index] : nullptr;
}

I_HAL_IOCards* CMeasurement::ReplaceItsI_HAL_IOCards(I_HAL_IOCards* cards) {
    itsI_HAL_IOCards = cards;
    return cards;
}

// The old cards' association to the engine is cleared whatever it holds, as
// a released fieldbus module's is.
void CMeasurement::LinkItsI_HAL_IOCards(I_HAL_IOCards* cards) {
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->StoreItsCMeasurement(nullptr);
    ReplaceItsI_HAL_IOCards(cards);
}

// The engine links the cards both ways: the cards' association to the
// engine, their clock, and, for its own simulated cards, the target of their
// cycles. The old cards let go first, so attaching the cards already linked
// leaves them linked.
void CMeasurement::AttachItsI_HAL_IOCards(I_HAL_IOCards* cards) {
    // Relinking comes before the null test, so passing null still releases the old cards.
    LinkItsI_HAL_IOCards(cards);
    if (cards == nullptr) return;
    cards->StoreItsCMeasurement(this);
    // The clock may not be linked yet when the constructor gets here; LinkItsIMemory hands it over
    // again later.
    cards->StoreItsIClock(GetItsIClock());
    if (cards == c_HAL_IOCards) c_HAL_IOCards->LinkMeasurement(this);
}

// ---- Channel reads of the formula evaluator -----------------------------------------

const CChannel* CMeasurement::FormulaChannel(Family family, int index) const {
    // Checks the zero-based index against its own family. Without this, an index just past the
    // analog channels would silently read a digital one from the combined table.
    if (index < 0 || index >= FamilySize(family)) return nullptr;
    switch (family) {
        case kAnalog:
            return channelTable[index];
        case kDigital:
            return channelTable[kAnalogChannels + index];
        case kMath:
            return channelTable[kAnalogChannels + kDigitalChannels + index];
    }
    return nullptr;
}

// The cast is needed because the channel's read methods are not const. On false, value and status
// are left as the caller set them, so the result must be checked first.
bool CMeasurement::GetValue(Family family, int index, double* value, std::uint16_t* status) const {
    CChannel* channel = const_cast<CChannel*>(FormulaChannel(family, index));
    if (channel == nullptr) return false;
    channel->GetValue(value, status);
    return true;
}

bool CMeasurement::GetKindValue(Family family, int index, std::uint32_t kind, double* value,
                                std::uint16_t* status) const {
    CChannel* channel = const_cast<CChannel*>(FormulaChannel(family, index));
    if (channel == nullptr) return false;
    channel->GetKindValue(kind, value, status);
    return true;
}

CGroupStorage* CMeasurement::GetGroupStorage(std::uint16_t group) const {
    return group < kGroups ? pGroupStorage[group] : nullptr;
}

// The clock is passed on before the memory test, so it reaches the cards even when no memory is
// linked. Groups send through groupSink, which is given the receiver before they are linked to it;
// the analysis data gets the receiver directly.
void CMeasurement::LinkItsIMemory() {
    if (itsI_HAL_IOCards != nullptr && GetItsIClock() != nullptr) itsI_HAL_IOCards->StoreItsIClock(GetItsIClock());
    IMemory* memory = GetItsIMemory();
    if (memory == nullptr) return;
    RtReactive* receiver = static_cast<RtReactive*>(memory);
    groupSink.SetMemory(receiver);
    for (CGroupStorage* group : pGroupStorage) {
        if (group != nullptr) group->LinkItsIMemory(&groupSink);
    }
    if (itsCAnalysisData != nullptr) itsCAnalysisData->LinkItsIMemory(receiver);
}

// Every channel and limit keeps its own copy of the pointer, so a change has to be handed to each
// of them. Null is passed on as well and removes the relays everywhere.
void CMeasurement::SetItsIRelais(IRelais* relais) {
    itsIRelais = relais;
    for (CAnalogCh* channel : cAnalogCh) {
        if (channel != nullptr) channel->SetItsIRelais(relais);
    }
    for (CMathCh* channel : cMathCh) {
        if (channel != nullptr) channel->SetItsIRelais(relais);
    }
    for (CLimit* limit : cLimit) {
        if (limit != nullptr) limit->SetItsIRelais(relais);
    }
}

void CMeasurement::MarkAvailableChannels() {
    // Refreshed before the test for cards, so the fieldbus module is updated even without any.
    if (I_HAL_Anybus* module = GetItsI_HAL_Anybus()) module->Refresh();
    if (itsI_HAL_IOCards == nullptr) return;
    itsI_HAL_IOCards->ReadAllCardTypes();
    for (std::uint32_t slot = 1; slot <= 5; ++slot) {
        if (itsI_HAL_IOCards->GetCardType(slot) != kCardAnalog) continue;
        for (std::uint32_t k = 0; k < 4; ++k) {
            // Each slot carries four analog channels: slot 1 covers indices 0 to 3, slot 3 covers
            // 8 to 11, and slot 5 ends at 19.
            if (CAnalogCh* channel = cAnalogCh[4 * (slot - 1) + k]) channel->SetHardwarePresent(1);
        }
    }
    MarkAvailableDigitalChannels();
}

void CMeasurement::SetLinearisation(std::uint16_t t, const TLinearisationTable* values) {
    CAnalogCh* channel = GetAnalogChannel(t);
    CLinearisation* table = t < kLinearisationTables ? cLinearisation[t] : nullptr;
    // A table that is missing, switched off or outside the range detaches the channel's
    // linearisation rather than keeping the previous one in use.
    if (values == nullptr || values->on == 0 || table == nullptr) {
        if (channel != nullptr) channel->SetItsCLinearisation(nullptr);
        return;
    }
    // A count above the maximum copies no points at all, which keeps the loop within the arrays.
    const std::uint16_t count = values->count <= CLinearisation::kMaxPoints ? values->count : 0;
    for (std::uint16_t k = 0; k < count; ++k) table->SetPoint(k, values->x[k], values->y[k]);
    table->SetCount(values->count);
    if (channel != nullptr) channel->SetItsCLinearisation(table);
}

bool CMeasurement::SetupAnalogChannel(std::uint16_t channel, const TAnalogChannelSetup* setup) {
    CAnalogCh* ch = GetAnalogChannel(channel);
    if (ch == nullptr || setup == nullptr) return false;
    ch->SetSetup(setup);
    return true;
}

const TAnalogChannelSetup* CMeasurement::GetAnalogSetupBlock(std::uint16_t channel) const {
    const CAnalogCh* ch = GetAnalogChannel(channel);
    return ch != nullptr ? ch->GetSetupBlock() : nullptr;
}

std::uint8_t CMeasurement::IsAnalogHardwarePresent(std::uint16_t channel) const {
    const CAnalogCh* ch = GetAnalogChannel(channel);
    return ch != nullptr ? ch->IsHardwarePresent() : 0;
}

// Gate for changes to the formula parts, which the measuring thread uses without a lock during a
// cycle.
bool CMeasurement::IsIdle() const {
    const std::uint32_t state = GetChartState();
    return state == kNoState || state == kIdle;
}

// Returns false without touching the channel when the index is out of range, the setup is null or
// a measurement is running. The caller has to stop the measurement and try again.
bool CMeasurement::SetupMathChannel(std::uint16_t channel, const TMathChannelSetup* setup) {
    CMathCh* ch = GetMathChannel(channel);
    if (ch == nullptr || setup == nullptr || !IsIdle()) return false;
    ch->SetSetup(setup);
    return true;
}

bool CMeasurement::ResetFormulaConstants() {
    if (cFormelParser == nullptr || !IsIdle()) return false;
    cFormelParser->ResetConstants();
    return true;
}

// The numbers are one-based as in GetChannel; 0 or a number beyond the last channel leaves that
// slot null.
bool CMeasurement::SetupGroup(std::uint16_t group, std::int16_t normalRateIndex, std::int16_t alarmRateIndex,
                              const std::uint16_t (&numbers)[8]) {
    CGroupStorage* storage = GetGroupStorage(group);
    if (storage == nullptr) return false;
    vt::storage::IGroupChannel* channels[vt::storage::kSlotsPerGroup] = {};
    for (int k = 0; k < vt::storage::kSlotsPerGroup; ++k) channels[k] = GetChannel(numbers[k]);
    storage->Setup(normalRateIndex, alarmRateIndex, channels);
    return true;
}

void CMeasurement::SetAnalysisSettings(const TAnalysisSettings& settings) {
    for (int a = 0; a < kAnalyses; ++a) {
        // An unknown mode is treated as off. The comparison below must see the old mode, so the
        // new one is stored only after it.
        const std::uint32_t mode = settings.mode[a] <= kAnalysisYearly ? settings.mode[a] : kAnalysisOff;
        // The first settings after construction belong to the periods kept in
        // the persistent block; later changes start a new period.
        if (settingsApplied && mode != analysisSettings.mode[a] && itsCAnalysisData != nullptr) {
            // Setting start and end to 0 discards the current period's times. For example, a
            // second call that changes one analysis from daily to monthly clears that header alone
            // and leaves the others running.
            if (std::uint8_t* at = itsCAnalysisData->GetPeriodHeader(static_cast<std::int16_t>(a), 0)) {
                TPeriodHeader h = CAnalysisData::LoadHeader(at);
                h.start = 0;
                h.end = 0;
                CAnalysisData::StoreHeader(at, h);
            }
        }
        analysisSettings.mode[a] = mode;
    }
    analysisSettings.syncHour = settings.syncHour;
    analysisSettings.syncMinute = settings.syncMinute;
    analysisSettings.firstDayOfWeek = settings.firstDayOfWeek;
    // Set last, so the whole loop of the first call still counts as the first settings.
    settingsApplied = true;
}

void CMeasurement::SetAnalysisInput(std::uint16_t analysis, std::uint8_t on) {
    if (analysis < kAnalyses) analysisInputs[analysis] = on;
}

// The simulation sweeps the inputs of the first 20 analog channels (1 to 20).
void CMeasurement::SetSimulation(std::uint8_t on) {
    simulation = on;
    for (std::uint16_t i = 0; i < kAnalogChannels; ++i) {
        // Channels from index 20 on are switched off explicitly, whatever value was passed.
        if (cAnalogCh[i] != nullptr) cAnalogCh[i]->SetSimulation(i < kSimulatedChannels ? on : 0);
    }
}

// The two flags are separate relaxed loads, so they may stem from different moments. All three
// pointers are written without a test and must not be null.
void CMeasurement::GetFlags(std::uint8_t* analogFault, std::uint8_t* spare, std::uint8_t* limit) const {
    *analogFault = analogFaultFlag.load(std::memory_order_relaxed);
    *spare = 0;
    *limit = limitFlag.load(std::memory_order_relaxed);
}

// ---- IIOCards -----------------------------------------------------------------------

std::uint32_t CMeasurement::GetCardKind(std::uint16_t position) {
    // Positions 0 to 4 stand for slots 1 to 5, 5 for the power supply in slot 0, and 6 for the
    // fieldbus module. Positions 7 and 8 report 1 without asking the hardware, and anything above
    // gives 0.
    if (position == 7 || position == 8) return 1;
    if (position == 6) {
        I_HAL_Anybus* module = GetItsI_HAL_Anybus();
        switch (module != nullptr ? module->GetModuleId() : 0) {
            case 5:
                return 1;
            case 69:
                return 2;
            case 53:
                return 3;
            case 37:
                return 4;
            default:
                return 0;
        }
    }
    if (itsI_HAL_IOCards == nullptr || position > 5) return 0;
    const TCardInfo* record = itsI_HAL_IOCards->ReadCardInfo(position < 5 ? position + 1u : 0u);
    if (record == nullptr) return 0;
    // The power supply is reported as present or not, while the slots pass on types 1 and 2
    // unchanged. A type 3 record therefore gives 1 at position 5 but 0 at position 2.
    if (position == 5) return record->type == 3 ? 1 : 0;
    return record->type == 1 || record->type == 2 ? record->type : 0;
}

void CMeasurement::DeleteAllMeasuredData() {
    // Deletion is offered by the concrete manager class only; with another implementation, or none
    // linked, nothing happens.
    if (auto* manager = dynamic_cast<CMeasurementSysMgr*>(GetItsIMeasurementSysMgr()))
        manager->DeleteMeasuredData(-1, 0);
}

std::uint8_t CMeasurement::IsDisplayOn() { return itsI_HAL_IOCards != nullptr ? itsI_HAL_IOCards->IsDisplayOn() : 0; }

void CMeasurement::SetDisplayBrightness(std::uint8_t percent) {
    // The argument is unsigned, so only the upper end needs limiting: 130 becomes 100.
    if (percent > 100) percent = 100;
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->SetDisplayBrightness(percent);
}

// True means only that the position is valid; it is returned even when no cards are linked.
bool CMeasurement::ServiceCardCommand(std::uint8_t position, const char* serial) {
    if (position >= 6) return false;
    // Positions 0 to 4 are the slots 1 to 5, position 5 the power supply (slot 0).
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->Op49(position < 5 ? position + 1u : 0u, serial);
    return true;
}

// ---- Run commands -------------------------------------------------------------------

void CMeasurement::Start() {
    // The calibration check runs before the start event is queued. The state itself changes only
    // when the chart handles the event.
    CheckAnalogCardsCalibrated();
    auto* event = new (std::nothrow) evMeasurementStart();
    // An event that was not accepted still belongs to this method and is deleted here; an accepted
    // one must not be touched again. If memory runs out no event is sent, yet the cards are still
    // told to update.
    if (event != nullptr && !RtReactive::GenerateDefaultEvent(event)) delete event;
    if (itsI_HAL_IOCards != nullptr) itsI_HAL_IOCards->StartUpdate();
}

void CMeasurement::Stop() {
    auto* event = new (std::nothrow) evMeasurementStop();
    if (event != nullptr && !RtReactive::GenerateDefaultEvent(event)) delete event;
    // Cleared at once, so readers of the flag need not wait for the chart to handle the stop
    // event.
    running.store(0, std::memory_order_relaxed);
}
