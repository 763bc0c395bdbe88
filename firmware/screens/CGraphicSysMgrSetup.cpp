// The graphic manager's setup hand-over: the display base's class data, the
// channels offered to the signal analysis, the user settings, the message
// list and the refresh of every screen that exists.
#include <algorithm>
#include <cstring>
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/DeviceIdentity.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/CDispSignalAnalysis.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
using ChannelKind = CGraphicSysMgr::ChannelKind;
constexpr std::uint16_t kAnalogChannels = 40, kDigitalChannels = 14, kMathChannels = 8;
// Display channels share one index range: analog 0 to 39, digital 40 to 53, math 54 to 61. Each
// start is the sum of the counts before it (40, then 40 + 14), so a changed count moves the starts
// after it.
constexpr std::uint16_t kFirstDigital = 40, kFirstMath = 54;
// The groups are also bits of a 16-bit mask in HandGroupsOver, so there can be at most 16 of them.
constexpr std::uint16_t kLimits = 100, kGroups = 10;
constexpr std::uint16_t kSetupChangedText = 111;  // "Setup has been changed"
constexpr std::uint32_t kSetupChangedSeconds = 10;
constexpr std::uint32_t kInformation = 3;
// The position is the slot number and ties this list to the one below: GRPBLUE holds the channel
// of slot 0 and GRP_S1MD its mode. Reordering one list alone would pair channels with the wrong
// modes.
constexpr const char* kSlotNames[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                       "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
constexpr const char* kSlotModeNames[8] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                                           "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};

using Text = char16_t[CGraphicSysMgr::kTextUnits];

// The buffer is taken as a reference to an array, so its capacity comes from the type and cannot
// be passed wrongly.
void Copy(const SetupRecordAccess& setup, const char* name, std::uint16_t instance, Text& out) {
    setup.CopyText(name, instance, out, std::size(out));
}

bool On(const SetupRecordAccess& setup, const char* name, std::uint16_t instance) {
    return setup.Unsigned(name, instance) != 0;
}

float Float(const SetupRecordAccess& setup, const char* name, std::uint16_t instance) {
    return static_cast<float>(setup.Number(name, instance));
}

// Capped before it is narrowed: a stored 256 becomes 255, where a bare cast would make it 0.
std::uint8_t Decimals(const SetupRecordAccess& setup, const char* name, std::uint16_t instance) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(setup.Unsigned(name, instance), 0xFF));
}

// Builds one entry for the signal analysis. The channel is the number within its kind, not the
// display index: digital channel 2 is offered as 2 with kind 1, while the display base knows it as
// 42. The name and decimals are read from the record here, and the units come from the texts
// already worked out for the display, so both show the same ones.
CGraphicSysMgr::AnalysisChannel Offer(std::uint16_t channel, std::uint32_t kind, const SetupRecordAccess& setup,
                                      const char* nameParam, const char* decimalsParam,
                                      const CGraphicSysMgr::ChannelTextValues& texts, bool duration, bool showsCounters,
                                      bool showsValue) {
    CGraphicSysMgr::AnalysisChannel offer;
    offer.channel = static_cast<std::uint8_t>(channel);
    offer.kind = kind;
    Copy(setup, nameParam, channel, offer.name);
    std::copy(std::begin(texts.unit), std::end(texts.unit), offer.unit);
    offer.decimals = Decimals(setup, decimalsParam, channel);
    offer.duration = duration;
    offer.showsCounters = showsCounters;
    std::copy(std::begin(texts.counterUnit), std::end(texts.counterUnit), offer.counterUnit);
    offer.showsValue = showsValue;
    return offer;
}
}  // namespace

// Decides from the channel's signal or result type whether it shows a value, a counter or both,
// and reads a unit for what is shown. What a branch does not set keeps the default of
// ChannelTextValues. The channel is the number within its kind, since the record's parameters are
// counted that way.
CGraphicSysMgr::ChannelTextValues CGraphicSysMgr::ChannelTexts(ChannelKind kind, const SetupRecordAccess& setup,
                                                               std::uint16_t channel) {
    ChannelTextValues v;
    switch (kind) {
        case ChannelKind::Analog: {
            const std::uint32_t signal = setup.Unsigned("A_SIGNAL", channel);
            const std::uint32_t mode = setup.Unsigned("A_MODE", channel);
            // Signal 5 is the pulse counter; every other signal shows its value, and a counter
            // beside it when integration is on. With signal 5 and mode 6 both appear, the value
            // with A_DIM and the counter with A_DIM_Z; with signal 5 and mode 4 the counter stands
            // alone.
            if (signal != 5) {
                v.showsValue = true;
                v.showsCounters = On(setup, "A_INTEGR", channel);
                Copy(setup, "A_DIM", channel, v.unit);
                if (v.showsCounters) Copy(setup, "A_I_DIM", channel, v.counterUnit);
            } else {
                // A pulse counter shows its value only beside its counter.
                v.showsValue = mode == 6;
                v.showsCounters = true;
                if (v.showsValue) Copy(setup, "A_DIM", channel, v.unit);
                Copy(setup, "A_DIM_Z", channel, v.counterUnit);
            }
            break;
        }
        case ChannelKind::Digital:
            // The unit of a digital channel belongs to its counter, so D_DIM goes into counterUnit
            // and the value's unit is left alone. Signals 3 and 6 show the counter alone, 5 shows
            // the state as well, and signals not listed show the state without a counter.
            switch (setup.Unsigned("D_SIGNAL", channel)) {
                case 3:
                case 6:
                    v.showsCounters = true;
                    Copy(setup, "D_DIM", channel, v.counterUnit);
                    break;
                case 4:  // operating time: a duration, no unit
                    v.showsCounters = true;
                    break;
                case 5:
                    v.showsValue = true;
                    v.showsCounters = true;
                    Copy(setup, "D_DIM", channel, v.counterUnit);
                    break;
                default:
                    v.showsValue = true;
                    break;
            }
            break;
        case ChannelKind::Math:
            // Result 0 is a number with an optional integral, 1 a state without units, 2 and 3 a
            // counter alone. For these last two M_DIM is the counter's unit, while for result 0 it
            // is the value's.
            switch (setup.Unsigned("M_RESULT", channel)) {
                case 0:
                    v.showsValue = true;
                    v.showsCounters = On(setup, "M_INTEGR", channel);
                    Copy(setup, "M_DIM", channel, v.unit);
                    if (v.showsCounters) Copy(setup, "M_I_DIM", channel, v.counterUnit);
                    break;
                case 1:
                    v.showsValue = true;
                    break;
                case 2:
                case 3:
                    v.showsCounters = true;
                    Copy(setup, "M_DIM", channel, v.counterUnit);
                    break;
                // An unknown result shows neither value nor counter.
                default:
                    break;
            }
            break;
    }
    return v;
}

// Null brings back DelayMs, so after this call the pointer is not null; WaitReleased calls it
// without a check.
void CGraphicSysMgr::SetDelayFunction(DelayFunction function) {
    delayFunction = function != nullptr ? function : DelayMs;
}

// On the manager's thread, which holds the GUI lock: the setup lock is taken
// after it, only around the reads of the record.
void CGraphicSysMgr::ApplySetup(bool restart) {
    GuiLockGuard gui;
    appliedSetups.push_back(restart);
    {
        auto lock = vt::params::LockSetup();
        auto* record = static_cast<std::uint8_t*>(GetPVar());
        vt::params::SetActiveSetupRecord(record);
        // The setup was taken over (the start, or a restart after "CC" or
        // the menu): the identity lines that PC software reads by name
        // show this device from now on, not only once an edit began.
        vt::params::PrepareSetupForEdit(vt::params::LiveSetup());
        SetHistoryMode(false, 0, 0);
        const SetupRecordAccess setup(record);
        // Cleared before the setters below run, so that nothing taken from the new record is wiped
        // again.
        CDispBasicWindow::ClearAll();
        CDispBasicWindow::SetFormatBlock(formatBlock);
        CDispBasicWindow::SetSimulationMode(setup.Unsigned("SER_MODE", 0) != 0);
        CDispBasicWindow::SetCounterSettings(setup.Signed("ANALYSE1", 0), setup.Signed("ANALYSE2", 0),
                                             setup.Signed("ANALYSE3", 0), setup.Signed("ANALYSE4", 0));
        CDispBasicWindow::SetSoftKeyFunctions(static_cast<std::uint16_t>(setup.Unsigned("APP_SK1", 0)),
                                              static_cast<std::uint16_t>(setup.Unsigned("APP_SK2", 0)),
                                              static_cast<std::uint16_t>(setup.Unsigned("APP_SK3", 0)));
        // Channels go first, since the slots of the groups refer to them. Both calls read the
        // record and therefore stay inside the setup lock.
        HandChannelsOver(setup);
        HandGroupsOver(setup);
    }
    // The setup lock has ended here and the GUI lock is still held; the user state comes from the
    // user management, not from the record.
    HandUserStateOver();
    // The signal analysis is offered exactly the channels counted above.
    if (cDispSignalAnalysis != nullptr) OfferAnalysisChannels(*cDispSignalAnalysis);
    // The message list reloads what its block holds only before it starts:
    // reloading a shown list would lose its selection (every change is
    // written through, so a running list holds its block already).
    if (cMessages != nullptr && !restart) cMessages->Restore();
    // Comes after the hand-overs, so that the screens refresh from the new class data and not from
    // the old.
    RefreshScreens();
    // The first start ends here, with no menu to close and no display to return to; the steps
    // below belong to a restart.
    if (!restart) {
        SetRefillCurves(0);
        return;
    }
    ApplyUserSettings();
    // The setup lock must have ended before this call, because WaitReleased gives up the GUI lock
    // alone. Other threads may take the GUI lock during the wait, so what it protects can have
    // changed afterwards.
    WaitReleased(kRestartWaitMs);
    // A menu open across the restart closes, as a screen put in front closes
    // it: the setup's and the user administration's holds end with it.
    CloseOpenMenus();
    // Both states end before the return to the last display, so that the manager does not go back
    // to it while still marked as busy with progress or test mode.
    progressActive.store(0, std::memory_order_release);
    testModeActive.store(0, std::memory_order_release);
    ReturnToLastVisualisation(false);
    // Reading and clearing are one step, so one pending mark gives one message, and a mark set by
    // another thread after this point is kept for the next restart.
    if (setupChangedPending.exchange(0, std::memory_order_acq_rel) != 0) {
        SendTo(cProgressDlg, new (std::nothrow) evProgressDlgHide());
        const std::u16string_view text = vt::params::GuiText(*formatBlock, kSetupChangedText);
        // A string view need not end in a zero, but the message takes a plain pointer; the copy
        // supplies the terminator and lives until the call returns.
        const std::u16string owned(text);
        PostDisplayMessage(0.0, kInformation, 1, kSetupChangedSeconds, owned.c_str(), -1, 0, nullptr);
    }
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    // The result is 0 only when there is a storage manager and its restart check fails; without a
    // storage manager it is 1.
    SetRefillCurves(storage == nullptr || storage->CheckRestartResult() ? 1 : 0);
}

// Steps through every display channel and limit; counts the channels the
// signal analysis is offered, which are exactly the ones it gets.
void CGraphicSysMgr::HandChannelsOver(const SetupRecordAccess& setup) {
    // The list is rebuilt from nothing at each hand-over, in the order analog, digital, math;
    // without the clear a restart would offer the channels twice.
    analysisChannels.clear();
    for (std::uint16_t i = 0; i < kAnalogChannels; ++i) {
        // Either parameter at zero switches the channel off. It is cleared in the display base and
        // left out of the analysis list.
        if (setup.Unsigned("A_SIGNAL", i) == 0 || setup.Unsigned("A_SIGRNG", i) == 0) {
            CDispBasicWindow::ClearChannel(i);
            continue;
        }
        const ChannelTextValues t = ChannelTexts(ChannelKind::Analog, setup, i);
        Text name;
        Copy(setup, "A_CHNAME", i, name);
        // The display index and the channel's own number are the same here because analog channels
        // start at 0; the two loops below pass different numbers. The texts for high and low are
        // empty, as an analog channel has no states.
        CDispBasicWindow::SetChannel(
            i, i, true, 0, t.showsValue, t.showsCounters, name, t.unit, t.counterUnit, Decimals(setup, "A_KOMMA", i),
            u"", u"", Float(setup, "A_SCAL_L", i), Float(setup, "A_SCAL_H", i), Float(setup, "A_ZOOM_L", i),
            Float(setup, "A_ZOOM_H", i), false, setup.Unsigned("A_MODE", i) == 4, On(setup, "A_INTEGR", i),
            setup.Unsigned("A_ERROR", i), Float(setup, "A_EVALUE", i));
        analysisChannels.push_back(Offer(i, 0, setup, "A_CHNAME", "A_KOMMA", t, false, t.showsCounters, t.showsValue));
    }
    for (std::uint16_t i = 0; i < kDigitalChannels; ++i) {
        const std::uint32_t signal = setup.Unsigned("D_SIGNAL", i);
        // The last digital channel, 13, gets index 53, right before the first math channel.
        const auto index = static_cast<std::uint16_t>(kFirstDigital + i);
        if (signal == 0) {
            CDispBasicWindow::ClearChannel(index);
            continue;
        }
        const ChannelTextValues t = ChannelTexts(ChannelKind::Digital, setup, i);
        Text name, high, low;
        Copy(setup, "D_CHNAME", i, name);
        Copy(setup, "D_HIGH", i, high);
        Copy(setup, "D_LOW", i, low);
        // Signals 4 and 5 count time, so their counter is shown as a duration.
        const bool duration = signal == 4 || signal == 5;
        // The record is not asked for a range, an integration or an error value of a digital
        // channel; fixed values fill those places, with 0 to 9999.9 as both scale and zoom.
        CDispBasicWindow::SetChannel(index, i, true, 1, t.showsValue, t.showsCounters, name, t.unit, t.counterUnit,
                                     Decimals(setup, "D_KOMMA", i), high, low, 0.0f, 9999.9f, 0.0f, 9999.9f, duration,
                                     false, false, 4, 0.0f);
        // Signals 3 to 6 are the ones to which ChannelTexts gives a counter. A digital channel
        // with another signal is displayed but not offered to the analysis.
        if (signal >= 3 && signal <= 6)
            analysisChannels.push_back(Offer(i, 1, setup, "D_CHNAME", "D_KOMMA", t, duration, false, false));
    }
    for (std::uint16_t i = 0; i < kMathChannels; ++i) {
        const auto index = static_cast<std::uint16_t>(kFirstMath + i);
        if (setup.Unsigned("M_FKT", i) == 0) {
            CDispBasicWindow::ClearChannel(index);
            continue;
        }
        const std::uint32_t result = setup.Unsigned("M_RESULT", i);
        const ChannelTextValues t = ChannelTexts(ChannelKind::Math, setup, i);
        Text name, high, low;
        Copy(setup, "M_CHNAME", i, name);
        Copy(setup, "M_HIGH", i, high);
        Copy(setup, "M_LOW", i, low);
        const float zoomLow = Float(setup, "M_ZOOM_L", i);
        const float zoomHigh = Float(setup, "M_ZOOM_H", i);
        // Kind 2 is a math channel with a numeric result, kind 3 one with any other result; 0 and
        // 1 are the analog and digital kinds.
        const std::int32_t kind = result == 0 ? 2 : 3;
        // Math channels have no scale of their own, so the zoom range is passed for both.
        // Integration counts only with result 0, because M_INTEGR may still be set in the record
        // when the result is of another type.
        CDispBasicWindow::SetChannel(index, i, true, kind, t.showsValue, t.showsCounters, name, t.unit, t.counterUnit,
                                     Decimals(setup, "M_KOMMA", i), high, low, zoomLow, zoomHigh, zoomLow, zoomHigh,
                                     result == 3, false, On(setup, "M_INTEGR", i) && result == 0,
                                     setup.Unsigned("M_ERROR", i), Float(setup, "M_EVALUE", i));
        // A state result is shown but not analysed, so that the count the
        // analysis is sized by and the channels it is offered agree.
        if (result == 0 || result == 2 || result == 3)
            analysisChannels.push_back(Offer(i, static_cast<std::uint32_t>(kind), setup, "M_CHNAME", "M_KOMMA", t,
                                             result == 3, t.showsCounters, t.showsValue));
    }
    // All 100 limits are handed over as they stand in the record, unused ones included; nothing is
    // filtered here.
    for (std::uint16_t i = 0; i < kLimits; ++i)
        CDispBasicWindow::SetLimit(i, static_cast<std::uint16_t>(setup.Unsigned("GW_CH", i)),
                                   setup.Signed("GW_TYPE", i), setup.Number("GW_ANLG", i), setup.Number("GW_DIG", i),
                                   On(setup, "GW_LINIE", i));
}

void CGraphicSysMgr::HandGroupsOver(const SetupRecordAccess& setup) {
    // Each group is offered to SetGroup, and its answer decides whether the group counts as
    // active. If groups 0 and 3 are accepted, the count is 2 and the mask 9 (bits 0 and 3). The
    // name, slots and modes are locals of the loop, so nothing carries over from one group to the
    // next.
    CDispBasicWindow::ClearRateCounts();
    std::uint16_t active = 0, mask = 0;
    // One cycle time serves all groups, so it is read once with instance 0 and not per group.
    const std::int32_t cycle = setup.Signed("GRP_CYCL", 0);
    for (std::uint16_t g = 0; g < kGroups; ++g) {
        Text name;
        Copy(setup, "GRP_TAG", g, name);
        std::uint16_t channels[8] = {};
        std::int32_t modes[8] = {};
        for (int slot = 0; slot < 8; ++slot) {
            channels[slot] = static_cast<std::uint16_t>(setup.Unsigned(kSlotNames[slot], g));
            modes[slot] = setup.Signed(kSlotModeNames[slot], g);
        }
        if (CDispBasicWindow::SetGroup(
                g, name, setup.Signed("GRP_RAST", g), setup.Signed("GRP_MIN", g), setup.Signed("GRP_MAX", g),
                On(setup, "GRPCURVE", g) ? 1 : 0, setup.Signed("GRPGRAPH", g), 0,
                static_cast<std::uint16_t>(setup.Unsigned("GRPCHARG", g)), channels, setup.Signed("GRPCOLOR", g),
                setup.Signed("GRP_STD", g), setup.Signed("GRP_ALRM", g), cycle, setup.Signed("C_SPEED", g), modes)) {
            ++active;
            mask = static_cast<std::uint16_t>(mask | 1u << g);
        }
    }
    // Built in a local and stored once complete, so that IsGroupActive, which reads the mask
    // without a lock, does not meet a half-filled one.
    activeGroupMask.store(mask, std::memory_order_release);
    activeGroupCount.store(active, std::memory_order_release);
    CDispBasicWindow::MarkSlowHistory();
    // A damaged block's group never indexes the tables.
    const std::uint16_t stored = pVar->currentGroup < kGroups ? pVar->currentGroup : 0;
    // The group returned by SelectGroup becomes the current one, which need not be the one asked
    // for. A stored 12 is asked for as 0.
    SetCurrentGroup(CDispBasicWindow::SelectGroup(stored));
}

// The user management's state in the window base and the headers.
void CGraphicSysMgr::HandUserStateOver() {
    // Without a user management the logout limit is 0 and the header shows no user, so nothing
    // remains from an earlier state.
    IUserManagement* users = GetItsIUserManagement();
    if (users == nullptr) {
        autoLogoutLimit.store(0, std::memory_order_release);
        CBasicWindow::SetUserManagementActive(false);
        CBasicWindow::ClearUserLine();
        return;
    }
    CBasicWindow::SetUserManagementActive(users->IsActive());
    // Capped at 65535 before narrowing: 70000 seconds would otherwise turn into 4464 and log the
    // user out far too early.
    autoLogoutLimit.store(static_cast<std::uint16_t>(std::min<std::uint32_t>(users->GetAutoLogoutSeconds(), 0xFFFF)),
                          std::memory_order_release);
    // The count starts again with the new limit, so that time already passed is not held against
    // it.
    autoLogoutTicks.store(0, std::memory_order_release);
    // Both buffers start as zeros, so they are valid empty texts before the user management writes
    // to them.
    char16_t id[kUserIdUnits + 1] = {};
    char16_t name[21] = {};
    // Both a logged-in user and a successful read are needed; otherwise the line is cleared, so
    // that no former user stays in the header.
    if (users->IsUserLoggedIn() && users->GetCurrentUser(id, name, nullptr)) {
        CBasicWindow::SetUserLine(id, name);
    } else {
        CBasicWindow::ClearUserLine();
    }
}

// RefreshUserState calls this without a setup hand-over, so it sets the logout limit itself. Each
// call also restarts the logout count. Without a user management the limit is 0.
void CGraphicSysMgr::ApplyUserSettings() {
    IUserManagement* users = GetItsIUserManagement();
    std::uint16_t limit = 0;
    if (users != nullptr)
        limit = static_cast<std::uint16_t>(std::min<std::uint32_t>(users->GetAutoLogoutSeconds(), 0xFFFF));
    autoLogoutLimit.store(limit, std::memory_order_release);
    autoLogoutTicks.store(0, std::memory_order_release);
    // The logout limit is in force by now; only the options of the message list depend on the
    // list.
    if (cMessages == nullptr) return;
    const MessageSettings settings = ReadMessageSettings();
    cMessages->SetOptions(settings.loginRequired, settings.loginOption, settings.mergeDuplicates,
                          settings.logConfirmations);
}

// Every screen that exists takes the new data: the update-start hooks, the
// soft keys of the group, then the status texts they keep.
void CGraphicSysMgr::RefreshScreens() {
    // The signal analysis is in this list but not in the one below: its contents are refreshed,
    // while its soft keys and status texts are left alone.
    constexpr std::uint32_t kUpdateOrder[] = {kScreenDigital,       kScreenBargraph, kScreenSignalAnalysis,
                                              kScreenCurves,        kScreenEvents,   kScreenInstrument,
                                              kScreenCircularChart, kScreenWaterfall};
    constexpr std::uint32_t kSoftKeyOrder[] = {kScreenDigital,    kScreenCurves,        kScreenBargraph,
                                               kScreenInstrument, kScreenCircularChart, kScreenWaterfall,
                                               kScreenEvents};
    // Three full passes, not one pass with three steps: every screen has its new contents before
    // the first soft keys are set, and all soft keys are set before the status texts are kept. A
    // screen that does not exist yields null and is passed over.
    for (std::uint32_t screen : kUpdateOrder)
        if (CDispBasicWindow* display = DisplayOfScreen(screen)) display->RefreshContents();
    for (std::uint32_t screen : kSoftKeyOrder)
        if (CDispBasicWindow* display = DisplayOfScreen(screen)) display->SetGroupSoftKeys(false);
    for (std::uint32_t screen : kSoftKeyOrder)
        if (CDispBasicWindow* display = DisplayOfScreen(screen)) display->SaveStatusTexts();
    RefreshListColumns();
}

// Setup receives the count before the first channel is added, and count and channels come from the
// same list, so they cannot differ. HandChannelsOver must have filled the list before; if it is
// empty, the screen is set up for 0 channels. The GUI lock nests, so a caller may already hold it.
void CGraphicSysMgr::OfferAnalysisChannels(CDispSignalAnalysis& screen) const {
    GuiLockGuard lock;
    screen.Setup(static_cast<std::int32_t>(analysisChannels.size()));
    for (const AnalysisChannel& c : analysisChannels)
        screen.AddChannel(c.channel, c.kind, c.name, c.unit, c.decimals, c.duration, c.showsCounters, c.counterUnit,
                          c.showsValue);
}

// Waits on the manager's thread with neither lock held, at any depth of the
// GUI lock, so that a thread holding the GUI lock and waiting for the setup
// lock is never kept waiting by this one.
void CGraphicSysMgr::WaitReleased(std::uint32_t ms) {
    // The depth is kept because callers may be nested: if two guards hold the lock, a single
    // unlock would leave it taken during the wait. Reacquire restores the same depth, so that each
    // guard's own release still matches. The caller must not hold the setup lock, which is not
    // touched here.
    const int depth = GuiLock::Instance().ReleaseAll();
    delayFunction(ms);
    GuiLock::Instance().Reacquire(depth);
}
