// Page "Search" of the test-functions window: drives the memory's data,
// event and analysis searches step by step, as the device's search screens
// do; the results go where the device's own searches put them.

#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"
#include "shell/TestFktsControls.hpp"

namespace shell {
namespace {

using platform::Props;
using namespace testfkts;

// Positions in the rgpData radio. Index 0 is a value search, 1 an event search, and the higher
// ones are analyses, whose number is the index minus 2. The item order on the page, rgpDataClick
// and the init, next and end handlers all depend on this numbering, so a new item cannot be put in
// front without changing them together.
constexpr std::int64_t kData = 0, kEvents = 1;

// The memory owns the event once GenerateDefaultEvent accepts it; a refused one is still ours and
// is deleted here. A null event, from a failed nothrow allocation, is passed over.
void Send(IMemory& memory, RtEvent* event) {
    if (event != nullptr && !memory.GenerateDefaultEvent(event)) delete event;
}

// A value search that the memory never receives gets no answer, and the view
// would keep its buffer lent for good (its own loads waiting behind the
// loan): the view is told "no data" instead, which ends the loan.
void SendValueSearch(IMemory& memory, RtEvent* event) {
    if (event != nullptr && memory.GenerateDefaultEvent(event)) return;
    // Reached with a refused event or with a null one; deleting null does nothing, so both cases
    // go on to release the view.
    delete event;
    IDispMemory* view = memory.GetItsIDispMemory();
    RtEvent* noData = new (std::nothrow) evNoSearchResults();
    // The substitute event follows the same ownership rule: it is freed here when there is no view
    // or the view refuses it.
    if (noData != nullptr && (view == nullptr || !view->GenerateDefaultEvent(noData))) delete noData;
}

}  // namespace

// Borrowed pointers, fetched anew for each click and not kept between clicks, so a manager that
// has gone away in the meantime is noticed by FetchSearchParts.
struct Tdlg_TestFkts::SearchParts {
    IGraphicSysMgr* graphic = nullptr;
    IMemory* memory = nullptr;
    TSampleBuffer* samples = nullptr;  // null: no history view to lend it
};

void Tdlg_TestFkts::BuildSearchPage() {
    const std::string page = "Tab95Sheet1";
    form.Add({"btnInit", "button", page, At(10, 10, 100, 27, {{"caption", T("init")}})});
    // Next and end start disabled because a search must first be opened by btnInitClick, which
    // enables them; btnEndClick returns to this state.
    form.Add({"btnNext", "button", page, At(10, 45, 100, 27, {{"caption", T("next")}, {"enabled", B(false)}})});
    form.Add({"btnEnd", "button", page, At(10, 80, 100, 27, {{"caption", T("Ende")}, {"enabled", B(false)}})});
    form.Add(
        {"rgpRichtung", "radio", page,
         At(130, 10, 180, 70, {{"caption", T("Richtung")}, {"items", T("Aufsteigend\nAbsteigend")}, {"index", I(1)}})});
    // The preset index 2 is the first analysis, which is why the event mask and the data group
    // below start hidden. A different preset needs their visible flags changed to match, as
    // rgpDataClick sets them only when it runs.
    form.Add({"rgpData", "radio", page,
              At(130, 90, 180, 170,
                 {{"caption", T("Was")},
                  {"items", T("Daten\nEvents\nAnalyse 1\nAnalyse 2\nAnalyse 3\nAnalyse 4")},
                  {"index", I(2)}})});
    // The chosen index goes into the event search unchanged as its mask argument, so the order of
    // these items is part of the call.
    form.Add({"rgpEventMask", "radio", page,
              At(330, 10, 300, 190,
                 {{"caption", T("Eventsmaske")},
                  {"items", T("Alle Meldungen\nGrenzwertverletzungen  \nDigitaleingang (Ein-/Ausmeldungen) \n"
                              "Setupänderungen  \nNetz aus/ein\nService\nSD-Karte ")},
                  {"index", I(0)},
                  {"visible", B(false)}})});
    form.Add({"grpDaten", "group", page, At(330, 210, 300, 90, {{"caption", T("Daten")}, {"visible", B(false)}})});
    form.Add({"Label6", "label", "grpDaten", At(10, 23, 60, 16, {{"caption", T("Anzahl:")}})});
    form.Add({"edDataCount", "edit", "grpDaten", At(75, 20, 80, 23, {{"text", T("1")}})});
    form.Add({"Label7", "label", "grpDaten", At(10, 53, 60, 16, {{"caption", T("Gruppe:")}})});
    form.Add({"edDataGroup", "edit", "grpDaten", At(75, 50, 80, 23, {{"text", T("1")}})});
    form.Add({"Label8", "label", "grpDaten", At(165, 53, 50, 16, {{"caption", T("(1-10)")}})});
    form.Add({"CheckBox1", "check", page, At(130, 270, 60, 20, {{"caption", T("25h")}, {"checked", B(false)}})});
    struct Row {
        const char* label;
        const char* labelText;
        const char* date;
        const char* time;
        const char* check;
        const char* checkText;
        int top;
    } rows[] = {{"Label5", "StartDateTime:", "StartDate", "StartTime", "CheckBox2", "SearchTimeStart = 0", 310},
                {"Label9", "Search Till:", "TillDate", "TillTime", "CheckBox3", "SearchTimeTill = 0", 345}};
    // The start and till pickers take their first values from the pickers of the ReadoutData page,
    // so BuildStoredDataPages has to run before this.
    const std::string today = form.GetText("dtp_Date", "value");
    const std::string now = form.GetText("dtp_Time", "value");
    for (const Row& r : rows) {
        form.Add({r.label, "label", page, At(10, r.top + 3, 95, 16, {{"caption", T(r.labelText)}})});
        form.Add({r.date, "date", page, At(110, r.top, 120, 23, {{"value", T(today)}})});
        form.Add({r.time, "time", page, At(235, r.top, 100, 23, {{"value", T(now)}})});
        form.Add({r.check, "check", page,
                  At(345, r.top + 2, 170, 20, {{"caption", T(r.checkText)}, {"checked", B(false)}})});
    }
}

// Shows only the inputs that belong to the chosen search: the mask for events, count and group for
// data, neither for an analysis.
void Tdlg_TestFkts::rgpDataClick() {
    const std::int64_t kind = form.GetInt("rgpData", "index");
    form.Set("rgpEventMask", "visible", B(kind == kEvents));
    form.Set("grpDaten", "visible", B(kind == kData));
}

// The storage manager, the graphic manager with its curves screen and the
// memory; nothing when one is missing.
std::optional<Tdlg_TestFkts::SearchParts> Tdlg_TestFkts::FetchSearchParts() {
    IMainSysMgr* main = MainSysMgr();
    IStorageSysMgr* storage = main != nullptr ? main->GetItsIStorageSysMgr() : nullptr;
    IGraphicSysMgr* graphic = main != nullptr ? main->GetItsIGraphicSysMgr() : nullptr;
    if (storage == nullptr || graphic == nullptr) return std::nullopt;
    {
        // The GUI lock covers just the look at the curves screen and is released at the end of
        // this block, before the memory is fetched.
        GuiLockGuard gui;
        if (graphic->GetDispCurves() == nullptr) return std::nullopt;
    }
    IMemory* memory = storage->GetItsIMemory();
    if (memory == nullptr) return std::nullopt;
    SearchParts parts{graphic, memory, nullptr};
    return parts;
}

// The history view's sample buffer, lent for a data search; null while the
// view has it out or there is no view.
TSampleBuffer* Tdlg_TestFkts::SampleBufferOf(IMemory& memory) {
    // The cast gives null both for a missing view and for one of another class, so callers need a
    // single null check.
    auto* view = dynamic_cast<CDispMemory*>(memory.GetItsIDispMemory());
    return view != nullptr ? view->SampleBuffer() : nullptr;
}

// All inputs are checked before an event is built. Each early return leaves the three buttons as
// they were, so the user can correct the entry and press init again.
void Tdlg_TestFkts::btnInitClick() {
    std::optional<SearchParts> parts = FetchSearchParts();
    if (!parts) return;
    // A ticked "= 0" box leaves its time at 0 and its pickers unread, so an invalid date there
    // does no harm.
    std::uint64_t start = 0, till = 0;
    if (!form.GetBool("CheckBox2", "checked")) {
        const auto seconds = PickerSeconds("StartDate", "StartTime");
        if (!seconds) return;
        start = *seconds;
    }
    if (!form.GetBool("CheckBox3", "checked")) {
        const auto seconds = PickerSeconds("TillDate", "TillTime");
        if (!seconds) return;
        till = *seconds;
    }
    // The radio lists ascending first, but the event wants 1 for it: index 0 gives 1, and the
    // preset index 1 (descending) gives 0.
    const std::uint8_t direction = form.GetInt("rgpRichtung", "index") == 0 ? 1 : 0;
    const std::uint8_t flag25h = form.GetBool("CheckBox1", "checked") ? 1 : 0;
    const std::int64_t kind = form.GetInt("rgpData", "index");
    RtReactive* receiver = parts->graphic;
    if (kind == kData) {
        const auto count = FieldNumber("edDataCount", "Anzahl", 0, kSampleRecords);
        if (!count) return;
        const auto group = FieldNumber("edDataGroup", "Gruppe", 1, 10);
        if (!group) return;
        TSampleBuffer* samples = SampleBufferOf(*parts->memory);
        if (samples == nullptr) return;
        // The count is written into the buffer before the event goes out, because from then on the
        // buffer is lent to the search.
        samples->requested = static_cast<std::uint32_t>(*count);
        // The page counts groups from 1 to 10, the event from 0: group 1 is sent as 0 and group 10
        // as 9.
        SendValueSearch(*parts->memory, new (std::nothrow) evSearchValuesInit(
                                            static_cast<std::uint16_t>(*group - 1), start, 0, flag25h, 1, direction,
                                            static_cast<std::uint32_t>(*count), 0, 1, samples));
    } else if (kind == kEvents) {
        Send(*parts->memory,
             new (std::nothrow) evSearchEventInit(receiver, start, till, flag25h, direction,
                                                  static_cast<std::uint32_t>(form.GetInt("rgpEventMask", "index"))));
    } else {
        // Radio indexes 2 to 5 become analyses 0 to 3.
        Send(*parts->memory, new (std::nothrow) evSearchAnalysisInit(receiver, start, till, flag25h, direction,
                                                                     static_cast<std::uint32_t>(kind - 2)));
    }
    // Init is locked until btnEndClick runs, so a second search is not opened from this page over
    // the first.
    form.Set("btnNext", "enabled", B(true));
    form.Set("btnEnd", "enabled", B(true));
    form.Set("btnInit", "enabled", B(false));
}

// The kind is read from the radio again, not remembered from init, so the radio has to stay where
// it was for the step to match the opened search.
void Tdlg_TestFkts::btnNextClick() {
    std::optional<SearchParts> parts = FetchSearchParts();
    if (!parts) return;
    const std::int64_t kind = form.GetInt("rgpData", "index");
    if (kind == kData) {
        const auto count = FieldNumber("edDataCount", "Anzahl", 0, kSampleRecords);
        if (!count) return;
        TSampleBuffer* samples = SampleBufferOf(*parts->memory);
        if (samples == nullptr) return;
        // The count may differ from that of the previous step; as in btnInitClick it goes into
        // both the buffer and the event.
        samples->requested = static_cast<std::uint32_t>(*count);
        SendValueSearch(*parts->memory,
                        new (std::nothrow) evSearchValuesNext(static_cast<std::uint32_t>(*count), samples));
    } else if (kind == kEvents) {
        Send(*parts->memory, new (std::nothrow) evSearchEventNext(parts->graphic));
    } else {
        Send(*parts->memory, new (std::nothrow) evSearchAnalysisNext(parts->graphic));
    }
}

// An end event carries no receiver and no buffer, so this needs neither the view nor valid entries
// in the fields.
void Tdlg_TestFkts::btnEndClick() {
    std::optional<SearchParts> parts = FetchSearchParts();
    if (!parts) return;
    const std::int64_t kind = form.GetInt("rgpData", "index");
    if (kind == kData)
        Send(*parts->memory, new (std::nothrow) evSearchValuesEnd());
    else if (kind == kEvents)
        Send(*parts->memory, new (std::nothrow) evSearchEventEnd());
    else
        Send(*parts->memory, new (std::nothrow) evSearchAnalysisEnd());
    // Reverses the button states set by btnInitClick. When the parts are missing, the return above
    // keeps next and end enabled, and end can be pressed again.
    form.Set("btnNext", "enabled", B(false));
    form.Set("btnEnd", "enabled", B(false));
    form.Set("btnInit", "enabled", B(true));
}

}  // namespace shell
