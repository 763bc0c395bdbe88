// The operating menu's second half without the set points: the SD card and
// USB stick pages, the text entry into the event log with the five most
// recent free texts, print and screenshot.
//
// The working flags of these pages are recomputed by the separator lines as
// a page is built, top to bottom, and read by the lines below them.
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/ScreenshotRequest.hpp"
#include "firmware/parameters/ActiveSetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuEvents.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/OperatingMenu.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

// The medium number is also the index into gMedia, whose slot 0 stays unused, and the value sent
// along with the medium events.
constexpr std::uint32_t kSdCard = 1;
constexpr std::uint32_t kUsbStick = 2;
constexpr std::uint16_t kRightChangeSetup = 0;
constexpr std::uint16_t kRightChangeSetPoints = 1;
constexpr std::uint16_t kRightSubsequentReporting = 2;

// The five recent free texts in the global persistent block.
constexpr std::size_t kRecentTexts = 5;
// Byte offset of text 0 in the global block. Text k starts at 2 + k * 62, since 31 units take 62
// bytes, so text 4 occupies bytes 250 to 311. Changing the unit or text count moves or resizes
// data that is already stored.
constexpr std::size_t kRecentOffset = 2;
constexpr std::size_t kRecentUnits = 31;
// The length a text is cut to before it is posted or remembered. It is shorter than a stored slot
// of 31 units.
constexpr std::size_t kTextUnits = 22;
// AM_ST_TEXTS counts its entries from 0. Entry 1 stands for the free text, the recent texts start
// at 2 and the predefined texts at 7.
constexpr std::uint16_t kFirstRecentEntry = 2;
constexpr std::uint16_t kFirstListEntry = 7;
constexpr std::uint16_t kLastListEntry = 36;
constexpr std::uint32_t kTextEventClass = 6;
constexpr std::uint32_t kTextEventDetail = 4;

// What the separator lines found out for one medium. The save and load lines below a separator
// read these flags without asking again, so they are as old as the last run of that separator.
struct MediumFlags {
    bool present = false;
    bool setupSave = false;
    bool setupLoad = false;
    bool usersSave = false;
    bool usersLoad = false;
};
// Index 1 SD card, 2 USB stick.
std::array<MediumFlags, 3> gMedia{};
// Set by DeleteSeparatorVisible, and the three flags after it by TextSeparatorVisible. A line that
// reads one of them before its separator has run sees the result of the previous page build.
bool gMayDelete = false;
bool gSaveText = false;
bool gPrint = false;
bool gScreenshot = false;

// The moment preset for the next text entry, in seconds. 0 means that none is set and that the
// clock is used instead.
std::int64_t gPresetSeconds = 0;
std::uint8_t gPresetRepeatedHour = 0;

ValueRecord& Menu() { return OperatingMenuRecord(); }
std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// Asks the graphic system on every call and stores the answer. Without a graphic system the medium
// counts as absent. The number indexes gMedia unchecked, so it has to be 1 or 2.
bool Present(std::uint32_t medium) {
    const IGraphicSysMgr* graphic = GraphicSysMgrObject();
    gMedia[medium].present = graphic != nullptr && graphic->IsMediumPresent(medium);
    return gMedia[medium].present;
}

// --- media ---

std::uint16_t MediaSeparatorVisible(std::uint16_t) {
    // Both media are asked before the results are combined. Calling Present inside the || would
    // skip the stick whenever the card is there and leave its stored flag out of date.
    const bool sd = Present(kSdCard);
    const bool usb = Present(kUsbStick);
    return Shown(sd || usb);
}
template <std::uint32_t Medium>
std::uint16_t MediumNodeVisible(std::uint16_t, std::uint16_t) {
    // Asks again instead of reading the stored flag, so this line does not depend on a separator
    // having run before it.
    return Shown(Present(Medium));
}
template <std::uint32_t Medium>
std::uint16_t MediumLineVisible(std::uint16_t, std::uint16_t) {
    return Shown(Present(Medium));
}
std::uint16_t FastRefresh(std::uint16_t, std::uint16_t) { return 1; }

// Event and medium are template arguments because the onEnter slot passes no room for them. The
// function just sends the event; the work on the medium is left to its receiver.
template <class Event, std::uint32_t Medium>
std::int32_t SendForMedium(std::uint16_t) {
    SendToGraphic<Event>(Medium);
    return 1;
}

IFileSystem* FileSystemOf(std::uint32_t medium) { return MediaObject(static_cast<std::uint8_t>(medium)); }

// Without a measurement object the setup counts as not locked. Callers that need the object have
// to test for it themselves, as LoadSetup does.
bool SetupLockedByInput() {
    const IMeasurement* measurement = HandlerMeasurement();
    return measurement != nullptr && measurement->IsBlockSetupInputHigh() != 0;
}

template <std::uint32_t Medium>
std::uint16_t SetupSeparatorVisible(std::uint16_t) {
    MediumFlags& f = gMedia[Medium];
    // Has to be set first, because the load flag below builds on it: whoever may not save the
    // setup is not offered loading either.
    f.setupSave = Present(Medium) && UserMayUse(kRightChangeSetup);
    IFileSystem* files = FileSystemOf(Medium);
    // The file search comes last in the chain, so the medium is searched only when the right, the
    // input and the file system already allow loading.
    f.setupLoad = f.setupSave && !SetupLockedByInput() && files != nullptr && files->RpdFilePresent(false, false);
    return Shown(f.setupSave || f.setupLoad);
}
template <std::uint32_t Medium>
std::uint16_t SetupLoadVisible(std::uint16_t, std::uint16_t) {
    return Shown(gMedia[Medium].setupLoad);
}
template <std::uint32_t Medium>
std::uint16_t SetupSaveVisible(std::uint16_t, std::uint16_t) {
    return Shown(gMedia[Medium].setupSave);
}
template <std::uint32_t Medium>
std::int32_t LoadSetup(std::uint16_t) {
    // The input may have been switched since the page was built, so the lock is tested once more
    // at the moment of the key press. If it is set, nothing is sent, yet the result is still 1.
    if (HandlerMeasurement() != nullptr && !SetupLockedByInput()) SendToGraphic<evShowExtMediumLoadSetup>(Medium);
    return 1;
}

// Works out both user lines of a medium. With an administrator who is not logged in, both are
// hidden. With no administrator at all, saving is hidden but loading is offered if a user file is
// found. With the administrator logged in, saving is shown and loading again depends on the file.
template <std::uint32_t Medium>
std::uint16_t UsersSeparatorVisible(std::uint16_t) {
    const UserAccessFlags& users = OperatingMenuUserFlags();
    MediumFlags& f = gMedia[Medium];
    // Common condition of both lines: the medium is there, user management is active and it is not
    // run in external mode.
    const bool managed = Present(Medium) && users.active && !users.externalMode;
    f.usersSave = managed && users.administratorExists && users.administratorLoggedIn;
    IFileSystem* files = FileSystemOf(Medium);
    f.usersLoad = managed && (!users.administratorExists || users.administratorLoggedIn) && files != nullptr &&
                  files->IdsFilePresent(false, false);
    return Shown(f.usersSave || f.usersLoad);
}
template <std::uint32_t Medium>
std::uint16_t UsersSaveVisible(std::uint16_t, std::uint16_t) {
    return Shown(gMedia[Medium].usersSave);
}
template <std::uint32_t Medium>
std::uint16_t UsersLoadVisible(std::uint16_t, std::uint16_t) {
    return Shown(gMedia[Medium].usersLoad);
}

std::uint16_t DeleteSeparatorVisible(std::uint16_t) {
    const UserAccessFlags& users = OperatingMenuUserFlags();
    // Deleting exists for the SD card alone. While user management is inactive no login is needed;
    // otherwise the administrator has to be logged in.
    gMayDelete = Present(kSdCard) && (!users.active || users.administratorLoggedIn);
    return Shown(gMayDelete);
}
std::uint16_t DeleteVisible(std::uint16_t, std::uint16_t) { return Shown(gMayDelete); }

// --- copy time frame (never shown) ---

using Date = std::array<std::uint16_t, 3>;
using Minute = std::array<std::uint16_t, 2>;

std::uint16_t DaysIn(std::uint16_t year, std::uint16_t month) {
    static constexpr std::uint16_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 is answered with 31, which also keeps the table index below within
    // its twelve entries.
    if (month < 1 || month > 12) return 31;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// One calendar month before a date, the day cut to that month's length.
Date MonthBefore(const Date& until) {
    Date from = until;
    // January steps back to December of the year before: 15 January 2024 becomes 15 December 2023.
    if (from[1] <= 1) {
        from[1] = 12;
        from[0] = static_cast<std::uint16_t>(from[0] - 1u);
    } else {
        from[1] = static_cast<std::uint16_t>(from[1] - 1u);
    }
    // The length is looked up with the year and month already stepped back. 31 March 2024
    // therefore becomes 29 February 2024, and 31 March 2023 becomes 28 February 2023.
    from[2] = std::min(from[2], DaysIn(from[0], from[1]));
    return from;
}

// Serves as a hook rather than as a title: being asked for the title presets the four range lines,
// the end to the present minute and the start to the same time one month earlier. It supplies no
// title text, and without a clock the lines keep their values.
const char16_t* RangeTitle(std::uint16_t, std::uint16_t, std::uint16_t, char16_t*) {
    if (IClock* clock = ClockObject()) {
        std::uint16_t date[3] = {}, time[3] = {};
        clock->GetDateTime(date, time);
        const Date until{date[0], date[1], date[2]};
        const Minute minute{time[0], time[1]};
        PresetMenuWords("AM_USB_TD", until);
        PresetMenuWords("AM_USB_TT", minute);
        PresetMenuWords("AM_USB_FD", MonthBefore(until));
        PresetMenuWords("AM_USB_FT", minute);
    }
    return nullptr;
}

std::uint16_t RangeVisible(std::uint16_t, std::uint16_t) {
    Present(kUsbStick);
    return kLineHidden;
}

// Joins a date line and a time line into seconds, with the seconds of the minute taken as 0. If
// either line can't be read the result is 0, which is why callers test for values above 0.
std::int64_t SecondsOf(const char* dateName, const char* timeName) {
    Date date{};
    Minute time{};
    if (!ReadMenuWords(dateName, date) || !ReadMenuWords(timeName, time)) return 0;
    return EncodeDateTimeSec({date[0], date[1], date[2]}, {time[0], time[1], 0});
}

std::uint16_t CopyRangeVisible(std::uint16_t, std::uint16_t) {
    const std::int64_t from = SecondsOf("AM_USB_FD", "AM_USB_FT");
    const std::int64_t until = SecondsOf("AM_USB_TD", "AM_USB_TT");
    return Shown(from > 0 && until > 0 && from < until);
}

std::int32_t CopyRange(std::uint16_t) {
    const std::int64_t from = SecondsOf("AM_USB_FD", "AM_USB_FT");
    const std::int64_t until = SecondsOf("AM_USB_TD", "AM_USB_TT");
    // The same condition as in CopyRangeVisible, worked out afresh from the lines. Equal ends are
    // an empty range and send nothing.
    if (from > 0 && until > 0 && from < until)
        SendToGraphic<evExtMediumSaveRange>(kUsbStick, static_cast<std::uint64_t>(from),
                                            static_cast<std::uint64_t>(until));
    return 1;
}

// --- text entry, print, screenshot ---

// Recent text k (0 the most recent): up to its first 0 unit or its 31st
// unit; empty without the global block.
std::u16string RecentText(std::size_t k) {
    const std::uint8_t* block = GetGlobalSRAMVars();
    if (block == nullptr || k >= kRecentTexts) return {};
    char16_t units[kRecentUnits];
    // Copied out with memcpy because the block is a plain byte array and can't be read as char16_t
    // in place.
    std::memcpy(units, block + kRecentOffset + k * sizeof units, sizeof units);
    std::size_t n = 0;
    while (n < kRecentUnits && units[n] != 0) ++n;
    return std::u16string(units, n);
}

void StoreRecentText(std::size_t k, std::u16string_view text) {
    std::uint8_t* block = GetGlobalSRAMVars();
    if (block == nullptr || k >= kRecentTexts) return;
    // Starts as zeros and is written back as a whole slot, so a short text leaves no remains of a
    // longer one behind it.
    char16_t units[kRecentUnits] = {};
    CopyBounded(text, units, kRecentUnits);
    std::memcpy(block + kRecentOffset + k * sizeof units, units, sizeof units);
}

// A new free text becomes the first; one equal to a stored text changes
// nothing.
void RememberText(std::u16string_view text) {
    // All five slots are compared before anything moves. A match at slot 3 leaves the order as it
    // is; the text is not brought to the front.
    for (std::size_t k = 0; k < kRecentTexts; ++k)
        if (RecentText(k) == text) return;
    // Shifts from the back: text 3 goes to slot 4, then 2 to 3, down to 0 to 1, and the oldest
    // text drops out. Running upwards would copy text 0 into all the slots.
    for (std::size_t k = kRecentTexts - 1; k > 0; --k) StoreRecentText(k, RecentText(k - 1));
    StoreRecentText(0, text);
}

// The setup in force; the edited setup when none is registered.
std::u16string PredefinedText(std::uint16_t index) {
    char name[] = "APPTXT00";
    // The names count from 1 with two digits: index 0 gives APPTXT01, index 9 APPTXT10 and index
    // 29 APPTXT30.
    name[6] = static_cast<char>('0' + (index + 1) / 10);
    name[7] = static_cast<char>('0' + (index + 1) % 10);
    const std::optional<ValueRecord> active = ActiveSetupView();
    // The reference may point into the local optional, so the text is returned as a string of its
    // own and not as a view.
    const ValueRecord& setup = active ? *active : LiveSetup();
    const Record* r = ParamOf(setup, name);
    return r != nullptr ? std::u16string(setup.ReadText(*r, 0)) : std::u16string();
}

// Maps a list entry to its text: 2 to recent text 0, 6 to recent text 4, 7 to APPTXT01 and 36 to
// APPTXT30. Any other entry, including 0 and 1, gives an empty text.
std::u16string EntryTextOf(std::uint16_t entry) {
    std::u16string text;
    if (entry >= kFirstRecentEntry && entry < kFirstListEntry)
        text = RecentText(entry - kFirstRecentEntry);
    else if (entry >= kFirstListEntry && entry <= kLastListEntry)
        text = PredefinedText(static_cast<std::uint16_t>(entry - kFirstListEntry));
    return text.substr(0, kTextUnits);
}

std::u16string FreeText() {
    const Record* r = ParamOf(Menu(), "AM_ST_FREE");
    return r != nullptr ? std::u16string(Menu().ReadText(*r, 0)) : std::u16string();
}
// An empty text counts as blank too, since the search then also finds nothing.
bool IsBlank(std::u16string_view text) { return text.find_first_not_of(u' ') == std::u16string_view::npos; }

std::uint16_t TextSeparatorVisible(std::uint16_t) {
    gSaveText = UserMayUse(kRightSubsequentReporting);
    const IGraphicSysMgr* graphic = GraphicSysMgrObject();
    gPrint = graphic != nullptr && graphic->IsPrinterAvailable();
    gScreenshot = Present(kSdCard) || Present(kUsbStick);
    // Called for its side effect as well: it recomputes the flag by which the set point node is
    // shown. It is kept out of the || below, which would skip it as soon as another line is
    // visible.
    const bool setPoints = SetPointsChangeable();
    return Shown(gSaveText || gPrint || gScreenshot || setPoints);
}

std::uint16_t SaveTextVisible(std::uint16_t, std::uint16_t) {
    // Asks for the right again, unlike the print and screenshot lines, which rely on what the
    // separator stored.
    gSaveText = UserMayUse(kRightSubsequentReporting);
    return Shown(gSaveText);
}

// Presets the date and time lines. Without seconds the line's own seconds are kept, so they are
// read before the preset overwrites them.
void ShowMoment(const TDate& date, const TTime& time, bool withSeconds) {
    PresetMenuWords("AM_ST_DATE", Date{date.year, date.month, date.day});
    std::array<std::uint16_t, 3> stored{};
    ReadMenuWords("AM_ST_TIME", stored);
    PresetMenuWords("AM_ST_TIME",
                    std::array<std::uint16_t, 3>{time.hour, time.minute, withSeconds ? time.second : stored[2]});
}

// Prepares the text page. A preset moment comes first, then the clock, and without either the
// lines show 1 January 2007, 0:00. The selection goes to 0 and the free text is emptied, so the
// accept line stays hidden until the user chooses something.
std::int32_t EnterSaveText(std::uint16_t) {
    IClock* clock = ClockObject();
    TDate date{2007, 1, 1};
    TTime time{0, 0, 0};
    if (gPresetSeconds > 0) {
        DecodeDateTimeSec(gPresetSeconds, date, time);
    } else if (clock != nullptr) {
        std::uint16_t d[3] = {}, t[3] = {};
        clock->GetDateTime(d, t);
        date = {d[0], d[1], d[2]};
        time = {t[0], t[1], t[2]};
    }
    ShowMoment(date, time, false);
    PresetValue(Menu(), "AM_ST_TEXTS", 0, 0);
    PresetTextValue(Menu(), "AM_ST_FREE", 0, {});
    return 1;
}

std::uint16_t LeaveSaveText(std::uint16_t, std::uint16_t) {
    // Drops the preset, so that the next visit to the page starts from the clock and not from an
    // old moment.
    SetTextEntryPreset(0, 0);
    return 1;
}

std::uint16_t TextOffered(std::uint16_t, std::uint16_t entry) {
    // Entries 0 and 1 are offered without having a text of their own; the others appear only if
    // their recent or predefined text is not empty.
    if (entry <= 1) return 1;
    return Shown(!EntryTextOf(entry).empty());
}
const char16_t* TextOfEntry(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry <= 1 || entry > kLastListEntry) return nullptr;
    return CopyBounded(EntryTextOf(entry), buffer, capacity);
}

std::uint32_t Selection() { return ReadValue(Menu(), "AM_ST_TEXTS"); }
std::uint16_t FreeTextVisible(std::uint16_t) { return Shown(Selection() == 1); }

// Decides both whether the accept line is shown and whether AcceptText posts. Selection 0 is
// refused, and selection 1 needs a free text with something other than spaces.
bool AcceptShown() {
    const std::uint32_t selection = Selection();
    if (selection == 1) return !IsBlank(FreeText());
    return selection >= kFirstRecentEntry && selection <= kLastListEntry;
}
std::uint16_t AcceptVisible(std::uint16_t, std::uint16_t) { return Shown(AcceptShown()); }

// A text is entered for the chosen moment, never for one after the clock's.
std::int32_t AcceptText(std::uint16_t) {
    Date date{};
    std::array<std::uint16_t, 3> time{};
    // Stays 0 if a line can't be read or the date or time can't be encoded, and 0 is then treated
    // like a moment in the future. A valid moment is the day number plus the fraction of the day.
    double moment = 0;
    double day = 0, fraction = 0;
    if (ReadMenuWords("AM_ST_DATE", date) && ReadMenuWords("AM_ST_TIME", time) &&
        TryEncodeDateDays(date[0], date[1], date[2], day) && TryEncodeTimeDays(time[0], time[1], time[2], 0, fraction))
        moment = day + fraction;
    // Without a clock the entered moment stands as it is, because there is nothing to compare it
    // with.
    if (IClock* clock = ClockObject()) {
        const double now = clock->GetNow();
        if (moment == 0 || now < moment) {
            moment = now;
            TDate d{};
            TTime t{};
            DecodeDateTimeSec(DateTimeToSeconds(now), d, t);
            // The lines are corrected to the moment really used, this time with its seconds, so
            // display and event agree.
            ShowMoment(d, t, true);
        }
    }
    std::int32_t posted = 0;
    // The accept condition is tested again here, and a moment of 0 is left over when neither the
    // lines nor the clock gave one. Nothing is posted then and the result is 0.
    if (moment > 0 && AcceptShown()) {
        const std::uint32_t selection = Selection();
        std::u16string text;
        if (selection == 1) {
            // Cut before it is remembered, so the stored text equals the posted one and the
            // comparison for duplicates works on the same 22 units.
            text = FreeText().substr(0, kTextUnits);
            RememberText(text);
        } else {
            text = EntryTextOf(static_cast<std::uint16_t>(selection));
        }
        PostEvent(moment, gPresetRepeatedHour, kTextEventClass, text.c_str(), nullptr, nullptr, 0, nullptr,
                  kTextEventDetail);
        posted = 1;
    }
    // A preset serves one entry. It is cleared even when nothing was posted.
    SetTextEntryPreset(0, 0);
    return posted;
}

std::uint16_t PrintVisible(std::uint16_t, std::uint16_t) { return Shown(gPrint); }
std::uint16_t ScreenshotVisible(std::uint16_t, std::uint16_t) { return Shown(gScreenshot); }
std::int32_t RequestScreenshot(std::uint16_t) {
    // Just raises the request; the picture is taken by whoever reads it, not within this call.
    ScreenshotRequest().store(1);
    return 1;
}

// Separators and input lines are bound here by name, the lines that trigger an action in
// kMediaNodes below.
constexpr ParamBinding kMediaParams[] = {
    {"AM_N5", {.isVisible = &MediaSeparatorVisible}},
    {"AM_N3", {.isVisible = &SetupSeparatorVisible<kSdCard>}},
    {"AM_N13", {.isVisible = &SetupSeparatorVisible<kUsbStick>}},
    {"AM_N4", {.isVisible = &UsersSeparatorVisible<kSdCard>}},
    {"AM_N14", {.isVisible = &UsersSeparatorVisible<kUsbStick>}},
    {"AM_N15", {.isVisible = &DeleteSeparatorVisible}},
    {"AM_N2", {.isVisible = &TextSeparatorVisible}},
    {"AM_ST_DATE", {.isVisible = &LineAlwaysEditable}},
    {"AM_ST_TIME", {.isVisible = &LineAlwaysEditable}},
    {"AM_ST_TEXTS", {.isEntryAllowed = &TextOffered, .getEntryText = &TextOfEntry}},
    {"AM_ST_FREE", {.isVisible = &FreeTextVisible}},
};

constexpr NodeBinding kMediaNodes[] = {
    {"AM_CF", {.isVisible = &MediumNodeVisible<kSdCard>, .needsFastRefresh = &FastRefresh}},
    {"AM_CF_REMOV",
     {.isVisible = &MediumLineVisible<kSdCard>, .onEnter = &SendForMedium<evShowExtMediumRemove, kSdCard>}},
    {"AM_CF_UPDAT",
     {.isVisible = &MediumLineVisible<kSdCard>, .onEnter = &SendForMedium<evShowExtMediumUpdate, kSdCard>}},
    {"AM_CF_ALL",
     {.isVisible = &MediumLineVisible<kSdCard>, .onEnter = &SendForMedium<evShowExtMediumSaveMemory, kSdCard>}},
    {"AM_CF_LOAD", {.isVisible = &SetupLoadVisible<kSdCard>, .onEnter = &LoadSetup<kSdCard>}},
    {"AM_CF_SAVE",
     {.isVisible = &SetupSaveVisible<kSdCard>, .onEnter = &SendForMedium<evShowExtMediumSaveSetup, kSdCard>}},
    {"AM_CF_SUSER",
     {.isVisible = &UsersSaveVisible<kSdCard>, .onEnter = &SendForMedium<evShowExtMediumSaveUser, kSdCard>}},
    {"AM_CF_LUSER",
     {.isVisible = &UsersLoadVisible<kSdCard>, .onEnter = &SendForMedium<evShowExtMediumLoadUser, kSdCard>}},
    {"AM_M_CF_DEL", {.isVisible = &DeleteVisible, .onEnter = &SendForMedium<evShowExtMediumDelete, kSdCard>}},
    {"AM_USBSTICK", {.isVisible = &MediumNodeVisible<kUsbStick>, .needsFastRefresh = &FastRefresh}},
    {"AM_USB_REMO",
     {.isVisible = &MediumLineVisible<kUsbStick>, .onEnter = &SendForMedium<evShowExtMediumRemove, kUsbStick>}},
    {"AM_USB_UPD",
     {.isVisible = &MediumLineVisible<kUsbStick>, .onEnter = &SendForMedium<evShowExtMediumUpdate, kUsbStick>}},
    {"AM_USB_ALL",
     {.isVisible = &MediumLineVisible<kUsbStick>, .onEnter = &SendForMedium<evShowExtMediumSaveMemory, kUsbStick>}},
    {"AM_USB_RANG", {.getTitle = &RangeTitle, .isVisible = &RangeVisible}},
    {"AM_USB_CPY", {.isVisible = &CopyRangeVisible, .onEnter = &CopyRange}},
    {"AM_USB_LOAD", {.isVisible = &SetupLoadVisible<kUsbStick>, .onEnter = &LoadSetup<kUsbStick>}},
    {"AM_USB_SAVE",
     {.isVisible = &SetupSaveVisible<kUsbStick>, .onEnter = &SendForMedium<evShowExtMediumSaveSetup, kUsbStick>}},
    {"AM_USB_SUSR",
     {.isVisible = &UsersSaveVisible<kUsbStick>, .onEnter = &SendForMedium<evShowExtMediumSaveUser, kUsbStick>}},
    {"AM_USB_LUSR",
     {.isVisible = &UsersLoadVisible<kUsbStick>, .onEnter = &SendForMedium<evShowExtMediumLoadUser, kUsbStick>}},
    {"AM_SAVETEXT", {.isVisible = &SaveTextVisible, .onEnter = &EnterSaveText, .mayLeave = &LeaveSaveText}},
    {"AM_ST_OK", {.isVisible = &AcceptVisible, .onEnter = &AcceptText}},
    {"AM_PRINT", {.isVisible = &PrintVisible, .onEnter = &SendOnEnter<evStartPrint>}},
    {"AM_SCREENSH", {.isVisible = &ScreenshotVisible, .onEnter = &RequestScreenshot}},
};

}  // namespace

namespace areas {
// extern is needed because a const object at namespace scope would otherwise be local to its
// source file.
extern const HandlerArea kOperatingMenuMedia{"operating menu media and texts", &OperatingMenuModule, kMediaParams,
                                             kMediaNodes};
}  // namespace areas

void SetTextEntryPreset(std::int64_t seconds, std::uint8_t repeatedHour) {
    // Seconds and repeated hour belong together and are changed under one lock. Passing 0 seconds
    // clears both, whatever hour flag comes with it.
    auto lock = LockSetup();
    gPresetSeconds = seconds;
    gPresetRepeatedHour = seconds != 0 ? repeatedHour : 0;
}

}  // namespace vt::params
