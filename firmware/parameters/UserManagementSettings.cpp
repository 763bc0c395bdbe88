// User management (module UM_): password rules, rights of the user levels,
// automatic logout, message acknowledgement, and creating, deleting and
// editing accounts, all on the staging table. The staging table may come
// from an upload, so every text is read within its column and every level,
// position and list value is checked before it indexes anything.
#include "firmware/parameters/UserManagementSettings.hpp"

#include <algorithm>
#include <string_view>

#include "firmware/core/IOptions.hpp"
#include "firmware/core/PasswordPolicy.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/UserTableOps.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kLineMasked = 3;
// Used in place of hiding for the free count when no position is free, and for the delete
// selection when there is no account.
constexpr std::uint16_t kLineNoTitle = 5;
// The checks of the ID and the name return 1 to accept, or one of these text numbers to refuse.
constexpr std::uint16_t kIdEmptyText = 260;
constexpr std::uint16_t kIdExistsText = 261;
constexpr std::uint16_t kNameEmptyText = 262;
constexpr std::uint16_t kDeleteEntryUnits = 30;

// Stays null until SetUserMenuEscape is called; until then CloseMenuPage does nothing and the page
// stays open.
UserMenuEscapeFn gEscape = nullptr;
// An account was created since the create page was entered: the table is
// sorted when the page is left.
bool gTableChanged = false;
// The password of the account whose editor is open, for a cancel.
char16_t gSavedPassword[kUserPasswordUnits] = {};

TUserTable& Table() { return StagingUserTable(); }
// Handlers read fields through Table() and write single parameters by name through this record.
// The module's state must already exist, as the pointer is dereferenced directly.
ValueRecord& Staging() { return StateOf(UserManagementModule())->record; }

void CloseMenuPage() {
    if (gEscape != nullptr) gEscape();
}

// The search ends at the size of the array, so a column filled to its last unit without a
// terminator yields all N units and nothing beyond them.
template <std::size_t N>
std::u16string_view TextOf(const char16_t (&field)[N]) {
    const auto end = std::find(field, field + N, u'\0');
    return {field, static_cast<std::size_t>(end - field)};
}

bool IsBlank(char16_t c) { return c == u' '; }

// Removes spaces only; tabs and other control characters stay. The result is a view into the text
// passed in.
std::u16string_view Trimmed(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// An entered text, as the editor hands it over: terminated within 31 units.
std::u16string_view Entered(const void* value) {
    if (value == nullptr) return {};
    const auto* text = static_cast<const char16_t*>(value);
    // Stops one unit before the limit even if no terminator is found; a null value has already
    // been answered with an empty text.
    std::size_t n = 0;
    while (n < kEnteredTextUnits - 1 && text[n] != u'\0') ++n;
    return {text, n};
}

const Record* UmRecord(std::string_view name) { return UserManagementModule().FindByName(name); }

// Nodes are not in the name index.
const Record* UmNode(std::string_view name) {
    // The kind is compared as well as the name, so a parameter of the same name is not taken for
    // the node.
    for (const Record& r : UserManagementModule().records)
        if (r.kind == RecordKind::Node && r.Name() == name) return &r;
    return nullptr;
}

// A name the module does not know writes nothing and gives no sign of it. The same holds for
// WriteUmText.
void WriteUm(std::string_view name, std::uint32_t instance, std::uint32_t value) {
    if (const Record* r = UmRecord(name)) Staging().WriteUnsigned(*r, instance, value);
}
void WriteUmText(std::string_view name, std::uint32_t instance, std::u16string_view text) {
    if (const Record* r = UmRecord(name)) Staging().WriteText(*r, instance, text);
}

// A list entry of the module in the menu's language, its "%d" filled in.
const char16_t* FormatUmEntry(std::string_view param, std::uint16_t entry, std::uint32_t number, std::uint16_t capacity,
                              char16_t* buffer) {
    const Record* r = UmRecord(param);
    const ListDesc* list = r != nullptr ? UserManagementModule().ListOf(*r) : nullptr;
    // A list position need not equal the entry's value, so the value is looked up first; -1 covers
    // both a missing list and a value that is not in it.
    const std::int16_t position = list != nullptr ? list->IndexOf(entry) : -1;
    if (position < 0) return nullptr;
    return FormatBounded(list->EntryText(SetupLanguage(), static_cast<std::uint16_t>(position)), number, buffer,
                         capacity);
}

// Only the administrator level has a minimum of its own; every other level value, even one out of
// range, takes that of the users.
std::uint16_t MinLengthOf(std::uint16_t level) {
    const TUserTable& t = Table();
    return level == kLevelAdministrator ? t.adminMinLength : t.userMinLength;
}

std::uint16_t CheckPassword(std::u16string_view password, std::uint16_t level) {
    // The policy check gets a zero-filled buffer, and at most its size minus one is copied, so the
    // text is terminated whatever the length of the view.
    char16_t text[kEnteredTextUnits] = {};
    std::copy_n(password.data(), std::min<std::size_t>(password.size(), kEnteredTextUnits - 1), text);
    const TUserTable& t = Table();
    // Turns the policy's result into 1 for accepted or into the number of the text that explains
    // the refusal. Results not listed here share 259.
    switch (CheckPasswordPolicy(text, MinLengthOf(level), t.needCases, t.needDigit, t.needSpecial)) {
        case kPasswordOk:
            return 1;
        case kPasswordTooShort:
            return 254;
        case kPasswordTooLong:
            return 255;
        case kPasswordBlankEdge:
            return 256;
        case kPasswordNeedsCase:
            return 257;
        case kPasswordNeedsDigit:
            return 258;
        default:
            return 259;
    }
}

bool HasFreePosition() { return CountFreeUserEntries(Table()) > 0; }
// Looks at the first position alone, so it holds only as long as used entries begin at position 0.
bool HasAccount() { return Table().id[0][0] != u'\0'; }
// The later lines of the create page wait for this: an ID, a name and a free position must all be
// there.
bool AddFormFilled() {
    const TUserTable& t = Table();
    return !TextOf(t.addId).empty() && !TextOf(t.addName).empty() && HasFreePosition();
}
std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// Password rules.

std::uint16_t AdminLengthOffered(std::uint16_t, std::uint16_t entry) { return entry != 0 ? 1 : 0; }

// Serves the administrator and the user validity lines alike, both with the texts of the
// UM_ADM_VALD list. Entries outside 1..4 have no number of days and return null.
const char16_t* ValidityText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry < 1 || entry > 4) return nullptr;
    return FormatUmEntry("UM_ADM_VALD", entry, ValidityDays(entry), capacity, buffer);
}

std::uint16_t AdminValidityVisible(std::uint16_t) { return Shown(Table().adminMinLength != 0); }
// With a minimum length of 0 the user line stays on the screen but cannot be edited, whereas the
// administrator line disappears.
std::uint16_t UserValidityVisible(std::uint16_t) { return Table().userMinLength != 0 ? kLineEditable : kLineShown; }

std::int16_t ValidityChanged(std::uint16_t) {
    ShortenAllExpiries(Table(), ClockObject());
    return 1;
}

const char16_t* LockText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry != 1 && entry != 2) return nullptr;
    // Entry 1 fills in 3 and entry 2 fills in 5; the users' lock line takes its texts from here
    // too.
    return FormatUmEntry("UM_ADM_LCK", entry, entry == 1 ? 3 : 5, capacity, buffer);
}

std::int16_t UserLengthChanged(std::uint16_t) {
    // The validity is cleared before the expiries are worked through, so that step already sees
    // the new rule.
    if (Table().userMinLength == 0) WriteUm("UM_USR_VALD", 0, 0);
    ShortenAllExpiries(Table(), ClockObject());
    return 1;
}

std::uint16_t RulesVisible(std::uint16_t, std::uint16_t) {
    const TUserTable& t = Table();
    return Shown(t.adminMinLength > 0 || t.userMinLength > 0);
}

const char16_t* HistoryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    // The entry is itself the number shown, 2 to 5.
    if (entry < 2 || entry > 5) return nullptr;
    return FormatUmEntry("UM_LAST_PW", entry, entry, capacity, buffer);
}

// Rights of the levels 1..3 (instances 0..2).

const char16_t* LevelNodeTitle(std::uint16_t, std::uint16_t subIndex, std::uint16_t maxLength, char16_t* buffer) {
    // The list numbers the levels one higher than the title does: sub-index 1 takes entry 2 and
    // fills in 1. LevelText uses the same offset, so both name a level alike. The extra unit in
    // the capacity is for the terminator.
    if (subIndex >= kUserLevels) return nullptr;
    return FormatUmEntry("UM_ADD_LEV", static_cast<std::uint16_t>(subIndex + 1u), subIndex,
                         static_cast<std::uint16_t>(maxLength + 1u), buffer);
}

std::uint16_t EveryEntry(std::uint16_t, std::uint16_t) { return 1; }

// First index into the rights table, whose second index is the level counted from 0.
constexpr std::size_t kSetupRight = 0;
constexpr std::size_t kSetPointRight = 1;

std::int16_t SetupRightChanged(std::uint16_t level) {
    // The setup right brings the set-point right with it, so that one is written to 1 here.
    // SetPointRightVisible then locks its line for as long as the setup right stands.
    if (level < kUserLevels && Table().rights[kSetupRight][level] == 1) WriteUm("UM_AR_LIMIT", level, 1);
    return 1;
}

std::uint16_t SetPointRightVisible(std::uint16_t level) {
    if (level >= kUserLevels) return kLineHidden;
    return Table().rights[kSetupRight][level] == 1 ? kLineShown : kLineEditable;
}

std::uint16_t ApplicationCode() {
    IOptions* options = OptionsObject();
    // Without an options object the code is 0, which hides both the batch and the remote line.
    return options != nullptr ? options->GetApplicationCode() : 0;
}
std::uint16_t BatchRightVisible(std::uint16_t) {
    const std::uint16_t code = ApplicationCode();
    // Code 4 appears in this test and in the next one, so it shows both lines.
    return Shown(code == 3 || code == 4);
}
std::uint16_t RemoteRightVisible(std::uint16_t) {
    const std::uint16_t code = ApplicationCode();
    return Shown(code == 2 || code == 4 || code == 6);
}

const char16_t* LogoutText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    // Indexed by the entry itself. The check below admits 2 to 5, giving 2, 3, 5 and 10; the first
    // two elements only fill the places before them.
    static constexpr std::uint32_t kMinutes[] = {0, 1, 2, 3, 5, 10};
    if (entry < 2 || entry > 5) return nullptr;
    return FormatUmEntry("UM_ID_ALOG", entry, kMinutes[entry], capacity, buffer);
}

// Creating an account.

std::uint16_t RecountFree() {
    // Stores the count in the table as well as returning it, so asking whether the create page is
    // visible also refreshes the number on its free-count line.
    TUserTable& t = Table();
    t.addFree = CountFreeUserEntries(t);
    return t.addFree;
}

std::uint16_t CreatePageVisible(std::uint16_t, std::uint16_t) { return Shown(RecountFree() > 0); }
// Starts each visit with the flag down, so that leaving without a new account sorts nothing.
std::int32_t EnterCreatePage(std::uint16_t) {
    gTableChanged = false;
    return 0;
}
std::uint16_t LeaveCreatePage(std::uint16_t, std::uint16_t) {
    // Sorting waits until the page is left, so positions do not move after each new account. The
    // flag is then cleared, and a second leave does not sort again.
    if (gTableChanged) SortUserTable(Table(), StagingChangedBytes());
    gTableChanged = false;
    return 1;
}

// Called for its effect: the count is refreshed before the line is drawn, and null is returned
// since no text is supplied.
const char16_t* FreeCountValue(std::uint16_t, std::uint16_t, char16_t*) {
    RecountFree();
    return nullptr;
}
std::uint16_t FreeCountVisible(std::uint16_t) { return HasFreePosition() ? kLineShown : kLineNoTitle; }

std::uint16_t NewIdVisible(std::uint16_t) { return Shown(HasFreePosition()); }

// Stored IDs may carry blanks (uploads keep them), so both sides are compared
// without their surrounding blanks.
std::uint16_t ValidateNewId(std::uint16_t, const void* value) {
    const std::u16string_view id = Trimmed(Entered(value));
    if (id.empty()) return kIdEmptyText;
    const TUserTable& t = Table();
    // An ID stored as " ab" therefore blocks a new "ab". Empty positions are skipped, and the
    // comparison is exact, so upper and lower case differ.
    for (const auto& stored : t.id)
        if (!TextOf(stored).empty() && Trimmed(TextOf(stored)) == id) return kIdExistsText;
    return 1;
}

template <std::size_t N>
std::int16_t TrimField(const char* name, const char16_t (&field)[N]) {
    const std::u16string_view text = TextOf(field);
    const std::u16string_view trimmed = Trimmed(text);
    // The trimmed view points into the very field being written, so a copy is handed over. An
    // unchanged length means there was nothing to trim and saves the write.
    if (trimmed.size() != text.size()) WriteUmText(name, 0, std::u16string(trimmed));
    return 1;
}
std::int16_t NewIdChanged(std::uint16_t) { return TrimField("UM_ADD_ID", Table().addId); }
std::int16_t NewNameChanged(std::uint16_t) { return TrimField("UM_ADD_NAME", Table().addName); }
std::int16_t NewPasswordChanged(std::uint16_t) { return TrimField("UM_ADD_PW", Table().addPassword); }

// The create page opens step by step: the ID reveals the name, and both together reveal the level
// and the password.
std::uint16_t NewNameVisible(std::uint16_t) { return Shown(!TextOf(Table().addId).empty() && HasFreePosition()); }

// A name of blanks only would be stored empty once its blanks are removed.
std::uint16_t ValidateName(std::uint16_t, const void* value) {
    return Trimmed(Entered(value)).empty() ? kNameEmptyText : 1;
}

std::uint16_t NewLevelVisible(std::uint16_t) { return Shown(AddFormFilled()); }

const char16_t* LevelText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    // Entries 2 and 3 show as levels 1 and 2; any other entry returns null.
    if (entry != 2 && entry != 3) return nullptr;
    return FormatUmEntry("UM_ADD_LEV", entry, entry - 1u, capacity, buffer);
}

std::uint16_t NewPasswordVisible(std::uint16_t) { return AddFormFilled() ? kLineMasked : kLineHidden; }
std::uint16_t ValidateNewPassword(std::uint16_t, const void* value) {
    // The level chosen on the page at this moment decides which minimum length applies.
    return CheckPassword(Entered(value), Table().addLevel);
}

std::uint16_t CreateVisible(std::uint16_t) {
    const TUserTable& t = Table();
    // The length is compared once more because the level can be changed after the password was
    // entered, and the minimum with it. Where the minimum is 0 an empty password is enough.
    return Shown(AddFormFilled() && TextOf(t.addPassword).size() >= MinLengthOf(t.addLevel));
}

std::int16_t CreateChanged(std::uint16_t) {
    TUserTable& t = Table();
    // Runs only on the value 1, so setting the line back does not create anything.
    if (t.addExecute != 1) return 1;
    // Copies, because AddUserEntry is given the same table to change while it still reads these
    // texts.
    const std::u16string id(TextOf(t.addId)), name(TextOf(t.addName)), password(TextOf(t.addPassword));
    AddUserEntry(t, StagingChangedBytes(), id, name, t.addLevel, password, ClockObject());
    // With the last position taken, nothing more can be created, so the page is closed.
    if (RecountFree() == 0) CloseMenuPage();
    gTableChanged = true;
    return 1;
}

// Deleting an account.

std::uint16_t DeletePageVisible(std::uint16_t, std::uint16_t) { return Shown(HasAccount()); }
std::uint16_t DeleteSelectVisible(std::uint16_t) { return HasAccount() ? kLineEditable : kLineNoTitle; }
// The entry is a position in the table; it is checked against MAX_USER before it is used as an
// index.
std::uint16_t DeleteSelectOffered(std::uint16_t, std::uint16_t entry) {
    return entry < MAX_USER && Table().id[entry][0] != u'\0' ? 1 : 0;
}
const char16_t* DeleteSelectText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry >= MAX_USER || Table().id[entry][0] == u'\0') return nullptr;
    const TUserTable& t = Table();
    // Cuts the text to 30 units plus the terminator even if the buffer could hold more.
    return FormatBounded(u"%s (%s)", 0, buffer, std::min<std::uint16_t>(capacity, kDeleteEntryUnits + 1),
                         TextOf(t.id[entry]), TextOf(t.name[entry]));
}
std::uint16_t DeleteVisible(std::uint16_t) { return Shown(HasAccount()); }

std::int16_t DeleteChanged(std::uint16_t) {
    TUserTable& t = Table();
    if (t.deleteExecute != 1) return 1;
    // The stored selection may be out of range or name an empty position; then nothing is deleted,
    // but the fields below are still reset.
    if (t.deleteSelect < MAX_USER && t.id[t.deleteSelect][0] != u'\0')
        DeleteUserEntry(t, StagingChangedBytes(), t.deleteSelect);
    // Selection and command go back to 0, so the next deletion starts with the first position and
    // needs a new confirmation.
    t.deleteSelect = 0;
    t.deleteExecute = 0;
    RecountFree();
    // Checked after the deletion: once the last account is gone there is nothing left to select.
    if (!HasAccount()) CloseMenuPage();
    return 1;
}

// The accounts.

const char16_t* AccountTitle(std::uint16_t position, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    if (position >= MAX_USER) return nullptr;
    const TUserTable& t = Table();
    const auto capacity = static_cast<std::uint16_t>(maxLength + 1u);
    const std::uint32_t line = position + 1u;
    // An empty position shows the node's own title with the line number filled in; if the node is
    // missing there is no title.
    if (t.id[position][0] == u'\0') {
        const Record* r = UmNode("UM_USER_X");
        return r != nullptr ? FormatBounded(Title(*r, SetupLanguage()), line, buffer, capacity) : nullptr;
    }
    // Always two digits, so position 4 gives "05: " and position 11 gives "12: ". This form holds
    // for line numbers up to 99.
    const char16_t digits[] = {static_cast<char16_t>(u'0' + line / 10), static_cast<char16_t>(u'0' + line % 10), u':',
                               u' ', u'\0'};
    std::u16string text(digits);
    text += TextOf(t.id[position]);
    text += u" (";
    text += TextOf(t.name[position]);
    text += u')';
    // Marks the administrator; the mark comes last, so it is the first part lost when a long title
    // is cut to the buffer.
    if (t.level[position] == kLevelAdministrator) text += u" (*)";
    return CopyBounded(text, buffer, capacity);
}

std::uint16_t AccountVisible(std::uint16_t position, std::uint16_t) {
    return Shown(position < MAX_USER && Table().id[position][0] != u'\0');
}

std::uint16_t AccountLevelVisible(std::uint16_t position) {
    if (position >= MAX_USER) return kLineHidden;
    // An administrator's level can be seen here but not changed.
    return Table().level[position] == kLevelAdministrator ? kLineShown : kLineEditable;
}

const char16_t* NoTitle(std::uint16_t, std::uint16_t, char16_t*) { return nullptr; }
std::uint16_t MaskedLine(std::uint16_t) { return kLineMasked; }

// Sets the password aside and empties the column, so the editor opens blank. Exactly one of two
// calls should follow: CancelPasswordEditor puts the old password back, PasswordChanged drops it.
// There is a single saved copy, so only one editor can be open at a time.
std::uint16_t OpenPasswordEditor(std::uint16_t position, std::uint16_t) {
    if (position >= MAX_USER) return 0;
    TUserTable& t = Table();
    std::copy(std::begin(t.password[position]), std::end(t.password[position]), gSavedPassword);
    // The column may come without a terminator, so the last unit is set to zero.
    gSavedPassword[kUserPasswordUnits - 1] = u'\0';
    std::fill(std::begin(t.password[position]), std::end(t.password[position]), u'\0');
    return 0;
}

// The saved password is wiped once the editor is closed either way.
void ForgetSavedPassword() { std::fill(std::begin(gSavedPassword), std::end(gSavedPassword), u'\0'); }

void CancelPasswordEditor(std::uint16_t position) {
    // An invalid position restores nothing, but the saved copy is still wiped.
    if (position < MAX_USER)
        std::copy(std::begin(gSavedPassword), std::end(gSavedPassword), Table().password[position]);
    ForgetSavedPassword();
}

std::uint16_t ValidatePassword(std::uint16_t position, const void* value) {
    // There is no account at such a position and so no level to check against; the input is
    // accepted, and PasswordChanged then ignores it.
    if (position >= MAX_USER) return 1;
    return CheckPassword(Entered(value), Table().level[position]);
}

std::int16_t PasswordChanged(std::uint16_t position) {
    // Comes before the position check so that the old password is wiped on every path.
    ForgetSavedPassword();
    if (position >= MAX_USER) return 1;
    TUserTable& t = Table();
    // A password that is not empty sets UM_EDT_CHGP for this account; an empty one leaves the
    // value as it is.
    if (t.password[position][0] != u'\0') WriteUm("UM_EDT_CHGP", position, 1);
    SetEntryExpiry(t, position, ClockObject());
    // The earlier passwords of all accounts lie in one row of instances, kPreviousPasswords for
    // each account, so those of position 2 begin at 2 * kPreviousPasswords. All of this account's
    // are emptied.
    for (std::uint32_t k = 0; k < kPreviousPasswords; ++k)
        WriteUmText("UM_EDT_PWX", position * kPreviousPasswords + k, u"");
    return 1;
}

std::int16_t NothingToDo(std::uint16_t) { return 1; }

std::int16_t ResetChanged(std::uint16_t) {
    // Any value other than 1 leaves the table as it is.
    if (Table().preset == 1) LoadUserManagementDefaults(Staging());
    return 1;
}

// Ties the handlers to the parameters by name; a misspelt name would not be caught by the
// compiler. UM_EDT_PW is the one line with hooks before an edit and on its cancel, which the saved
// password depends on.
constexpr ParamBinding kUserParams[] = {
    {"UM_LST_YN", {.isVisible = &LineAlwaysHidden}},
    {"UM_ADM_PW", {.isVisible = &LineAlwaysEditable, .isEntryAllowed = &AdminLengthOffered}},
    {"UM_ADM_VALD", {.isVisible = &AdminValidityVisible, .getEntryText = &ValidityText, .onChanged = &ValidityChanged}},
    {"UM_ADM_LCK", {.getEntryText = &LockText}},
    {"UM_USR_PW", {.onChanged = &UserLengthChanged}},
    {"UM_USR_VALD", {.isVisible = &UserValidityVisible, .getEntryText = &ValidityText, .onChanged = &ValidityChanged}},
    {"UM_USR_LCK", {.getEntryText = &LockText}},
    {"UM_LAST_PW", {.getEntryText = &HistoryText}},
    {"UM_AR_SETUP", {.isEntryAllowed = &EveryEntry, .onChanged = &SetupRightChanged}},
    {"UM_AR_LIMIT", {.isVisible = &SetPointRightVisible, .isEntryAllowed = &EveryEntry}},
    {"UM_AR_PROT", {.isEntryAllowed = &EveryEntry}},
    {"UM_AR_CFRM", {.isEntryAllowed = &EveryEntry}},
    {"UM_AR_BATCH", {.isVisible = &BatchRightVisible, .isEntryAllowed = &EveryEntry}},
    {"UM_AR_RMTE", {.isVisible = &RemoteRightVisible, .isEntryAllowed = &EveryEntry}},
    {"UM_ID_ALOG", {.getEntryText = &LogoutText}},
    {"UM_ADD_FREE", {.computeValue = &FreeCountValue, .isVisible = &FreeCountVisible}},
    {"UM_ADD_ID", {.isVisible = &NewIdVisible, .validateInput = &ValidateNewId, .onChanged = &NewIdChanged}},
    {"UM_ADD_NAME", {.isVisible = &NewNameVisible, .validateInput = &ValidateName, .onChanged = &NewNameChanged}},
    {"UM_ADD_LEV", {.isVisible = &NewLevelVisible, .getEntryText = &LevelText}},
    {"UM_ADD_PW",
     {.isVisible = &NewPasswordVisible, .validateInput = &ValidateNewPassword, .onChanged = &NewPasswordChanged}},
    {"UM_ADD_EXE", {.isVisible = &CreateVisible, .onChanged = &CreateChanged}},
    {"UM_DEL_SLCT",
     {.isVisible = &DeleteSelectVisible, .isEntryAllowed = &DeleteSelectOffered, .getEntryText = &DeleteSelectText}},
    {"UM_DEL_EXE", {.isVisible = &DeleteVisible, .onChanged = &DeleteChanged}},
    {"UM_EDT_ID", {.isVisible = &LineAlwaysShown}},
    {"UM_EDT_NAME", {.isVisible = &LineAlwaysEditable, .validateInput = &ValidateName, .onChanged = &NothingToDo}},
    {"UM_EDT_LEV", {.isVisible = &AccountLevelVisible, .isEntryAllowed = &EveryEntry, .getEntryText = &LevelText}},
    {"UM_EDT_PW",
     {.computeValue = &NoTitle,
      .isVisible = &MaskedLine,
      .validateInput = &ValidatePassword,
      .onChanged = &PasswordChanged,
      .onEditCancelled = &CancelPasswordEditor,
      .beforeEdit = &OpenPasswordEditor}},
    {"UM_EDT_CHGP", {.isVisible = &LineAlwaysHidden}},
    {"UM_EDT_EXPR", {.isVisible = &LineAlwaysHidden}},
    {"UM_PRESET", {.isVisible = &LineAlwaysHidden, .onChanged = &ResetChanged}},
};

// Entering and leaving UM_USERADD frame the work of CreateChanged: the first lowers the sort flag,
// the second acts on it.
constexpr NodeBinding kUserNodes[] = {
    {"UM_PW_RULES", {.isVisible = &RulesVisible}},
    {"UM_AR_MUSER", {.getTitle = &LevelNodeTitle}},
    {"UM_USERADD", {.isVisible = &CreatePageVisible, .onEnter = &EnterCreatePage, .mayLeave = &LeaveCreatePage}},
    {"UM_USERDEL", {.isVisible = &DeletePageVisible}},
    {"UM_USER_X", {.getTitle = &AccountTitle, .isVisible = &AccountVisible}},
    {"UM_EDT_OLD", {.isVisible = &NodeAlwaysHidden}},
};

}  // namespace

// Keeps the function for later calls; passing null turns the automatic closing of pages off again.
void SetUserMenuEscape(UserMenuEscapeFn send) { gEscape = send; }

namespace areas {
extern const HandlerArea kUserManagementSettings{"user management", &UserManagementModule, kUserParams, kUserNodes};
}  // namespace areas

}  // namespace vt::params
