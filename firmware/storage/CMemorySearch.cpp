// The memory's search conversations on its own thread: value searches and
// evGetData for the history view, event and analysis searches for the search
// controller. Each kind runs Init, Next ..., End and reads its own store
// through the search reader; each keeps its own direction and times.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/screens/CAnalysisSearchItem.hpp"
#include "firmware/screens/IDispMemory.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/StorageFormat.hpp"

namespace vt::storage {

// The header answer carries bytes 8 to 47 of the result, which the analysis
// search results read as their header.
static_assert(sizeof(TAnalysisHeader) == 40 && sizeof(evAddAnalysisHeader::header) == 40);
// AnswerAnalysis copies the header out of the result as plain bytes, so a header field at offset n
// has to lie at n + 8 in the result. A field moved in only one of the two types stops the build
// here.
static_assert(offsetof(TAnalysisHeader, start) + 8 == offsetof(TAnalysisResult, periodStart));
static_assert(offsetof(TAnalysisHeader, end) + 8 == offsetof(TAnalysisResult, periodEnd));
static_assert(TAnalysisHeader::kOptionByte + 8 == offsetof(TAnalysisResult, status));
// The full answer carries the result, the texts (their last unit apart) and the third area.
static_assert(sizeof(evSearchResultAnalysis::analysis) == sizeof(TAnalysisResult));
// AnswerAnalysis sends the texts in two pieces, block1 with all units but the last and word with
// the last one. Together they must cover the texts exactly, or units would be lost or read past
// the end.
static_assert(sizeof(evSearchResultAnalysis::block1) + sizeof(evSearchResultAnalysis::word) ==
              sizeof(TAnalysisResultTexts));
static_assert(sizeof(evSearchResultAnalysis::block2) == kAnalysisExtraSize);
// The event answer is the event-log entry's layout.
static_assert(sizeof(evAddEvent::entry) == 144);

namespace {

// Valid groups are 0 to 9; the record tag looked for is kTagGroup plus the group.
constexpr std::uint16_t kGroups = 10;

// Turns the request's byte into the sign the searches store: 0 gives -1, towards older records,
// and any other value gives 1, towards newer ones.
std::int16_t Direction(std::uint8_t direction) { return direction == 0 ? -1 : 1; }

}  // namespace

// Ids outside the range are turned down before the lock is taken, so every search event handled
// below needs a number inside it. An id within the range but without a case also returns 0. Each
// search step runs wholly under the memory's lock, which is released between the steps of a
// conversation.
int CMemory::DispatchSearch(std::int16_t id) {
    if (id < evSearchEventNext::kId || id > evAddAnalysisHeader::kId) return 0;
    // A search reads the open block's copy and then the files: no hand-over
    // by a configuration change or deletion on another thread may come
    // between, or blocks would be read twice or vanish under the read.
    RtResourceGuard<> guard(Lock());
    RtEvent* event = GetCurrentEvent();
    switch (id) {
        case evSearchValuesInit::kId: {
            const auto& e = *static_cast<const evSearchValuesInit*>(event);
            SearchValuesInit(e.group, e.startTime, e.startStatus, e.includeStart, e.direction, e.maxRecords, e.everyNth,
                             e.resultBuffer);
            return 1;
        }
        case evSearchValuesNext::kId: {
            const auto& e = *static_cast<const evSearchValuesNext*>(event);
            SearchValuesNext(e.maxRecords, e.resultBuffer);
            return 1;
        }
        case evSearchValuesEnd::kId:
            SearchValuesEnd();
            return 1;
        case evGetData::kId: {
            const auto& e = *static_cast<const evGetData*>(event);
            GetData(e.group, e.count, e.resultBuffer);
            return 1;
        }
        case evSearchEventInit::kId: {
            const auto& e = *static_cast<const evSearchEventInit*>(event);
            SearchEventInit(e.requester, e.startTime, e.endTime, e.searchFlag, e.direction, e.filter);
            return 1;
        }
        case evSearchEventNext::kId:
            SearchEventNext(static_cast<const evSearchEventNext*>(event)->requester);
            return 1;
        case evSearchEventEnd::kId:
            SearchEventEnd();
            return 1;
        case evSearchAnalysisInit::kId: {
            const auto& e = *static_cast<const evSearchAnalysisInit*>(event);
            SearchAnalysisInit(e.requester, e.startTime, e.endTime, e.searchFlag, e.direction, e.analysisKind, 0);
            return 1;
        }
        case evSearchAnalysisHeaderInit::kId: {
            const auto& e = *static_cast<const evSearchAnalysisHeaderInit*>(event);
            SearchAnalysisInit(e.requester, e.startTime, e.endTime, e.searchFlag, e.direction, e.analysisKind, 1);
            return 1;
        }
        case evSearchAnalysisNext::kId:
            SearchAnalysisNext(static_cast<const evSearchAnalysisNext*>(event)->requester, 0);
            return 1;
        case evSearchAnalysisHeaderNext::kId:
            SearchAnalysisNext(static_cast<const evSearchAnalysisHeaderNext*>(event)->requester, 1);
            return 1;
        case evSearchAnalysisEnd::kId:
            SearchAnalysisEnd();
            return 1;
        default:
            return 0;
    }
}

// ---- Values ---------------------------------------------------------------------

void CMemory::TakeValueRecord(std::uint8_t tag) {
    // Called once for each record read, it thins the records out by the step. With step 3 the
    // counter goes 3, 2, 1, 0, so the third, sixth and ninth records are taken and those between
    // are passed over.
    TValueSearch& s = valueSearch;
    if (--s.counter >= 1) return;
    s.counter = s.step;
    TSampleBuffer& P = *s.buffer;
    // BuildScrollRecords is told how many of the 800 places are left and returns how many it
    // filled, since one record can give several samples. The fast flag needs both bits of 96: tag
    // 100 has them (64 + 32 + 4), tag 68 has only 64 and does not count.
    P.filled += BuildScrollRecords(kSearchReader, s.group, s.lastTime, s.lastDst, (tag & 96) == 96,
                                   P.records + P.filled, kSampleRecords - P.filled, s.direction, s.step);
}

// The fill never writes past the buffer's 800 records; below that it may pass
// the maximum by the samples of one fast record.
void CMemory::FillValues(std::uint32_t maximum) {
    TValueSearch& s = valueSearch;
    // A maximum of 1000 is cut to 800. With a maximum of 100 and 99 samples present, one more
    // record is still read, and if it holds 10 samples the buffer ends with 109.
    const std::uint32_t bound = std::min(maximum, kSampleRecords);
    const auto wanted = static_cast<std::uint8_t>(kTagGroup + s.group);
    std::uint8_t tag = 0;
    while (s.buffer->filled < bound && s.end == 0) {
        // The search ends when nothing more is found or when a record lies before notBefore; that
        // record is dropped. One exactly at notBefore still counts. The end mark lasts beyond this
        // fill, so later Next requests do not read again.
        if (!ReadNextValues(kSearchReader, s.direction, wanted, tag, s.lastTime, s.lastDst, s.cfg, s.changed) ||
            s.lastTime < s.notBefore) {
            s.end = 1;
            break;
        }
        TakeValueRecord(tag);
    }
}

// Sends the one answer of a value request. A ready-made answer goes first; otherwise an empty
// buffer gives no results, with a separate event if the configuration changed on the way, and a
// filled one is sent even if it did.
void CMemory::AnswerValues(RtEvent* noResult) {
    TValueSearch& s = valueSearch;
    RtEvent* answer = nullptr;
    if (noResult != nullptr) {
        answer = noResult;
    } else if (s.buffer->filled == 0) {
        answer = s.changed != 0 ? static_cast<RtEvent*>(new (std::nothrow) evNoSearchResults_configIDchanged())
                                : static_cast<RtEvent*>(new (std::nothrow) evNoSearchResults());
    } else {
        answer = new (std::nothrow) evAddScrollValues(s.buffer);
    }
    // The buffer belongs to the requester and is only borrowed for one request. Letting it go here
    // keeps a later step from writing into samples the view is already using.
    s.buffer = nullptr;
    SendTo(GetItsIDispMemory(), answer);
}

namespace {

// The head of the requester's buffer and its 800 records, cleared.
void StartFill(TSampleBuffer& P, std::uint16_t cfg, std::uint16_t group, std::uint32_t maximum) {
    // Clears all 800 records, not just those asked for, so places left unfilled read as zero. The
    // field requested keeps the maximum as it came, even above 800.
    std::memset(P.records, 0, sizeof P.records);
    P.configNumber = cfg;
    P.group = group;
    P.reserved = 0;
    P.requested = maximum;
    P.filled = 0;
}

}  // namespace

// Starts a value search and answers with the first load. It finds the record at the given time in
// the chosen direction, skips it if include is 0, then fills the buffer from there. The reader
// keeps its position for SearchValuesNext.
void CMemory::SearchValuesInit(std::uint16_t group, std::uint64_t time, std::uint8_t dstOnly, std::uint8_t include,
                               std::uint8_t direction, std::uint32_t maximum, std::uint16_t step, void* buffer) {
    // Without the history view nobody takes the answer: nothing is read.
    if (GetItsIDispMemory() == nullptr) return;
    TValueSearch& s = valueSearch;
    // Marked as ended until the request has proved valid, so that after a missing buffer or a bad
    // group a Next finds nothing to continue.
    s.end = 1;
    s.buffer = nullptr;
    s.notBefore = 0;
    if (buffer == nullptr) {
        AnswerValues(new (std::nothrow) evNoSearchResults());
        return;
    }
    s.cfg = GetConfigNumber();
    // A step of 0 counts as 1, which takes every record.
    s.step = step != 0 ? step : 1;
    s.counter = s.step;
    s.group = group;
    s.changed = 0;
    s.direction = Direction(direction);
    s.buffer = static_cast<TSampleBuffer*>(buffer);
    StartFill(*s.buffer, s.cfg, group, maximum);
    // A group tag of 10 or above would name another record kind.
    if (group >= kGroups) {
        AnswerValues(new (std::nothrow) evNoSearchResults());
        return;
    }
    s.end = 0;
    const auto wanted = static_cast<std::uint8_t>(kTagGroup + group);
    std::uint8_t tag = 0;
    bool found =
        s.direction < 0
            ? ReadOlderValues(kSearchReader, time, dstOnly, wanted, tag, s.lastTime, s.lastDst, s.cfg, s.changed)
            : ReadNewerValues(kSearchReader, time, dstOnly, wanted, tag, s.lastTime, s.lastDst, s.cfg, s.changed);
    // Without include the search moves one record on, and that one becomes the first. If there is
    // none, the search ends as if nothing had been found.
    if (found && include == 0)
        found = ReadNextValues(kSearchReader, s.direction, wanted, tag, s.lastTime, s.lastDst, s.cfg, s.changed);
    if (!found) {
        s.end = 1;
    } else {
        // The span is nonzero only during GetData. A newest record at 100000 with a span of 60000
        // gives 40000 as the oldest time allowed. If the time is not above the span, the
        // subtraction is left out, as it would wrap below zero, and notBefore stays 0.
        if (s.span != 0 && s.direction < 0 && s.lastTime > s.span) s.notBefore = s.lastTime - s.span;
        TakeValueRecord(tag);
        FillValues(maximum);
    }
    AnswerValues(nullptr);
}

// Goes on from the reader's position with the group, direction and step of the Init. The request
// brings its own buffer and maximum, and the configuration number is fetched anew for the buffer's
// head.
void CMemory::SearchValuesNext(std::uint32_t maximum, void* buffer) {
    if (GetItsIDispMemory() == nullptr) return;
    TValueSearch& s = valueSearch;
    if (buffer == nullptr) {
        AnswerValues(new (std::nothrow) evNoSearchResults());
        return;
    }
    s.cfg = GetConfigNumber();
    s.counter = s.step;
    s.changed = 0;
    s.buffer = static_cast<TSampleBuffer*>(buffer);
    StartFill(*s.buffer, s.cfg, s.group, maximum);
    // After the end nothing is read, the buffer stays empty and the view gets no results. A last
    // load that is only partly full is still delivered; the end shows with the request after it.
    if (s.end == 0) FillValues(maximum);
    AnswerValues(nullptr);
}

// Releases the search reader's hold on the data ring. The other fields stay as they are until the
// next Init.
void CMemory::SearchValuesEnd() {
    if (CFileType* files = internalFamily[kDataRing]) files->CancelReadout(kSearchReader, 1);
    valueSearch.buffer = nullptr;
}

// The newest records of the group for the live chart, back no further than
// the span the chart shows before the group's newest record: a group with
// fewer records than the chart has columns does not walk the rest of the
// recorded data.
void CMemory::GetData(std::uint16_t group, std::uint16_t count, void* buffer) {
    IDispMemory* view = GetItsIDispMemory();
    if (view == nullptr) return;
    SetHistoryGroup(group);
    // SearchValuesInit reads the span but never sets it, so it must be in place before the call
    // and back to 0 afterwards; otherwise the next ordinary search towards older records would be
    // cut short too.
    valueSearch.span = view->GetShownSpan();
    // Direction 0 walks towards older records, include 1 keeps the newest record itself, and step
    // 1 takes each one. This is a complete search in one call, closed right after, and it replaces
    // the group, direction and step held in valueSearch.
    SearchValuesInit(group, 0, 0, 1, 0, count, 1, buffer);
    valueSearch.span = 0;
    valueSearch.notBefore = 0;
    SearchValuesEnd();
}

// ---- Events ---------------------------------------------------------------------

void CMemory::SearchEventInit(RtReactive* requester, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                              std::uint8_t direction, std::uint32_t kind) {
    TKindSearch& s = eventSearch;
    // Values above 65535 are held at 65535. A plain cast would turn 70000 into 4464, a different
    // kind.
    s.kind = static_cast<std::uint16_t>(std::min<std::uint32_t>(kind, 0xFFFF));
    s.limit = limit;
    s.from = from;
    s.end = 0;
    s.direction = Direction(direction);
    // Without a requester the new search is still set up, but nothing is read or sent.
    if (requester == nullptr) return;
    TEventEntry result{};
    const bool found = s.direction < 0 ? ReadOlderEvents(kSearchReader, from, limit, dstOnly, s.kind, result)
                                       : ReadNewerEvents(kSearchReader, from, limit, dstOnly, s.kind, result);
    if (found)
        SendTo(requester, new (std::nothrow) evAddEvent(result));
    else
        SendTo(requester, new (std::nothrow) evNoSearchResults());
}

void CMemory::SearchEventNext(RtReactive* requester) {
    TKindSearch& s = eventSearch;
    if (requester == nullptr) return;
    TEventEntry result{};
    // A search that has ended does not touch the store. Once a read finds nothing the end mark
    // stays, and each further Next answers no results until a new Init clears it.
    if (s.end == 0 && ReadNextEvents(kSearchReader, s.direction, s.kind, result)) {
        SendTo(requester, new (std::nothrow) evAddEvent(result));
        return;
    }
    s.end = 1;
    SendTo(requester, new (std::nothrow) evNoSearchResults());
}

// Frees the event ring for the search reader; the direction and kind of the last search remain
// stored.
void CMemory::SearchEventEnd() {
    if (CFileType* files = internalFamily[kEventRing]) files->CancelReadout(kSearchReader, 1);
}

// ---- Analyses -------------------------------------------------------------------

void CMemory::AnswerAnalysis(RtReactive* requester, bool found, std::uint8_t header, std::uint32_t number,
                             std::uint64_t foundTime, const TAnalysisResult& result, const TAnalysisResultTexts& texts,
                             std::uint8_t changed) {
    if (!found) {
        // The requester learns whether the search met a changed configuration or simply had no
        // match. The flag matters only without a result; a found analysis is sent either way.
        if (changed != 0)
            SendTo(requester, new (std::nothrow) evNoSearchResults_configIDchanged());
        else
            SendTo(requester, new (std::nothrow) evNoSearchResults());
        return;
    }
    if (header != 0) {
        // Ten words of four bytes are the 40 header bytes, taken from byte 8 of the result, where
        // kept8 begins.
        std::uint32_t words[10];
        std::memcpy(words, reinterpret_cast<const std::uint8_t*>(&result) + offsetof(TAnalysisResult, kept8),
                    sizeof words);
        SendTo(requester, new (std::nothrow) evAddAnalysisHeader(foundTime, words));
        return;
    }
    // The division by four needs a result size that is a multiple of four: 10 bytes would give two
    // words, room for 8, and the copy below would run over.
    auto words = std::make_unique<std::uint32_t[]>(sizeof result / 4);
    std::memcpy(words.get(), &result, sizeof result);
    std::uint32_t textWords[sizeof evSearchResultAnalysis::block1 / 4];
    std::memcpy(textWords, texts.unit, sizeof textWords);
    // The last text unit did not fit into textWords and travels on its own. The third area is not
    // supplied, hence the null pointer.
    const auto last = static_cast<std::uint16_t>(texts.unit[TAnalysisResultTexts::kUnits - 1]);
    SendTo(requester,
           new (std::nothrow) evSearchResultAnalysis(foundTime, number, words.get(), textWords, last, nullptr));
}

// Serves full and header searches alike; header only picks the form of the answer. Both share
// analysisSearch, so a Next of either form continues the same search.
void CMemory::SearchAnalysisInit(RtReactive* requester, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                                 std::uint8_t direction, std::uint32_t number, std::uint8_t header) {
    TKindSearch& s = analysisSearch;
    auto result = std::make_unique<TAnalysisResult>();
    auto texts = std::make_unique<TAnalysisResultTexts>();
    const std::uint16_t cfg = GetConfigNumber();
    s.limit = limit;
    s.from = from;
    // An invalid number ends the search: its Next answers no results, and
    // the store of the previous search is kept.
    const bool valid = number <= 3;
    s.end = valid ? 0 : 1;
    if (valid) {
        // Number 0 is the first analysis store and 3 the last. SearchAnalysisNext subtracts the
        // same base to get the number back for its answer.
        s.kind = static_cast<std::uint16_t>(kFirstAnalysisRing + number);
        s.direction = Direction(direction);
    }
    std::uint8_t changed = 0;
    std::uint64_t foundTime = 0;
    bool found = false;
    if (valid && requester != nullptr) {
        found = s.direction < 0 ? ReadOlderAnalysis(kSearchReader, cfg, changed, from, limit, dstOnly, foundTime,
                                                    s.kind, *result, *texts)
                                : ReadNewerAnalysis(kSearchReader, cfg, changed, from, limit, dstOnly, foundTime,
                                                    s.kind, *result, *texts);
    }
    if (requester != nullptr) AnswerAnalysis(requester, found, header, number, foundTime, *result, *texts, changed);
}

void CMemory::SearchAnalysisNext(RtReactive* requester, std::uint8_t header) {
    TKindSearch& s = analysisSearch;
    if (requester == nullptr) return;
    auto result = std::make_unique<TAnalysisResult>();
    auto texts = std::make_unique<TAnalysisResultTexts>();
    const std::uint16_t cfg = GetConfigNumber();
    // Before the first valid Init the kind may not name an analysis store, and after an invalid
    // one the end mark is set. Both cases answer no results without reading.
    if (s.kind < kFirstAnalysisRing || s.kind >= kFamilies || s.end != 0) {
        SendTo(requester, new (std::nothrow) evNoSearchResults());
        return;
    }
    std::uint8_t changed = 0;
    std::uint64_t foundTime = 0;
    const bool found = ReadNextAnalysis(kSearchReader, s.direction, cfg, changed, foundTime, *result, *texts);
    // Set before the answer goes out, so the next request ends at the test above and does not read
    // the store again.
    if (!found) s.end = 1;
    AnswerAnalysis(requester, found, header, static_cast<std::uint32_t>(s.kind - kFirstAnalysisRing), foundTime,
                   *result, *texts, changed);
}

void CMemory::SearchAnalysisEnd() {
    // Uses the store of the last valid Init, so a search that an invalid number cut off is still
    // released properly. If the kind names no analysis store, there is nothing to release.
    const std::uint16_t store = analysisSearch.kind;
    if (store < kFirstAnalysisRing || store >= kFamilies) return;
    if (CFileType* files = internalFamily[store]) files->CancelReadout(kSearchReader, 1);
}

}  // namespace vt::storage
