/*
 * Runs the calibration menu of the analog inputs on top of CMenu: a state machine takes the user
 * from the entry question to the page, through a sequence of prompts, and out again. DispatchEvent
 * handles an event by calState, then RunCompletions passes through the states that wait for
 * nothing. The sequence selects the input, stores a low and a high point and measures a test
 * value, with substate naming the prompt that is open. The card steps leave their outcome in
 * result, which picks the error text. They need calibration mode, which the menu starts after the
 * entry question and stops when it closes.
 */
#include "firmware/menus/CCalibration.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/parameters/ActiveSetup.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace params = vt::params;

namespace {

// These numbers are text ids, looked up with GuiText in the display language for boxes and in the
// log language for events.
constexpr std::uint16_t kTitleText = 192, kEntryWarningText = 218, kLeaveQuestionText = 200;
constexpr std::uint16_t kPleaseSupplyText = 198, kFaultText = 199, kSuccessText = 201;
constexpr std::uint16_t kTestText = 211, kLowPointText = 212, kHighPointText = 213;
constexpr std::uint16_t kDifferenceText = 215, kOutsideText = 216, kInsideText = 217;
constexpr std::uint16_t kCalibratedText = 112, kTestModeStartedText = 115, kTestModeCompleteText = 116;
constexpr std::uint16_t kMilliampText = 193, kMillivoltText = 194, kOhmText = 195;
constexpr std::uint32_t kEventClassTest = 5;
constexpr std::uint32_t kFaultKind = 2, kSuccessKind = 3, kMessageFlags = 1, kMessageSeconds = 10;
constexpr const char16_t* kFaultCode = u"F314";
constexpr std::int32_t kSkipAnswer = 101;
// Inputs are numbered through across the cards, so 20 inputs at 4 per card give cards 1 to 5.
// kNameUnits counts UTF-16 units, not bytes.
constexpr std::uint16_t kInputs = 20, kInputsPerCard = 4, kNameUnits = 16;
// TestMeasure refuses check code 0 and codes above this one before it asks the measurement.
constexpr std::uint16_t kLastCheckCode = 35;
constexpr char16_t kLineBreak = u'\r';
// The terminal labels: the inputs' characters in their order.
constexpr char16_t kLabels[] = u"123456789ABCDEFGHIJK";

// One calibration range: where to connect the signal, the two points to supply and the test value
// that follows. A point stands here twice, as the text the user reads and as the number sent to
// the card, and both must name the same signal: "+150" in millivolts goes with 0.15 in volts. The
// ideal value must not be 0, because TestMeasure divides by it.
struct RangeRow {
    std::uint16_t unitText;
    std::uint8_t terminals[4];  // terminal numbers; two-terminal ranges use the first two
    std::uint8_t terminalCount;
    const char16_t* lowText;
    float low;
    const char16_t* highText;
    float high;
    std::uint16_t checkCode;
    std::uint16_t checkMode;
    const char16_t* idealText;
    float ideal;
    float tolerance;  // per mille
};

// The millivolt ranges take their points in volts; their texts are millivolts.
constexpr RangeRow kRanges[] = {
    {kMilliampText, {6, 5}, 2, u"4", 4.0f, u"20", 20.0f, 2, 0, u"10", 10.0f, 1.0f},
    {kMillivoltText, {6, 4}, 2, u"0", 0.0f, u"50", 0.05f, 28, 0, u"+20", 0.02f, 1.0f},
    {kMillivoltText, {6, 4}, 2, u"-150", -0.15f, u"+150", 0.15f, 7, 0, u"+20", 0.02f, 1.0f},
    {kMillivoltText, {6, 4}, 2, u"-1000", -1.0f, u"+1000", 1.0f, 8, 0, u"+500", 0.5f, 1.0f},
    {kMillivoltText, {6, 2}, 2, u"-30000", -30.0f, u"+30000", 30.0f, 10, 0, u"+10000", 10.0f, 1.0f},
    {kOhmText, {1, 3, 4, 6}, 4, u"10", 10.0f, u"400", 400.0f, 16, 2, u"200", 200.0f, 1.0f},
    {kOhmText, {1, 3, 4, 6}, 4, u"10", 10.0f, u"3100", 3100.0f, 21, 2, u"1000", 1000.0f, 1.0f},
};
// The selected CL_RANGE value is used directly as the row index, and RangeText uses the same
// number in the menu's list. Rows must therefore stay in the order of that list, or the prompts
// would name another range than the one written.
constexpr std::uint16_t kRangeCount = static_cast<std::uint16_t>(std::size(kRanges));

// Gives nullptr for a range beyond the table, so with 7 rows for 7 and above. Callers must check,
// since range comes from a stored menu value.
const RangeRow* RowOf(std::uint16_t range) { return range < kRangeCount ? &kRanges[range] : nullptr; }

// An argument of a text pattern: a text, or a number.
struct Arg {
    // The text is a view and is not copied. The string behind it must live until Fill returns,
    // which temporaries in the argument list of the call do.
    std::u16string_view text;
    double number = 0.0;
    bool isText = true;
    Arg(std::u16string_view t) : text(t) {}
    Arg(const std::u16string& t) : text(t) {}
    Arg(double n) : number(n), isText(false) {}
};

// The device texts' patterns: %s takes a text, %d and %C a number (%C as a
// character), %f a number with its flags and precision; %% is a percent sign.
std::u16string Fill(std::u16string_view pattern, std::initializer_list<Arg> args) {
    // Takes the arguments strictly in order, one for each conversion other than %%. With '7' and
    // 6, "%C%d(-)" becomes "76(-)". An argument whose kind does not fit its conversion is used up
    // and adds nothing, so a wrong text shifts no later argument.
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end starts no conversion and is copied as it stands.
        if (pattern[i] != u'%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Collects flags, width and precision in narrow characters for snprintf. The length stops
        // at 8 characters including the percent sign, which keeps the format handed to snprintf
        // short.
        std::string spec = "%";
        std::size_t j = i + 1;
        while (j < pattern.size() &&
               std::u16string_view(u"+-# 0123456789.").find(pattern[j]) != std::u16string_view::npos && spec.size() < 8)
            spec += static_cast<char>(pattern[j++]);
        // The pattern ended inside a conversion, so there is no conversion letter; the unfinished
        // piece is dropped.
        if (j >= pattern.size()) break;
        const char16_t conversion = pattern[j];
        // Moves the loop to the conversion letter, and its own increment then steps past it. The
        // continue statements below rely on this.
        i = j;
        // With the arguments used up, the conversion yields nothing instead of reading past the
        // list.
        const Arg* arg = next != args.end() ? &*next++ : nullptr;
        if (arg == nullptr) continue;
        if (conversion == u's') {
            if (arg->isText) out += arg->text;
            continue;
        }
        if (arg->isText) continue;
        if (conversion == u'C') {
            out += static_cast<char16_t>(arg->number);
            continue;
        }
        // snprintf cuts a longer number to 63 characters. An unknown conversion letter leaves the
        // buffer empty and so adds nothing.
        char text[64] = {};
        if (conversion == u'd')
            std::snprintf(text, sizeof text, (spec + "d").c_str(), static_cast<int>(arg->number));
        else if (conversion == u'f')
            std::snprintf(text, sizeof text, (spec + "f").c_str(), arg->number);
        // Goes through unsigned char so that a character above 127 would not be sign-extended into
        // a wrong UTF-16 unit.
        for (const char* c = text; *c != '\0'; ++c) out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    }
    return out;
}

// Returns a string of its own, so callers can append to it.
std::u16string GuiString(params::Language language, std::uint16_t id) {
    return std::u16string(params::GuiText(language, id));
}

// The waits of calibration mode's start and stop run without the GUI lock:
// the toolkit keeps drawing meanwhile and its keys queue for the menu.
template <class Call>
bool WithoutGuiLock(Call call) {
    // ReleaseAll gives up every nested hold and returns the depth, and Reacquire restores just
    // that depth, so the guards of the callers still balance. Other threads can take the lock
    // during the call, so GUI state read before it may have changed afterwards.
    GuiLock& gui = GuiLock::Instance();
    const int depth = gui.ReleaseAll();
    const bool done = call();
    gui.Reacquire(depth);
    return done;
}

// Writes a text to the event log. Callers pass LogLanguage() here, not the language of the screen.
void NoteEvent(params::Language language, std::uint16_t id) {
    const std::u16string text = GuiString(language, id);
    PostEvent(0.0, 0, kEventClassTest, text.c_str(), nullptr, nullptr, 0, nullptr, 0);
}

}  // namespace

// --- construction ----------------------------------------------------------------

CCalibration::CCalibration(const TMenuLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread)
    : CMenu(layout, name, ownerFlag, thread) {
    // The setup lock is held to the end of the constructor, because the record belongs to the
    // shared parameter state. Without a state for the module nothing is loaded.
    auto setup = params::LockSetup();
    if (params::ModuleState* state = params::StateOf(params::CalibrationModule())) state->record.LoadDefaults();
}

// The three interfaces are borrowed: the pointers are cleared and nothing is deleted.
CCalibration::~CCalibration() {
    itsIClock = nullptr;
    itsIMeasurement = nullptr;
    itsIGraphicSysMgr = nullptr;
}

// Fills the layout for the menu at the given position. Clearing it first gives every field not
// named below its default, whatever the caller passed in.
void CCalibration::GetLayout(TMenuLayout& layout, std::int16_t x, std::int16_t y) {
    layout = TMenuLayout{};
    params::ModuleState* state = params::StateOf(params::CalibrationModule());
    params::ModuleState* mainMenu = params::StateOf(params::MainMenuModule());
    layout.x = x;
    layout.y = y;
    layout.width = 800;
    layout.height = 480;
    layout.listMargin = 2;
    layout.frameStyle = 1;
    // Points into the parameter state and copies nothing, so the menu edits the same record that
    // PreparePoints later reads CL_CHANNEL and CL_RANGE from. It is null when the module has no
    // state.
    layout.values = state != nullptr ? &state->record : nullptr;
    layout.lineCount = 3;
    layout.choiceLineCount = 21;
    layout.titleTextId = kTitleText;
    layout.compareLength = 8;
    layout.accessControl = 0;
    layout.nodeMarker = 1;
    layout.idInHeader = 1;
    layout.fitToContent = 0;
    layout.changedColour = 0;
    layout.entryMessageId = kEntryWarningText;
    layout.leaveQuestionId = kLeaveQuestionText;
    layout.endLine = 0;
    // The two header fields share the full width: 650 + 150 = 800. Changing one width or the
    // layout's width means adjusting the others.
    layout.windowLayout.headerCount = 2;
    layout.windowLayout.headerWidths[0] = 650;
    layout.windowLayout.headerWidths[1] = 150;
    layout.windowLayout.headerWidths[2] = 0;
    layout.windowLayout.headerWidths[3] = 0;
    layout.windowLayout.clockIndex = -1;
    layout.windowLayout.userIndex = -1;
    layout.windowLayout.statusField = 0;
    layout.windowLayout.softKeyCount = 4;
    layout.windowLayout.softKeyWidth = 115;
    layout.windowLayout.rightStatusLine = 1;
    layout.windowLayout.bottomStatusLine = 0;
    layout.windowLayout.format = mainMenu != nullptr ? &mainMenu->format : nullptr;
    layout.softKeyWindow = nullptr;  // its own
}

// The host serves twice: as the interface that sets the screen update interval, and as the owner
// that receives the event to return to the visualisation.
void CCalibration::SetHost(IGraphicSysMgr* host) {
    itsIGraphicSysMgr = host;
    SetOwner(host);
}

// Brings the menu to the screen. The start is posted as an event, so entry message and page are
// built by the state machine in kClosed and not by this call.
void CCalibration::Open() {
    GuiLockGuard lock;
    {
        auto setup = params::LockSetup();
        // Clears the change marks of an earlier visit in a scope of its own, so the setup lock is
        // gone again before the event is posted and the screen is touched.
        if (params::ModuleState* state = params::StateOf(params::CalibrationModule())) state->record.ClearChanged();
    }
    SetAccessLevel(0);
    Post(new evMenuStart(nullptr));
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr) return;
    root->Add(this, true);
    // Takes the focus only if it does not already lie on a direct child of this menu, such as a
    // box; otherwise that child would lose the keys.
    GuiThing* input = root->GetInputThing();
    if (input == nullptr || input->Parent() != this) root->GiveFocus(this);
}

// Takes the menu off the screen and has it closed through its own state machine, which stops
// calibration mode on the way.
void CCalibration::Hide(bool redraw) {
    GuiLockGuard lock;
    if (GuiThing* parent = Parent()) parent->Remove(this, redraw);
    // Off the screen it must not keep the measurement in calibration mode,
    // nor leave its box or editor behind: it closes as on an auto-close. A
    // start still queued does not open it behind the screen.
    DropQueuedStarts();
    if (IsStarted()) Post(new evResetMenu);
}

// --- hooks ---------------------------------------------------------------------------

void CCalibration::OnStart() {
    // The open menu runs with its own screen update interval; LeaveCalibrationMode sets the normal
    // one again. With valuesWritten at 0, leaving asks no question until a point has been stored.
    if (itsIGraphicSysMgr != nullptr) itsIGraphicSysMgr->SetScreenUpdateInterval(kOpenScreenPeriodMs);
    params::ResetCalibrationSelection();
    valuesWritten = 0;
}

// Stops calibration mode, restores the screen interval and asks the owner to go back to the last
// visualisation. The screen is handed back even if the stop fails, and the fault message follows
// at the end.
void CCalibration::LeaveCalibrationMode() {
    // Set before the attempt, so a missing measurement and a refused stop both end as the same
    // fault.
    result = kResultUnusable;
    if (itsIMeasurement != nullptr) {
        IMeasurement* measurement = itsIMeasurement;
        if (WithoutGuiLock([measurement] { return measurement->StopCalibration(); })) {
            result = kResultOk;
            NoteEvent(LogLanguage(), kTestModeCompleteText);
        }
    }
    if (itsIGraphicSysMgr != nullptr) itsIGraphicSysMgr->SetScreenUpdateInterval(kScreenPeriodMs);
    if (RtReactive* owner = GetOwner()) {
        auto* back = new evReturnToLastVisualisation;
        // When the owner does not accept the event, it still belongs to this method and must be
        // deleted here.
        if (!owner->GenerateEvent(back, RtOSEventGenerationParams())) delete back;
    }
    if (result != kResultOk) {
        const std::u16string text = GuiString(Language(), kFaultText);
        PostDisplayMessage(0.0, kFaultKind, kMessageFlags, kMessageSeconds, text.c_str(), -1, 0, kFaultCode);
    }
}

void CCalibration::OnClose() { LeaveCalibrationMode(); }

// The accepted way out differs from OnClose only in the success message, which appears if the stop
// worked; a failed stop has already been reported by LeaveCalibrationMode.
void CCalibration::OnAccept() {
    LeaveCalibrationMode();
    if (result != kResultOk) return;
    const std::u16string text = GuiString(Language(), kSuccessText);
    PostDisplayMessage(0.0, kSuccessKind, kMessageFlags, kMessageSeconds, text.c_str(), -1, 0, nullptr);
}

// Writes the calibration date to the card and returns 0 on success. Otherwise it puts the error
// text into the shared usage buffer and returns the text id that stands for that buffer. It must
// run while calibration mode is still on, because WriteCalibrationDate refuses without it.
std::int32_t CCalibration::GetExitMessage() {
    if (WriteCalibrationDate()) {
        NoteEvent(LogLanguage(), kCalibratedText);
        return 0;
    }
    const std::u16string text = ErrorText(result);
    auto setup = params::LockSetup();
    auto buffer = params::UsageBuffer();
    // Cuts the text to leave one unit for the terminator. The text is built before the lock is
    // taken, and the lock covers the copy into the shared buffer.
    const std::size_t n = std::min(text.size(), buffer.size() - 1);
    std::copy_n(text.data(), n, buffer.data());
    buffer[n] = u'\0';
    return params::kUsageBufferTextId;
}

// The language for event log entries comes from the format block and can differ from the display
// language used in the boxes; it is English without a block.
vt::params::Language CCalibration::LogLanguage() const {
    const params::ModuleFormat* format = ModuleFormatBlock();
    if (format == nullptr) return params::kEnglish;
    auto setup = params::LockSetup();
    return params::DisplayLanguage(format->logLanguage);
}

// --- the calibration steps ------------------------------------------------------------

bool CCalibration::StartCalibrationMode() {
    // Set before the attempt, so a missing measurement and a refused start give the same error
    // box. The caller then waits in kStartFailed until it is acknowledged.
    result = kResultNotCalibrating;
    if (itsIMeasurement != nullptr) {
        IMeasurement* measurement = itsIMeasurement;
        if (WithoutGuiLock([measurement] { return measurement->StartCalibration(); })) {
            result = kResultOk;
            NoteEvent(LogLanguage(), kTestModeStartedText);
        }
    }
    if (result == kResultOk) return true;
    ShowError(result);
    return false;
}

// Asks the enter handler of the selected node whether this line runs the calibration sequence. It
// has to come before EnterSequence, which acts on skipSequence.
void CCalibration::CheckStartLine() {
    CMenuItem* line = SelectedItem();
    if (line == nullptr) return;
    CMenuItem::SetUnitInstanceOverride(0xFFFF);
    if (line->GetKind() != CMenuItem::kNode || line->GetRecord() == nullptr) return;
    auto setup = params::LockSetup();
    const params::NodeHandlers* h = NodeHandlersOf(*line->GetRecord());
    if (h == nullptr || h->onEnter == nullptr) return;
    // The answer 101 makes EnterSequence take the kSkipped path back to kIdle without a card call;
    // any other answer lets the sequence run.
    skipSequence = h->onEnter(line->GetInstance()) == kSkipAnswer ? 1 : 0;
}

// The check at the head of each card step: there must be a measurement, and it must be in
// calibration mode. It also resets result to OK, which CardAnswer relies on.
bool CCalibration::CommonStart() {
    result = kResultOk;
    if (itsIMeasurement == nullptr)
        result = kResultUnusable;
    else if (itsIMeasurement->IsCalibrating() == 0)
        result = kResultNotCalibrating;
    return result == kResultOk;
}

// Turns the answer of a card call into result. After a success result stays as CommonStart left
// it, so that must have run first. After a refusal the status becomes the result, unless it is 0
// or negative as a signed byte: 3 stays 3, while 0x85 reads as -123 and becomes kResultUnusable.
bool CCalibration::CardAnswer(bool done, std::uint8_t status) {
    if (!done) {
        // A refusal without a status is no answer the step can go on with.
        result = static_cast<std::int8_t>(status) < 0 || status == 0 ? kResultUnusable : status;
    }
    return result == kResultOk;
}

// Reads the chosen input and range, and selects the input on its card. The later steps use the
// channel, card and range kept here, so it must succeed before a point is written.
bool CCalibration::PreparePoints() {
    if (!CommonStart()) return false;
    std::uint16_t selected = 0;
    {
        // The setup lock covers just the two reads and is released before the card call.
        auto setup = params::LockSetup();
        params::ModuleState* state = params::StateOf(params::CalibrationModule());
        if (state != nullptr) {
            selected = static_cast<std::uint16_t>(params::ReadValue(state->record, "CL_CHANNEL"));
            range = static_cast<std::uint16_t>(params::ReadValue(state->record, "CL_RANGE"));
        }
    }
    // The menu counts inputs from 1, and 0 is taken as the first. Selection 7 gives channel 6,
    // card 6 / 4 + 1 = 2, channelOnCard 6 % 4 = 2 and mask 1 << 2 = 4.
    channel = static_cast<std::uint16_t>(selected > 0 ? selected - 1 : 0);
    card = static_cast<std::uint8_t>(channel / kInputsPerCard + 1);
    channelOnCard = static_cast<std::uint8_t>(channel % kInputsPerCard);
    channelMask = 1u << channelOnCard;
    std::uint8_t status = 0;
    const bool done = itsIMeasurement->CalSelectInput(card, static_cast<std::uint8_t>(channelMask), &status);
    return CardAnswer(done, status);
}

// Stores point 0, the low one, or point 1, the high one, for the selected input. The user must
// already have connected the signal that ShowPointPrompt named.
bool CCalibration::WritePoint(std::uint8_t point) {
    if (!CommonStart()) return false;
    const RangeRow* row = RowOf(range);
    // The call takes one value for each of the card's four inputs. Just the selected input gets
    // its nominal value; the others stay 0.
    float nominal[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float results[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (row != nullptr && channelOnCard < 4) nominal[channelOnCard] = point == 0 ? row->low : row->high;
    std::uint8_t status = 0;
    const bool done = itsIMeasurement->CalStorePoint(card, range, point, nominal, results, &status);
    if (!CardAnswer(done, status)) return false;
    // Set from the first stored point on and kept if the sequence is cancelled afterwards, so
    // leaving the menu goes through the leave question.
    valuesWritten = 1;
    return true;
}

// Measures the test value and leaves its distance from the ideal value in deviation, in per mille.
// It returns true for any usable reading; ShowTestResult judges the tolerance.
bool CCalibration::TestMeasure() {
    result = kResultOk;
    deviation = 0.0f;
    const RangeRow* row = RowOf(range);
    const std::uint16_t checkCode = row != nullptr ? row->checkCode : 0;
    const std::uint16_t checkMode = row != nullptr ? row->checkMode : 0;
    if (!CommonStart()) return false;
    // A range outside the table has check code 0 and ends here, so row is not null when the ideal
    // value is read below.
    if (checkCode == 0 || checkCode > kLastCheckCode) {
        result = kResultNoCheckCode;
        return false;
    }
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::uint8_t states[4] = {0, 0, 0, 0};
    std::uint8_t status = 0;
    const bool done = itsIMeasurement->CalReadInput(card, checkCode, static_cast<std::uint8_t>(checkMode), 0, values,
                                                    states, &status);
    if (!CardAnswer(done, status)) return false;
    // The card returns four readings; the one at the position of the selected input on its card
    // counts.
    const float value = values[channelOnCard % 4];
    // A reading with a state other than 0, or one that is not finite, must not reach the
    // deviation: a NaN would compare as outside the tolerance and look like a real test result.
    if (states[channelOnCard % 4] != 0 || !std::isfinite(value)) {
        result = kResultUnusable;
        return false;
    }
    const double ideal = row->ideal;
    // Relative to the ideal value: 0.02003 V against 0.02 V gives 0.00003 * 1000 / 0.02 = 1.5 per
    // mille, outside a tolerance of 1.0.
    deviation = static_cast<float>(std::fabs(static_cast<double>(value) - ideal) * 1000.0 / ideal);
    return true;
}

// Writes the current time as text to the card that PreparePoints selected last. Without a clock
// the time is NaN, which fails the first check like any other unusable time.
bool CCalibration::WriteCalibrationDate() {
    if (!CommonStart()) return false;
    // Exactly "YYYY.MM.DD HH:NN:SS": a clock that gives anything else writes nothing.
    const double now = itsIClock != nullptr ? itsIClock->GetNow() : std::nan("");
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    bool usable = std::isfinite(now) && now >= 0.0;
    if (usable) {
        DecodeDateDays(now, year, month, day);
        DecodeTimeDays(now, hour, minute, second, ms);
        // The upper limit for the year keeps it at four digits; a fifth would break the fixed
        // length checked below.
        usable = year <= 9999 && IsValidDate(year, month, day) && hour < 24 && minute < 60 && second < 60;
    }
    char text[64] = {};
    if (usable) {
        FormatDateTimePattern(text, sizeof text, "YYYY.MM.DD HH:NN:SS", year, month, day, hour, minute, second, ms);
        usable = std::strlen(text) == kDateLength;
    }
    if (!usable) {
        result = kResultUnusable;
        return false;
    }
    std::uint8_t status = 0;
    const bool done = itsIMeasurement->CalWriteText(card, text, &status);
    return CardAnswer(done, status);
}

// --- texts and boxes ----------------------------------------------------------------------

std::u16string CCalibration::ErrorText(std::int32_t code) const {
    std::u16string text = GuiString(Language(), kFaultText);
    std::uint16_t reason = 0;
    switch (code) {
        case 1:
            reason = 203;
            break;
        case 3:
            reason = 207;
            break;
        case 5:
            reason = 208;
            break;
        case 7:
            reason = 206;
            break;
        default:
            break;
    }
    if (reason != 0) {
        text += kLineBreak;
        text += kLineBreak;
        text += GuiString(Language(), reason);
    }
    return text;
}

// The name comes from the active setup, cut to 16 units and copied while the lock is held. If it
// is empty or there is no setup, the channel number counted from 1 takes its place: channel 6
// gives "Analog 7".
std::u16string CCalibration::ChannelName() const {
    std::u16string name;
    {
        auto setup = params::LockSetup();
        if (const std::optional<params::ValueRecord> active = params::ActiveSetupView())
            if (const params::Record* r = params::ParamOf(*active, "A_CHNAME"))
                name = std::u16string(active->ReadText(*r, channel).substr(0, kNameUnits));
    }
    if (!name.empty()) return name;
    return Fill(u"Analog %d", {static_cast<double>(channel + 1)});
}

// The text is copied before the setup lock is released on return.
std::u16string CCalibration::RangeText() const {
    auto setup = params::LockSetup();
    return std::u16string(params::MenuListText(params::CalibrationModule(), "CL_RANGE", range, Language()));
}

// The unit text is itself a pattern that takes the value, so its wording and order come from the
// language. Without a row the milliamp pattern is used.
std::u16string CCalibration::UnitWithValue(const char16_t* value) const {
    const RangeRow* row = RowOf(range);
    return Fill(params::GuiText(Language(), row != nullptr ? row->unitText : kMilliampText),
                {std::u16string_view(value)});
}

std::u16string CCalibration::FormatIdealValue() const {
    const RangeRow* row = RowOf(range);
    return row != nullptr ? UnitWithValue(row->idealText) : std::u16string();
}

// Names the terminals to connect, each as the input's label followed by the terminal number. On
// the first range, channel 0 gives "16(-), 15(+) " and channel 9, labelled A, gives "A6(-), A5(+)
// ". The unit is set before the early return, so the caller gets one even when the text is empty.
std::u16string CCalibration::FormatTerminals(std::uint16_t& unitText) const {
    const RangeRow* row = RowOf(range);
    unitText = row != nullptr ? row->unitText : kMilliampText;
    if (row == nullptr || channel >= kInputs) return {};
    const double label = kLabels[channel];
    const auto n = [&](int i) { return static_cast<double>(row->terminals[i]); };
    if (row->terminalCount == 2) return Fill(u"%C%d(-), %C%d(+) ", {label, n(0), label, n(1)});
    return Fill(u"%C%d, %C%d, %C%d, %C%d", {label, n(0), label, n(1), label, n(2), label, n(3)});
}

// Shows the box and returns at once; the answer arrives later as an event. The caller must
// therefore move to a state that handles that answer, or the box would stay without effect.
void CCalibration::ShowBox(const std::u16string& text, std::uint32_t kind, bool withCancel) {
    if (CMenuMsg* box = GetItsCMenuMsg())
        box->Show(text.c_str(), u"", kind, withCancel ? CMessageDlg::kCancelOk : CMessageDlg::kOk,
                  CMessageDlg::kDefaultOk, Language());
}

void CCalibration::ShowError(std::int32_t code) { ShowBox(ErrorText(code), CMessageDlg::kError, false); }

// Asks for the low or high signal. Row and point must be the ones WritePoint uses next, so that
// the value on the screen is the one stored as nominal.
void CCalibration::ShowPointPrompt(std::uint8_t point) {
    const RangeRow* row = RowOf(range);
    std::uint16_t unitText = 0;
    const std::u16string terminals = FormatTerminals(unitText);
    const std::u16string value = row != nullptr ? UnitWithValue(point == 0 ? row->lowText : row->highText) : u"";
    std::u16string text = GuiString(Language(), point == 0 ? kLowPointText : kHighPointText);
    text += kLineBreak;
    text += kLineBreak;
    text += Fill(params::GuiText(Language(), kPleaseSupplyText), {value, terminals});
    ShowBox(text, CMessageDlg::kInformation, true);
}

// Names input and range, then asks for the ideal signal of the test. The user has to change the
// signal once more, since it lies between the two points.
void CCalibration::ShowTestPrompt() {
    std::uint16_t unitText = 0;
    const std::u16string terminals = FormatTerminals(unitText);
    std::u16string text = Fill(params::GuiText(Language(), kTestText), {ChannelName(), RangeText()});
    text += kLineBreak;
    text += kLineBreak;
    text += Fill(params::GuiText(Language(), kPleaseSupplyText), {FormatIdealValue(), terminals});
    ShowBox(text, CMessageDlg::kInformation, true);
}

// A deviation equal to the tolerance still counts as inside. Outside shows a warning and nothing
// more: the sequence ends the same way and the stored points are left as they are.
void CCalibration::ShowTestResult() {
    const RangeRow* row = RowOf(range);
    const bool inside = row != nullptr && deviation <= row->tolerance;
    std::u16string text = Fill(params::GuiText(Language(), kTestText), {ChannelName(), RangeText()});
    text += kLineBreak;
    text += kLineBreak;
    text += Fill(params::GuiText(Language(), kDifferenceText), {FormatIdealValue(), static_cast<double>(deviation)});
    text += kLineBreak;
    text += GuiString(Language(), inside ? kInsideText : kOutsideText);
    ShowBox(text, inside ? CMessageDlg::kInformation : CMessageDlg::kWarning, false);
}

// --- the sequence -------------------------------------------------------------------------

void CCalibration::EnterSequence() {
    // Must come before GoSub, because Go clears substate. In the other order the open prompt would
    // have no step to answer to, and its keys would go unconsumed.
    Go(kCalibrating);
    if (skipSequence != 0) {
        GoSub(kSkipped);
    } else if (PreparePoints()) {
        ShowPointPrompt(0);
        GoSub(kLowPoint);
    } else {
        // A failed selection opens no prompt for a point; the error box waits in kStepFailed and
        // its acknowledgement leads back to kIdle.
        GoSub(kStepFailed);
        ShowError(result);
    }
}

// Leaves the inner step but not kCalibrating itself; callers follow with Go or CloseMenu to reach
// the next main state.
void CCalibration::ExitSequence() {
    substate = 0;
    activeState = calState;
}

// --- state machine ---------------------------------------------------------------------------

void CCalibration::EnterDefaultState() {
    CMenu::EnterDefaultState();
    calState = activeState = kClosed;
    substate = 0;
}

// Changes the main state. The refresh timer runs in kIdle alone: it is cancelled on the way out
// and scheduled on the way in, so going from kIdle to kIdle starts a fresh period without leaving
// a second timer behind.
void CCalibration::Go(std::int32_t next) {
    RtThread* thread = GetThread();
    if (calState == kIdle && thread != nullptr) thread->CancelTimeout(kRefreshTimeoutId, this);
    calState = activeState = next;
    substate = 0;
    if (next == kIdle && thread != nullptr) thread->ScheduleTimeout(RefreshPeriod(), kRefreshTimeoutId, this);
    // The engine's own flags (started) follow Closed.
    if (next == kClosed) CMenu::EnterDefaultState();
}

// Changes the step inside kCalibrating. As activeState follows, RunCompletions sees the step,
// while DispatchEvent still branches on the main state.
void CCalibration::GoSub(std::int32_t next) { substate = activeState = next; }

// Closes without accepting. OnClose stops calibration mode first, then the items go, and the
// closed state comes last because it also resets the flags of the base.
void CCalibration::CloseMenu() {
    OnClose();
    ClearItems();
    Go(kClosed);
}

void CCalibration::CloseFromWaiting() {
    // What is open in the waiting state goes without its events, then the menu.
    if (IMenuEditor* editor = ActiveEditor()) {
        // Closed quietly and then forgotten, so that neither an event nor a later call finds the
        // old editor.
        editor->CloseQuietly();
        SetActiveEditor(nullptr);
    }
    if (IsMessageShown() && GetItsCMenuMsg() != nullptr) GetItsCMenuMsg()->Close();
    SetMessageShown(0);
    if (IsHelpShown() && GetItsCHelp() != nullptr) GetItsCHelp()->Close();
    SetHelpVisible(false);
    if (calState == kCalibrating) ExitSequence();
    CloseMenu();
}

// Passes through the states that need no event until one is reached that waits. Starting a skipped
// line, for example, runs kEditCheck, kEditStart, kSkipped and kSequenceEnd in one call and ends
// in kIdle. The limit of 16 passes keeps a circle of states from holding the GUI lock forever.
void CCalibration::RunCompletions() {
    for (int guard = 0; guard < 16; ++guard) {
        switch (activeState) {
            case kStarting:
                if (ShowEntryMessage()) {
                    Go(kEntryQuestion);
                } else if (!NeedsAccessCode()) {
                    EnterStartPage();
                    Go(kIdle);
                } else {
                    Go(kStartCode);
                }
                break;
            case kEditCheck:
                // Without sufficient access the menu waits for a code in kEditCode if an editor is
                // open for it, and otherwise falls back to kIdle.
                if (!CanEditCurrentItem())
                    Go(kIdle);
                else if (!CheckItemAccess())
                    Go(ActiveEditor() != nullptr ? kEditCode : kIdle);
                else
                    Go(kEditStart);
                break;
            case kEditStart: {
                CMenuItem* line = SelectedItem();
                // A parameter, or no selection, opens the editor; any other line starts the
                // calibration sequence.
                if (line == nullptr || line->GetKind() == CMenuItem::kParameter) {
                    OpenEditor();
                    Go(kEditing);
                } else {
                    CheckStartLine();
                    EnterSequence();
                }
                break;
            }
            case kLeaving:
                // Without a stored point there is nothing to accept, so the menu closes unasked.
                // Otherwise the question decides, and if none is shown the accepting path is
                // taken.
                if (valuesWritten == 0)
                    CloseMenu();
                else if (ShowLeaveQuestion())
                    Go(kLeaveQuestion);
                else
                    Go(kExitCheck);
                break;
            case kExitCheck:
                if (!CheckExitMessage()) {
                    Go(kExitMessage);
                } else {
                    // OnAccept already stops calibration mode and hands the screen back. CloseMenu
                    // would do both again through OnClose, hence the separate steps here.
                    OnAccept();
                    ClearItems();
                    Go(kClosed);
                }
                break;
            case kSkipped:
                GoSub(kSequenceEnd);
                break;
            case kSequenceEnd:
                ExitSequence();
                Go(kIdle);
                break;
            default:
                return;
        }
    }
}

// Handles one event under the GUI lock and returns 1 if it was consumed. Auto-close and reset are
// tested first for the waiting states, then the event goes to the branch of the main state.
int CCalibration::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    // A start that TakeStart does not hand out is consumed without effect.
    if (eventId == evMenuStart::kId && !TakeStart()) return 1;
    RtEvent* event = GetCurrentEvent();
    // The cast holds for evCodeValid alone, so this may be called just in branches that have
    // checked the event id.
    auto level = [&] { return static_cast<std::int32_t>(static_cast<evCodeValid*>(event)->accessLevel); };
    // Where the menu waits for a question, a code, the help or a step of the
    // sequence, the auto-close closes what is open there, then the menu, so
    // calibration mode is always left.
    switch (calState) {
        case kEntryQuestion:
        case kStartFailed:
        case kStartCode:
        case kEditCode:
        case kEditMessage:
        case kLeaveLevelMessage:
        case kLeaveQuestion:
        case kExitMessage:
        case kHelp:
        case kCodeRequest:
        case kCalibrating:
            if (eventId == evAutoCloseEdit::kId || eventId == evResetMenu::kId) {
                CloseFromWaiting();
                return 1;
            }
            break;
        default:
            break;
    }
    bool consumed = true;
    switch (calState) {
        case kClosed:
            if (eventId == evMenuStart::kId) {
                ResetToRoot(true);
                OnStart();
                Go(kStarting);
            } else {
                consumed = false;
            }
            break;
        case kEntryQuestion:
            if (eventId == evYes::kId) {
                // This answer is the one place where calibration mode is started. On failure the
                // error box is already open and kStartFailed waits for it.
                if (!StartCalibrationMode()) {
                    Go(kStartFailed);
                } else if (!NeedsAccessCode()) {
                    EnterStartPage();
                    Go(kIdle);
                } else {
                    Go(kStartCode);
                }
            } else if (eventId == evNo::kId) {
                OnClose();
                Go(kClosed);
            } else {
                consumed = false;  // Escape does not leave the warning
            }
            break;
        case kStartFailed:
            if (eventId == evReturn::kId) {
                OnClose();
                Go(kClosed);
            } else {
                consumed = false;
            }
            break;
        case kExitMessage:
            if (eventId == evReturn::kId) {
                ResetToRoot(false);
                Go(kIdle);
            } else {
                consumed = false;
            }
            break;
        case kLeaveLevelMessage:
            if (eventId == evReturn::kId) {
                // GoUp fails at the top level, where going up means leaving the menu.
                Go(GoUp() ? kIdle : kLeaving);
            } else if (eventId == evEscape::kId) {
                Go(kIdle);
            } else {
                consumed = false;
            }
            break;
        case kEditMessage:
            if (eventId == evReturn::kId) {
                BuildPage();
                Go(kIdle);
            } else {
                consumed = false;
            }
            break;
        case kEditing:
            consumed = DispatchEditing(eventId);
            break;
        case kIdle:
            consumed = DispatchIdle(eventId);
            break;
        case kHelp:
            if (eventId == evAutoCloseHelp::kId) {
                ReturnToVisualisation();
                Go(kIdle);
            } else if (eventId == evHelpClose::kId) {
                Go(kIdle);
            } else {
                consumed = false;
            }
            break;
        case kCodeRequest:
            if (eventId == evCodeValid::kId) {
                SetCodeLevelValid(level());
                BuildPage();
                Go(kIdle);
            } else if (eventId == evEscape::kId) {
                Go(kIdle);
            } else {
                consumed = false;
            }
            break;
        case kEditCode:
            if (eventId == evCodeValid::kId) {
                SetCodeLevelValid(level());
                // Goes on to kEditStart and not back to kEditCheck, because the code just entered
                // has settled the access.
                Go(kEditStart);
            } else if (eventId == evEscape::kId) {
                Go(kIdle);
            } else {
                consumed = false;
            }
            break;
        case kStartCode:
            if (eventId == evCodeValid::kId) {
                SetCodeLevelValid(level());
                EnterStartPage();
                Go(kIdle);
            } else if (eventId == evEscape::kId) {
                EnterStartPage();
                Go(kIdle);
            } else {
                consumed = false;
            }
            break;
        case kLeaveQuestion:
            if (eventId == evYes::kId) {
                Go(kExitCheck);
            } else if (eventId == evEscape::kId) {
                ResetToRoot(false);
                Go(kIdle);
            } else if (eventId == evNo::kId) {
                CloseMenu();
            } else {
                consumed = false;
            }
            break;
        case kCalibrating:
            consumed = DispatchSequence(eventId);
            break;
        default:
            consumed = false;
            break;
    }
    // Runs after every handled state, since a branch may have ended in a state that waits for
    // nothing, such as kStarting or kLeaving.
    RunCompletions();
    return consumed ? 1 : 0;
}

// Handles the keys and the refresh timer while the page is shown. Most branches just choose the
// next state and leave the work to RunCompletions.
bool CCalibration::DispatchIdle(std::int16_t eventId) {
    if (eventId == kRtTimeoutEventId) {
        const auto* timeout = static_cast<const RtTimeout*>(GetCurrentEvent());
        // Timeouts with another id are left unconsumed.
        if (timeout->GetTimeoutId() != kRefreshTimeoutId) return false;
        OnRefreshTimeout();
        // The timer fires once, so entering kIdle again schedules the next period. If the refresh
        // has moved the menu to another state, no timer is started.
        if (calState == kIdle) Go(kIdle);  // the next period
        return true;
    }
    if (eventId == evEnterCode::kId) {
        if (StartCodeEntry()) Go(kCodeRequest);
        return true;
    }
    if (eventId == evUpdate::kId) {
        UpdateStatusLine(true);
        return true;
    }
    if (eventId == evResetMenu::kId) {
        CloseMenu();
        return true;
    }
    if (eventId == evReturn::kId) {
        CMenuItem* line = SelectedItem();
        // A node with a page below it is entered and the menu stays in kIdle. Every other line
        // goes through the access check, including a node that EnterSubMenu refuses, which is how
        // the sequence starts.
        if (line == nullptr || line->GetKind() == CMenuItem::kParameter || !EnterSubMenu()) Go(kEditCheck);
        return true;
    }
    if (eventId == evEscape::kId) {
        // CheckLeaveNode is asked first: if it refuses, the menu stays on its level and waits for
        // the answer to the message.
        if (!CheckLeaveNode())
            Go(kLeaveLevelMessage);
        else if (!GoUp())
            Go(kLeaving);
        return true;
    }
    if (eventId == evHelp::kId && HasHelp()) {
        ShowHelp();
        Go(kHelp);
        return true;
    }
    return false;
}

// Handles the events of an open editor; keys not named here are left unconsumed.
bool CCalibration::DispatchEditing(std::int16_t eventId) {
    if (eventId == evAutoCloseEdit::kId) {
        CancelEdit();
        ReturnToVisualisation();
        Go(kIdle);
    } else if (eventId == evReturn::kId) {
        // The result true means that a message is waiting, so the page is rebuilt after its
        // acknowledgement in kEditMessage instead of now.
        if (!TakeEditedValue()) {
            BuildPage();
            Go(kIdle);
        } else {
            Go(kEditMessage);
        }
    } else if (eventId == evEscape::kId) {
        CancelEdit();
        Go(kIdle);
    } else if (eventId == evResetMenu::kId) {
        // The screen was handed back: an edit still open must not outlive it.
        CancelEdit();
        CloseMenu();
    } else {
        return false;
    }
    return true;
}

// Handles the answer to the prompt that is open. A case that returns true has moved to another
// step of the sequence; a case that breaks ends the sequence at the bottom and returns to kIdle. A
// normal run goes through kLowPoint, kHighPoint, kCheckPrompt and kCheckResult.
bool CCalibration::DispatchSequence(std::int16_t eventId) {
    const bool ok = eventId == evReturn::kId;
    const bool cancel = eventId == evEscape::kId;
    switch (substate) {
        case kStepFailed:
            if (!ok) return false;
            break;
        case kLowPoint:
        case kHighPoint:
            // Cancelling at the high point leaves the low point stored, and valuesWritten still
            // leads to the leave question.
            if (cancel) break;
            if (!ok) return false;
            // The box for the next step is opened before the step changes, so the new step always
            // has its prompt on the screen. A failed write ends in kStepFailed and is not
            // repeated.
            if (WritePoint(substate == kLowPoint ? 0 : 1)) {
                if (substate == kLowPoint) {
                    ShowPointPrompt(1);
                    GoSub(kHighPoint);
                } else {
                    ShowTestPrompt();
                    GoSub(kCheckPrompt);
                }
            } else {
                ShowError(result);
                GoSub(kStepFailed);
            }
            return true;
        case kCheckPrompt:
            if (cancel) break;
            if (!ok) return false;
            if (TestMeasure()) {
                ShowTestResult();
                GoSub(kCheckResult);
            } else {
                ShowError(result);
                GoSub(kStepFailed);
            }
            return true;
        case kCheckResult:
            // Nothing is left to decide once the result is shown, so both keys end the sequence.
            if (!ok && !cancel) return false;
            break;
        case kSkipped:
        case kSequenceEnd:
            if (!cancel) return false;
            break;
        default:
            return false;
    }
    // Clears the step before Go starts the refresh timer of kIdle, and the page then accepts keys
    // again.
    ExitSequence();
    Go(kIdle);
    return true;
}
