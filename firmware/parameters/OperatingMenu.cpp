// The operating menu's first half: login, logout and password change, batch
// information, history, the search by events or by time, and the signal
// analyses of the setup in force.
#include "firmware/parameters/OperatingMenu.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/parameters/ActiveSetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/MenuEvents.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {

// The operating menu has an entry in the state table, so the result of StateOf is used without a
// null check.
ValueRecord& OperatingMenuRecord() { return StateOf(OperatingMenuModule())->record; }
Language OperatingMenuLanguage() { return DisplayLanguage(StateOf(OperatingMenuModule())->format.language); }

const UserAccessFlags& OperatingMenuUserFlags() {
    // Refreshed on each call, so a login or logout shows in the next line that asks.
    RefreshUserAccessFlags(UserManagementObject());
    return CurrentUserAccessFlags();
}

// With user management inactive each right is granted. Once it is active, a missing
// user-management object means refusal.
bool UserMayUse(std::uint16_t right) {
    if (!OperatingMenuUserFlags().active) return true;
    IUserManagement* users = UserManagementObject();
    return users != nullptr && users->CurrentUserHasRight(right);
}

namespace {

constexpr std::uint16_t kUsers = 50;
constexpr std::uint16_t kBatches = 4;
constexpr std::uint16_t kBatchRight = 4;
constexpr std::uint16_t kAnalyses = 4;
constexpr std::uint16_t kTextUnknownUser = 272;
constexpr std::uint16_t kTextNoConnection = 273;
constexpr std::uint8_t kAnswerUnreachable = 10;

ValueRecord& Menu() { return OperatingMenuRecord(); }
std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// Takes the first record of that name, whatever its kind, and answers an empty title when there is
// none.
std::u16string_view NodeTitle(std::string_view name) {
    for (const Record& r : OperatingMenuModule().records)
        if (r.Name() == name) return Title(r, OperatingMenuLanguage());
    return {};
}

// --- login ---

// The login events copy the ID (at most 8 units); a view of a stored text
// needs its terminator first.
std::u16string EventUserId(std::u16string_view id) { return std::u16string(id.substr(0, 8)); }

// The login lines need both conditions: with user management active but no administrator set up,
// they stay hidden.
bool AdministratedUsers() {
    const UserAccessFlags& flags = OperatingMenuUserFlags();
    return flags.active && flags.administratorExists;
}

std::uint16_t LoginSeparatorVisible(std::uint16_t) {
    return Shown(AdministratedUsers() && OperatingMenuUserFlags().userLoggedIn);
}
std::uint16_t LoginVisible(std::uint16_t, std::uint16_t) { return Shown(AdministratedUsers()); }
// A logged-in administrator counts here as well as a logged-in user, so either can log out or
// change the password.
std::uint16_t LoggedInVisible(std::uint16_t, std::uint16_t) {
    const UserAccessFlags& flags = OperatingMenuUserFlags();
    return Shown(AdministratedUsers() && (flags.userLoggedIn || flags.administratorLoggedIn));
}

// Counterpart of UserVisible: in external mode the ID is typed, otherwise the user is picked from
// the list, so the two kinds of line do not appear together.
std::uint16_t TypedIdVisible(std::uint16_t) {
    IUserManagement* users = UserManagementObject();
    return Shown(users != nullptr && users->IsExternalMode());
}

// Answers 1 to accept the ID, otherwise the number of one of the two texts above. Without user
// management, each ID counts as unknown.
std::uint16_t CheckTypedId(std::uint16_t, const void* newValue) {
    IUserManagement* users = UserManagementObject();
    if (users == nullptr || newValue == nullptr) return kTextUnknownUser;
    // The text editor hands over its text as long as it was typed: copied up
    // to its terminator, at most the 30 units an entered text may have.
    char16_t id[kEnteredTextUnits] = {};
    const auto* typed = static_cast<const char16_t*>(newValue);
    // The bound leaves the last unit of the zeroed array untouched, so the copy is terminated even
    // when the typed text fills it.
    for (std::size_t i = 0; i + 1 < kEnteredTextUnits && typed[i] != u'\0'; ++i) id[i] = typed[i];
    // An answer of 0 means the user is known. An unreachable user management gets its own text, so
    // a lost connection is not reported as a wrong ID.
    switch (users->IsUnknownUser(id)) {
        case 0:
            return 1;
        case kAnswerUnreachable:
            return kTextNoConnection;
        default:
            return kTextUnknownUser;
    }
}

// Bound as onChanged, so it takes the ID from the menu record and not from the editor. The
// temporary string lives until the send call returns, long enough for the event to copy the ID.
std::int16_t LoginWithTypedId(std::uint16_t) {
    const Record* r = ParamOf(Menu(), "AM_LI_USRID");
    if (r != nullptr) SendToGraphic<evLogin>(EventUserId(Menu().ReadText(*r, 0)).c_str());
    return 1;
}

// Instance 0 gives the node's own title with the number 1 when it has no ID, the bare ID when only
// the name is missing, and otherwise the ID followed by the name in brackets.
const char16_t* UserTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    IUserManagement* users = UserManagementObject();
    const auto capacity = static_cast<std::uint16_t>(maxLength + 1u);
    std::u16string id, name;
    if (users != nullptr && instance < kUsers) {
        id = users->GetUserIdAt(instance);
        name = users->GetUserNameAt(instance);
    }
    if (id.empty()) return FormatBounded(NodeTitle("AM_LI_USER"), instance + 1u, buffer, capacity);
    if (name.empty()) return CopyBounded(id, buffer, capacity);
    return FormatBounded(u"%s (%s)", 0, buffer, capacity, id, name);
}

std::uint16_t UserVisible(std::uint16_t instance, std::uint16_t) {
    IUserManagement* users = UserManagementObject();
    // The instance is checked against the user limit before it is used as an index.
    return Shown(users != nullptr && instance < kUsers && !users->IsExternalMode() && users->IsUserIndexUsed(instance));
}

std::int32_t LoginAsUser(std::uint16_t instance) {
    IUserManagement* users = UserManagementObject();
    if (users != nullptr && instance < kUsers)
        SendToGraphic<evLogin>(EventUserId(users->GetUserIdAt(instance)).c_str());
    return 1;
}

// Answers an empty ID without user management; Logout and ChangePassword still send their event
// then.
std::u16string CurrentUserId() {
    IUserManagement* users = UserManagementObject();
    return users != nullptr ? users->GetCurrentUserId() : std::u16string();
}

std::int32_t Logout(std::uint16_t) {
    SendToGraphic<evLogout>(EventUserId(CurrentUserId()).c_str());
    return 1;
}

std::int32_t ChangePassword(std::uint16_t) {
    SendToGraphic<evChangePassword>(EventUserId(CurrentUserId()).c_str(), std::uint8_t{0}, std::uint8_t{1},
                                    std::uint8_t{0});
    return 1;
}

// --- batches ---

std::uint16_t BatchCount() {
    // No measurement counts as no batch, and a larger count is cut to the four batches the menu
    // handles: 6 becomes 4.
    const IMeasurement* measurement = HandlerMeasurement();
    const std::uint16_t count = measurement != nullptr ? measurement->GetBatchCount() : 0;
    return count <= kBatches ? count : kBatches;
}

// Copies the three texts of one batch from the measurement into the menu fields. One buffer serves
// all three, so each text must be stored before the next is fetched.
void ReadBatch(std::uint16_t batch, std::uint16_t instance, const char* identifier, const char* name,
               const char* number) {
    const IMeasurement* measurement = HandlerMeasurement();
    if (measurement == nullptr) return;
    char16_t text[IMeasurement::kBatchTextCapacity] = {};
    measurement->GetBatchText1(batch, text);
    PresetTextValue(Menu(), identifier, instance, text);
    measurement->GetBatchText2(batch, text);
    PresetTextValue(Menu(), name, instance, text);
    measurement->GetBatchText3(batch, text);
    PresetTextValue(Menu(), number, instance, text);
}

std::uint16_t BatchSeparatorVisible(std::uint16_t) { return Shown(AdministratedUsers() && BatchCount() > 0); }

// The request for the title is used to load the fields, so they hold the measurement's texts
// before the page is opened. The null answer makes LineTitle fall back to the record's own title.
const char16_t* BatchTitle(std::uint16_t, std::uint16_t, std::uint16_t, char16_t*) {
    if (BatchCount() == 1) ReadBatch(0, 0, "AM_BATCH_BZ", "AM_BATCH_NM", "AM_BATCH_NR");
    return nullptr;
}

// The batch node also needs the user's right, unlike the separator above, which asks for
// administrated users.
std::uint16_t BatchVisible(std::uint16_t, std::uint16_t) { return Shown(BatchCount() > 0 && UserMayUse(kBatchRight)); }
std::uint16_t SingleBatchLine(std::uint16_t) { return Shown(BatchCount() == 1); }

// Loads the batch's own set of fields, as BatchTitle does for a single batch; the instance serves
// as batch number and field instance alike. Instance 0 is titled with the number 1.
const char16_t* BatchesTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    if (instance < kBatches && BatchCount() > 1)
        ReadBatch(instance, instance, "AM_BATCH_BE", "AM_BATCH_NA", "AM_BATCH_NO");
    return FormatBounded(NodeTitle("AM_BATCHX"), instance + 1u, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}
std::uint16_t BatchesVisible(std::uint16_t, std::uint16_t) { return Shown(BatchCount() > 1); }

// Every change goes to the measurement at once, as batch `Batch` (or the
// instance's batch).
template <int Text, bool ByInstance>
std::int16_t BatchTextChanged(std::uint16_t instance) {
    // Text picks the same position in the name list and among the setters below, so the order here
    // must match the one in ReadBatch. For example, Text 1 by instance reads AM_BATCH_NA and calls
    // SetBatchText2.
    static constexpr const char* kSingle[] = {"AM_BATCH_BZ", "AM_BATCH_NM", "AM_BATCH_NR"};
    static constexpr const char* kEach[] = {"AM_BATCH_BE", "AM_BATCH_NA", "AM_BATCH_NO"};
    IMeasurement* measurement = HandlerMeasurement();
    const std::uint16_t batch = ByInstance ? instance : 0;
    const Record* r = ParamOf(Menu(), ByInstance ? kEach[Text] : kSingle[Text]);
    if (measurement == nullptr || r == nullptr || batch >= kBatches) return 1;
    // Copied into a string because the setters are given a pointer to terminated text, while
    // ReadText yields a view.
    const std::u16string text(Menu().ReadText(*r, ByInstance ? instance : 0));
    if (Text == 0) measurement->SetBatchText1(batch, text.c_str());
    if (Text == 1) measurement->SetBatchText2(batch, text.c_str());
    if (Text == 2) measurement->SetBatchText3(batch, text.c_str());
    return 1;
}

// --- search ---

const char16_t* SearchTitle(std::uint16_t, std::uint16_t, std::uint16_t, char16_t*) {
    // Presets the search moment with the current clock time whenever the title is built. Only the
    // first two time fields are stored; without a clock the old values stay.
    if (IClock* clock = ClockObject()) {
        std::uint16_t date[3] = {}, time[3] = {};
        clock->GetDateTime(date, time);
        PresetMenuWords("AM_S_DATE", std::array<std::uint16_t, 3>{date[0], date[1], date[2]});
        PresetMenuWords("AM_S_TIME", std::array<std::uint16_t, 2>{time[0], time[1]});
    }
    return nullptr;
}

std::uint32_t Criterion() { return ReadValue(Menu(), "AM_SRCHMO"); }
// Criterion 1 shows the date and time, criterion 0 the mask and period. Any other stored value
// hides all four lines, and StartSearch then sends nothing.
std::uint16_t TimeCriterion(std::uint16_t) { return Shown(Criterion() == 1); }
std::uint16_t EventCriterion(std::uint16_t) { return Shown(Criterion() == 0); }
std::uint16_t AnyEntry(std::uint16_t, std::uint16_t) { return 1; }

// A stored value past its list counts as the list's first entry.
std::uint32_t ListValue(std::string_view name) {
    const std::uint32_t value = ReadValue(Menu(), name);
    const Record* r = ParamOf(Menu(), name);
    const ListDesc* list = r != nullptr ? OperatingMenuModule().ListOf(*r) : nullptr;
    // A parameter without a list keeps its value unchecked. With a list of 0, 1 and 2, a stored 7
    // becomes 0; an empty list gives 0 as well.
    if (list == nullptr || list->IndexOf(static_cast<std::uint16_t>(value)) >= 0) return value;
    return list->count > 0 ? list->values[0] : 0;
}

std::int32_t StartSearch(std::uint16_t) {
    const std::uint32_t criterion = Criterion();
    if (criterion == 0) {
        SendToGraphic<evSearchMsg>(ListValue("AM_S_MASK"), ListValue("AM_S_PERIOD"));
    } else if (criterion == 1) {
        std::array<std::uint16_t, 3> date{};
        std::array<std::uint16_t, 2> time{};
        // If either field cannot be read, the search ends here without an event, so no half-filled
        // moment is sent.
        if (!ReadMenuWords("AM_S_DATE", date) || !ReadMenuWords("AM_S_TIME", time)) return 1;
        const std::int64_t seconds = EncodeDateTimeSec({date[0], date[1], date[2]}, {time[0], time[1], 0});
        // Checked before the cast, since a negative result would turn into a huge unsigned time.
        if (seconds > 0) SendToGraphic<evSearchTime>(static_cast<std::uint64_t>(seconds), std::uint8_t{0});
    }
    return 1;
}

// --- analyses (the setup in force) ---

std::uint32_t Interval(const std::optional<ValueRecord>& active, std::uint16_t analysis) {
    static constexpr const char* kNames[] = {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};
    // Without a setup in force, or for an analysis number of 4 or more, the interval is 0, which
    // the callers treat as off.
    return active && analysis < kAnalyses ? ReadValue(*active, kNames[analysis]) : 0;
}
// Fetches the setup in force anew on each call; code that checks several analyses uses the
// overload above with one view.
std::uint32_t Interval(std::uint16_t analysis) { return Interval(ActiveSetupView(), analysis); }

bool AnyAnalysisOn(const std::optional<ValueRecord>& active) {
    for (std::uint16_t a = 0; a < kAnalyses; ++a)
        if (Interval(active, a) != 0) return true;
    return false;
}

// True as soon as one channel fits: a non-zero A_SIGRNG, a D_FKT from 3 to 5, or an M_FKT that is
// switched on and has a formula and an M_RESULT of 0, 2 or 3.
bool ChannelCanBeAnalysed(const ValueRecord& active) {
    for (std::uint16_t c = 0; c < 40; ++c)
        if (ReadValue(active, "A_SIGRNG", c) != 0) return true;
    for (std::uint16_t d = 0; d < 14; ++d) {
        const std::uint32_t function = ReadValue(active, "D_FKT", d);
        if (function >= 3 && function <= 5) return true;
    }
    // Looked up once for all eight instances. If the setup has no such parameter, the last group
    // cannot match.
    const Record* formula = ParamOf(active, "M_FORMEL");
    for (std::uint16_t m = 0; m < 8; ++m) {
        const std::uint32_t result = ReadValue(active, "M_RESULT", m);
        // Only the first byte is examined: a formula that starts with the terminator is empty.
        const bool hasFormula = formula != nullptr && std::to_integer<char>(active.Read(*formula, m)[0]) != '\0';
        if (ReadValue(active, "M_FKT", m) != 0 && hasFormula && (result == 0 || result == 2 || result == 3))
            return true;
    }
    return false;
}

std::uint16_t AnalysisVisible(std::uint16_t, std::uint16_t) {
    // One view serves both checks, so they judge the same setup. Testing it first also protects
    // the dereference.
    const std::optional<ValueRecord> active = ActiveSetupView();
    return Shown(active && AnyAnalysisOn(active) && ChannelCanBeAnalysed(*active));
}

// GUI texts of an interval: the running analysis (titles) or the kind (the
// search's entries); 0 for an interval that is off or past the list.
std::uint16_t IntervalText(std::uint32_t interval, std::uint16_t external, std::uint16_t intermediate) {
    // The texts for 17 to 20 directly follow the intermediate one. With 38 and 33, as in
    // AnalysisTitle, interval 1 gives 38, 2 to 16 give 33, 17 gives 34 and 20 gives 37; 0 and 21
    // give 0.
    if (interval == 1) return external;
    if (interval >= 2 && interval <= 16) return intermediate;
    if (interval >= 17 && interval <= 20) return static_cast<std::uint16_t>(intermediate + (interval - 16));
    return 0;
}

template <std::uint16_t Analysis>
const char16_t* AnalysisTitle(std::uint16_t, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const std::uint16_t text = IntervalText(Interval(Analysis), 38, 33);
    // An analysis that is off has no text of its own, so the null answer leaves the record's title
    // in place.
    if (text == 0) return nullptr;
    return FormatBounded(GuiText(OperatingMenuLanguage(), text), Analysis + 1u, buffer,
                         static_cast<std::uint16_t>(maxLength + 1u));
}
template <std::uint16_t Analysis>
std::uint16_t AnalysisLineVisible(std::uint16_t, std::uint16_t) {
    return Shown(Interval(Analysis) != 0);
}
template <std::uint16_t Analysis>
std::int32_t ShowAnalysis(std::uint16_t) {
    SendToGraphic<evShowSignalAnalysis>(std::uint32_t{Analysis}, std::uint16_t{0});
    return 1;
}

// Makes sure the search starts with an analysis that is running. A stored choice that is still on
// is kept; otherwise the first running one replaces it. If 3 is stored but only 1 and 2 run, 1 is
// preset. With none running, the preset is 0.
std::int32_t EnterAnalysisSearch(std::uint16_t) {
    const std::optional<ValueRecord> active = ActiveSetupView();
    const std::uint32_t selected = ReadValue(Menu(), "AM_ANLY_TYP");
    if (selected < kAnalyses && Interval(active, static_cast<std::uint16_t>(selected)) != 0) return 1;
    std::uint32_t first = 0;
    for (std::uint16_t a = 0; a < kAnalyses; ++a)
        if (Interval(active, a) != 0) {
            first = a;
            break;
        }
    PresetValue(Menu(), "AM_ANLY_TYP", 0, first);
    return 1;
}

// Offers only the running analyses, by the same test EnterAnalysisSearch uses for its preset.
std::uint16_t AnalysisKindOffered(std::uint16_t, std::uint16_t entry) {
    return Shown(entry < kAnalyses && Interval(entry) != 0);
}
// Receives the buffer's capacity and not a maximum length, so nothing is added for the terminator,
// unlike in the title handlers. An entry past the last analysis has interval 0 and gets no text.
const char16_t* AnalysisKindText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    const std::uint16_t text = IntervalText(Interval(entry), 32, 27);
    if (text == 0) return nullptr;
    return FormatBounded(GuiText(OperatingMenuLanguage(), text), entry + 1u, buffer, capacity);
}

std::int32_t StartAnalysisSearch(std::uint16_t) {
    // Both values pass through ListValue, so a stored number missing from its list is sent as the
    // list's first entry.
    SendToGraphic<evSearchAnalysis>(ListValue("AM_ANLY_TYP"), ListValue("AM_ANLY_PER"));
    return 1;
}

// Ties handlers to parameters by record name, so a name here must match the generated record
// exactly. LineMode treats a line without isVisible as editable once the access check has passed.
constexpr ParamBinding kOperatingParams[] = {
    {"AM_N6", {.isVisible = &LoginSeparatorVisible}},
    {"AM_LI_USRID", {.isVisible = &TypedIdVisible, .validateInput = &CheckTypedId, .onChanged = &LoginWithTypedId}},
    {"AM_N22", {.isVisible = &BatchSeparatorVisible}},
    {"AM_BATCH_BZ", {.isVisible = &SingleBatchLine, .onChanged = &BatchTextChanged<0, false>}},
    {"AM_BATCH_NM", {.isVisible = &SingleBatchLine, .onChanged = &BatchTextChanged<1, false>}},
    {"AM_BATCH_NR", {.isVisible = &LineAlwaysEditable, .onChanged = &BatchTextChanged<2, false>}},
    {"AM_BATCH_BE", {.isVisible = &LineAlwaysEditable, .onChanged = &BatchTextChanged<0, true>}},
    {"AM_BATCH_NA", {.isVisible = &SingleBatchLine, .onChanged = &BatchTextChanged<1, true>}},
    {"AM_BATCH_NO", {.isVisible = &LineAlwaysEditable, .onChanged = &BatchTextChanged<2, true>}},
    {"AM_SRCHMO", {.isEntryAllowed = &AnyEntry}},
    {"AM_S_DATE", {.isVisible = &TimeCriterion}},
    {"AM_S_TIME", {.isVisible = &TimeCriterion}},
    {"AM_S_MASK", {.isVisible = &EventCriterion}},
    {"AM_S_PERIOD", {.isVisible = &EventCriterion}},
    {"AM_ANLY_TYP", {.isEntryAllowed = &AnalysisKindOffered, .getEntryText = &AnalysisKindText}},
};

// The title handlers of AM_BATCH, AM_BATCHX and AM_SEARCH also load the fields of their pages, so
// removing one as a mere title would leave old values there. The four analysis nodes share
// templates, whose argument is the analysis number counted from 0.
constexpr NodeBinding kOperatingNodes[] = {
    {"AM_LOGIN", {.isVisible = &LoginVisible}},
    {"AM_LI_USER", {.getTitle = &UserTitle, .isVisible = &UserVisible, .onEnter = &LoginAsUser}},
    {"AM_LOGOUT", {.isVisible = &LoggedInVisible, .onEnter = &Logout}},
    {"AM_CHANGEPW", {.isVisible = &LoggedInVisible, .onEnter = &ChangePassword}},
    {"AM_BATCH", {.getTitle = &BatchTitle, .isVisible = &BatchVisible}},
    {"AM_BATCHX", {.getTitle = &BatchesTitle, .isVisible = &BatchesVisible}},
    {"AM_HISTORY", {.onEnter = &SendOnEnter<evShowHistory>}},
    {"AM_SEARCH", {.getTitle = &SearchTitle, .isVisible = &NodeAlwaysEditable}},
    {"AM_S_SEARCH", {.onEnter = &StartSearch}},
    {"AM_ANALYSIS", {.isVisible = &AnalysisVisible}},
    {"AM_ANLY_1", {.getTitle = &AnalysisTitle<0>, .isVisible = &AnalysisLineVisible<0>, .onEnter = &ShowAnalysis<0>}},
    {"AM_ANLY_2", {.getTitle = &AnalysisTitle<1>, .isVisible = &AnalysisLineVisible<1>, .onEnter = &ShowAnalysis<1>}},
    {"AM_ANLY_3", {.getTitle = &AnalysisTitle<2>, .isVisible = &AnalysisLineVisible<2>, .onEnter = &ShowAnalysis<2>}},
    {"AM_ANLY_4", {.getTitle = &AnalysisTitle<3>, .isVisible = &AnalysisLineVisible<3>, .onEnter = &ShowAnalysis<3>}},
    {"AM_ANLYSRCH", {.onEnter = &EnterAnalysisSearch}},
    {"AM_ANLY_EXE", {.onEnter = &StartAnalysisSearch}},
};

}  // namespace

namespace areas {
// A const object at namespace scope is local to its source file by default; extern makes it
// visible to the code that collects the areas, while the tables it points to stay private here.
extern const HandlerArea kOperatingMenu{"operating menu", &OperatingMenuModule, kOperatingParams, kOperatingNodes};
}  // namespace areas

}  // namespace vt::params
