// The top level of the main menu: the language, the display and operation
// entries, the group change, setup, expert, user administration and the
// operating menu ("Extras").
#include "firmware/parameters/MainMenu.hpp"

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuEvents.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/UserTableOps.hpp"

namespace vt::params {

// The result of StateOf is dereferenced without a check here and in MainMenuFormat, so the main
// menu module's state has to exist before a handler of this area runs.
ValueRecord& MainMenuRecord() { return StateOf(MainMenuModule())->record; }
ModuleFormat& MainMenuFormat() { return StateOf(MainMenuModule())->format; }

bool IsExtrasFlagSet() {
    const std::uint8_t* block = GetGlobalSRAMVars();
    return block != nullptr && block[kExtrasFlagOffset] != 0;
}

// Goes from the parameter name to its record, from the record to its list and from the list to the
// entry text. An unknown parameter name or a parameter without a list also gives an empty text, so
// callers can format the result without checking it.
std::u16string_view MenuListText(const ModuleDesc& module, std::string_view param, std::uint16_t value,
                                 Language language) {
    const Record* r = module.FindByName(param);
    const ListDesc* list = r != nullptr ? module.ListOf(*r) : nullptr;
    if (list == nullptr) return {};
    // The stored value and its position in the list are two different numbers, and EntryText wants
    // the position. A negative position means the list has no such value.
    const std::int16_t position = list->IndexOf(value);
    return position < 0 ? std::u16string_view{}
                        : list->EntryText(DisplayLanguage(language), static_cast<std::uint16_t>(position));
}

// Has the signature of an onEnter handler, which is why it takes an instance it does not use;
// MM_EXTRAS binds it directly.
std::int32_t OpenOperatingMenu(std::uint16_t) {
    SendToGraphic<evShowMainMenu>(kOperatingMenuIndex, nullptr);
    return 1;
}

// The diagnosis area uses this condition for its simulation, memory deletion and calibration
// entries and for the separator MM_N9, so a change here moves all of them together.
bool AdministrationFree() {
    const UserAccessFlags& flags = CurrentUserAccessFlags();
    return !flags.active || flags.administratorLoggedIn;
}

namespace {

// Groups are counted from 0 here, so 0 to 9 are valid. An index of 10 or more is neither preset as
// the current group nor passed on to fetch a name.
constexpr std::uint16_t kGroups = 10;

std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// --- language ---

const char16_t* LanguageValue(std::uint16_t, std::uint16_t, char16_t*) {
    // The format block holds a language while the list works with values, so the language is
    // converted and then converted back as a test. If the value leads to no language, the line is
    // preset to English and still points at an entry that DeviceLanguageOffered accepts.
    std::uint16_t value = ValueOfLanguage(vt::format::Load(MainMenuFormat().language));
    if (LanguageOfValue(value) == kNoLanguage) value = ValueOfLanguage(kEnglish);
    PresetValue(MainMenuRecord(), "MM_LANGUAGE", 0, value);
    return nullptr;
}

// Uses the same mapping as LanguageChanged, so an entry offered here is not turned down there as
// unknown.
std::uint16_t DeviceLanguageOffered(std::uint16_t, std::uint16_t entry) {
    return LanguageOfValue(entry) != kNoLanguage ? 1 : 0;
}

// Carries the chosen list value into the format blocks and then tells the graphic side. An unknown
// value, or the language already in use, ends early, so no event goes out when nothing changes.
std::int16_t LanguageChanged(std::uint16_t) {
    const std::uint32_t value = ReadValue(MainMenuRecord(), "MM_LANGUAGE");
    const Language language = LanguageOfValue(static_cast<std::uint16_t>(value));
    ModuleFormat& format = MainMenuFormat();
    if (language == kNoLanguage || language == vt::format::Load(format.language)) return 1;
    // Other threads read these two fields without the setup lock.
    vt::format::Store(format.language, language);
    // The operating menu has a format block of its own. Both blocks get the same pair of
    // languages, otherwise the two menus would show different ones.
    vt::format::Store(format.logLanguage, LogLanguageOf(language));
    ModuleFormat& operating = StateOf(OperatingMenuModule())->format;
    vt::format::Store(operating.language, language);
    vt::format::Store(operating.logLanguage, LogLanguageOf(language));
    // Sent after the four stores, so a receiver that reads the format blocks finds the new
    // language. The event carries the list value, not the Language.
    SendToGraphic<evLanguageChanged>(static_cast<std::uint16_t>(value));
    return 1;
}

// --- group change (main menu and operating menu) ---

template <const ModuleDesc& (*Module)()>
ModuleState& StateIn() {
    // The binding tables hold plain function pointers with no context argument. The module is
    // therefore a template argument, and the same group handlers are instantiated once for each
    // menu.
    return *StateOf(Module());
}

// Besides deciding visibility, this brings the line's value up to date with the group currently
// selected. Without the graphic manager the line stays editable and its value is left as it was.
template <const ModuleDesc& (*Module)(), const char* Param>
std::uint16_t GroupChangeVisible(std::uint16_t) {
    IGraphicSysMgr* graphic = GraphicSysMgrObject();
    if (graphic == nullptr) return kLineEditable;
    const std::uint16_t current = graphic->GetCurrentGroup();
    if (current < kGroups) PresetValue(StateIn<Module>().record, Param, 0, current);
    // A choice makes sense from two active groups on: with one active group the line is hidden,
    // with two it is editable.
    return Shown(graphic->GetActiveGroupCount() >= 2);
}

// Offers active groups only, but every entry while there is no graphic manager to ask.
std::uint16_t ActiveGroupOffered(std::uint16_t, std::uint16_t entry) {
    IGraphicSysMgr* graphic = GraphicSysMgrObject();
    return graphic == nullptr || graphic->IsGroupActive(entry) ? 1 : 0;
}

template <const ModuleDesc& (*Module)(), const char* Param>
const char16_t* GroupName(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    // Zeroed first, so that a missing manager, an entry past the last group and a group without a
    // name all end in the same fallback below.
    char16_t name[IGraphicSysMgr::kGroupNameCapacity] = {};
    if (IGraphicSysMgr* graphic = GraphicSysMgrObject(); graphic != nullptr && entry < kGroups)
        graphic->GetGroupName(entry, name);
    if (name[0] != u'\0') return CopyBounded(name, buffer, capacity);
    // A group without a name keeps its number, never the bare list pattern.
    const std::u16string_view pattern = MenuListText(Module(), Param, entry, StateIn<Module>().format.language);
    // Entries count from 0 and the shown number from 1, so entry 0 is formatted as group 1.
    return FormatBounded(pattern, entry + 1u, buffer, capacity);
}

template <const ModuleDesc& (*Module)(), const char* Param>
std::int16_t GroupChanged(std::uint16_t) {
    // The selection takes effect through the graphic manager alone; without it the chosen value
    // just stays in the record.
    if (IGraphicSysMgr* graphic = GraphicSysMgrObject())
        graphic->SelectGroup(static_cast<std::uint16_t>(ReadValue(StateIn<Module>().record, Param)), 0);
    return -1;
}

// A string literal cannot be a template argument, so the parameter names are arrays with static
// storage. They must equal the names bound in the tables below.
constexpr char kMainGroup[] = "MM_ACTGROUP";
constexpr char kOperatingGroup[] = "AM_ACTGROUP";

// --- action lines ---

std::uint16_t ProcessPictureVisible(std::uint16_t, std::uint16_t) {
    IGraphicSysMgr* graphic = GraphicSysMgrObject();
    return Shown(graphic != nullptr && graphic->IsProcessPictureAvailable());
}

// Serves both MM_SETUP and MM_EXPERT, which therefore appear and disappear together.
std::uint16_t SetupVisible(std::uint16_t, std::uint16_t) { return Shown(CurrentUserAccessFlags().setupAllowed); }
std::uint16_t UserAdministrationVisible(std::uint16_t, std::uint16_t) {
    return Shown(CurrentUserAccessFlags().userAdministrationAllowed);
}
// Combines the conditions of SetupVisible and UserAdministrationVisible; if either of those
// changes, this one has to follow.
std::uint16_t SetupSeparatorVisible(std::uint16_t) {
    const UserAccessFlags& flags = CurrentUserAccessFlags();
    return Shown(flags.setupAllowed || flags.userAdministrationAllowed);
}
// Parameter lines and nodes need different signatures, hence two functions with the same
// condition.
std::uint16_t ExtrasSeparatorVisible(std::uint16_t) { return Shown(IsExtrasFlagSet()); }
std::uint16_t ExtrasVisible(std::uint16_t, std::uint16_t) { return Shown(IsExtrasFlagSet()); }

// Handlers are attached by record name, so a name here has to match the module's record exactly.
// Callbacks not named in an entry keep their default.
constexpr ParamBinding kMainMenuParams[] = {
    {"MM_LANGUAGE",
     {.computeValue = &LanguageValue, .isEntryAllowed = &DeviceLanguageOffered, .onChanged = &LanguageChanged}},
    {"MM_ACTGROUP",
     {.isVisible = &GroupChangeVisible<&MainMenuModule, kMainGroup>,
      .isEntryAllowed = &ActiveGroupOffered,
      .getEntryText = &GroupName<&MainMenuModule, kMainGroup>,
      .onChanged = &GroupChanged<&MainMenuModule, kMainGroup>}},
    {"MM_N17", {.isVisible = &SetupSeparatorVisible}},
    {"MM_N13", {.isVisible = &ExtrasSeparatorVisible}},
};

// Entering one of these nodes sends its event to the graphic side. MM_EXTRAS has a handler of its
// own, as its event carries a menu index.
constexpr NodeBinding kMainMenuNodes[] = {
    {"MM_FULLDISP", {.onEnter = &SendOnEnter<evShowDispCurves>}},
    {"MM_LINEDISP", {.onEnter = &SendOnEnter<evShowDispCurvesZones>}},
    {"MM_WATERFL1", {.onEnter = &SendOnEnter<evShowWaterfall>}},
    {"MM_WATERFA2", {.onEnter = &SendOnEnter<evShowWaterfallZones>}},
    {"MM_KREISBL", {.isVisible = &NodeAlwaysEditable, .onEnter = &SendOnEnter<evShowCircularChart>}},
    {"MM_BARGRAPH", {.onEnter = &SendOnEnter<evShowDispBargraph>}},
    {"MM_DIGITAL", {.onEnter = &SendOnEnter<evShowDispDigital>}},
    {"MM_INSTRUM", {.isVisible = &NodeAlwaysEditable, .onEnter = &SendOnEnter<evShowInstrument>}},
    {"MM_PROCZPIC", {.isVisible = &ProcessPictureVisible, .onEnter = &SendOnEnter<evShowProcessPicture>}},
    {"MM_EVENTS", {.onEnter = &SendOnEnter<evShowDispEvents>}},
    {"MM_HELLIGKE", {.onEnter = &SendOnEnter<evShowEditBrightness>}},
    {"MM_SETUP", {.isVisible = &SetupVisible, .onEnter = &SendOnEnter<evStartSetup>}},
    {"MM_EXPERT", {.isVisible = &SetupVisible, .onEnter = &SendOnEnter<evStartExpertSetup>}},
    {"MM_USRMNGR", {.isVisible = &UserAdministrationVisible, .onEnter = &SendOnEnter<evShowUserManagementSettings>}},
    {"MM_EXTRAS", {.isVisible = &ExtrasVisible, .onEnter = &OpenOperatingMenu}},
};

// The operating menu's display entries behave as the main menu's.
constexpr ParamBinding kOperatingDisplayParams[] = {
    {"AM_ACTGROUP",
     {.isVisible = &GroupChangeVisible<&OperatingMenuModule, kOperatingGroup>,
      .isEntryAllowed = &ActiveGroupOffered,
      .getEntryText = &GroupName<&OperatingMenuModule, kOperatingGroup>,
      .onChanged = &GroupChanged<&OperatingMenuModule, kOperatingGroup>}},
};

// Sends the same eleven events as the display entries of kMainMenuNodes, so a display added to one
// table usually belongs in the other as well.
constexpr NodeBinding kOperatingDisplayNodes[] = {
    {"AM_FULLDISP", {.onEnter = &SendOnEnter<evShowDispCurves>}},
    {"AM_LINEDISP", {.onEnter = &SendOnEnter<evShowDispCurvesZones>}},
    {"AM_WATERFL1", {.onEnter = &SendOnEnter<evShowWaterfall>}},
    {"AM_WATERFA2", {.onEnter = &SendOnEnter<evShowWaterfallZones>}},
    {"AM_KREISBL", {.isVisible = &NodeAlwaysEditable, .onEnter = &SendOnEnter<evShowCircularChart>}},
    {"AM_BARGRAPH", {.onEnter = &SendOnEnter<evShowDispBargraph>}},
    {"AM_DIGITAL", {.onEnter = &SendOnEnter<evShowDispDigital>}},
    {"AM_INSTRUM", {.isVisible = &NodeAlwaysEditable, .onEnter = &SendOnEnter<evShowInstrument>}},
    {"AM_PROCZPIC", {.isVisible = &ProcessPictureVisible, .onEnter = &SendOnEnter<evShowProcessPicture>}},
    {"AM_EVENTS", {.onEnter = &SendOnEnter<evShowDispEvents>}},
    {"AM_HELLIGKE", {.onEnter = &SendOnEnter<evShowEditBrightness>}},
};

}  // namespace

namespace areas {
// A const object at namespace scope is local to its file by default; extern makes the area visible
// to the code that collects the areas. The two areas stay separate because each is bound to one
// module.
extern const HandlerArea kMainMenu{"main menu", &MainMenuModule, kMainMenuParams, kMainMenuNodes};
extern const HandlerArea kOperatingMenuDisplay{"operating menu display", &OperatingMenuModule, kOperatingDisplayParams,
                                               kOperatingDisplayNodes};
}  // namespace areas

}  // namespace vt::params
