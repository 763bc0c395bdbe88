/*
 * Brings a graphic manager up in stages, so that a test can stop at the state it needs. Make
 * creates the manager, Start runs its default entry, and Step and SendManager then move it on by
 * ticks and events. The derived fixture links the partners before that entry, and RunFirmware
 * takes the manager from waiting to Running. The store is published process-wide through
 * SetSRAMMgr, so a manager has to be gone before its store is replaced. Optional partners such as
 * storageManager have to be set before MakeWithParts, which links them only once.
 */
#pragma once
// The graphic manager's test fixtures: a manager over a store in a memory
// image whose thread is not started (the test dispatches its queue and moves
// framework time), and the same with its parts and partners.

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/CDispInstrument.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMeasurementSysMgr.hpp"
#include "support/FakeUserManagement.hpp"
#include "support/SRAMImage.hpp"

class GraphicSysMgrTest : public ScreenTest {
protected:
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256 * 1024, 0);
    // Declared before the manager, so that the reverse order of destruction removes the manager
    // first.
    std::unique_ptr<CSRAMMgr> store;
    std::unique_ptr<CGraphicSysMgr> manager;
    FakeMainSysMgr main;

    GraphicSysMgrTest() {
        ClearGuiRoot();
        RestartStore();
    }
    // Deletes the manager before the published store pointer is cleared; the store itself follows
    // when the members are destroyed.
    ~GraphicSysMgrTest() override {
        manager.reset();
        ClearGuiRoot();
        SetSRAMMgr(nullptr);
    }

    // Puts a new store over the same image, so what the image holds stays, as after a restart of
    // the device. A test that wants a fresh block zeroes the image first. The manager is deleted
    // and the global pointer cleared before the assignment destroys the old store.
    void RestartStore() {
        manager.reset();
        SetSRAMMgr(nullptr);
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        SetSRAMMgr(store.get());
    }
    // The restart's waits are counted, not waited.
    static inline std::vector<std::uint32_t> delays;
    // Static, so that it can be handed over as a plain function; the list of delays therefore has
    // to be static as well, and Make empties it for each new manager.
    static std::uint32_t RecordDelay(std::uint32_t ms) {
        delays.push_back(ms);
        return ms;
    }
    // Creates but does not start the manager, which leaves room to link partners before Start.
    // Without withMain the manager has no main control manager.
    CGraphicSysMgr& Make(bool withMain = true) {
        manager = std::make_unique<CGraphicSysMgr>(3, 0, store.get(), false);
        delays.clear();
        manager->SetDelayFunction(RecordDelay);
        if (withMain) manager->LinkItsIMainSysMgr(&main);
        return *manager;
    }
    // The root default entry without the manager's own thread.
    void Start() {
        // The qualified call avoids the manager's own override and with it the thread. A failed
        // ASSERT ends only this helper, not the test that called it.
        ASSERT_TRUE(manager->RtReactive::StartBehaviour());
        Pump(manager.get());
    }
    void Step(int ticks = 1) { Tick(manager.get(), ticks); }
    void SendManager(RtEvent* event) { Send(manager.get(), event); }
    // The main manager's events wait in its queue until it is pumped, so the ids are read only
    // after that.
    std::vector<std::int16_t> MainIds() {
        Pump(&main);
        return main.ReceivedIds();
    }
    // Up to StartingUp, the toolkit running.
    void StartToStartingUp() {
        // The toolkit's root is registered between the default entry and the first tick. Two ticks
        // reach the state that accepts evGraphicStart; sent earlier, the event would meet another
        // state.
        Make();
        Start();
        RegisterGuiRoot(tk.pm);
        Step();
        Step();
        SendManager(new evGraphicStart());
    }
};

// Its partners are members of this derived class and so are destroyed before the base class
// destructor runs, which is why this class deletes the manager in its own destructor.
class GraphicPartsTest : public GraphicSysMgrTest {
protected:
    FakeClock clock;
    FakeUserManagement users;
    TUserTable userTable{};
    FakeMeasurementSysMgr measurementManager;
    FakeMeasurement measurement;
    // Zero-filled and as long as one setup record. The manager receives the address of its data,
    // so the vector must not change its size once the manager has been made.
    std::vector<std::byte> setup = std::vector<std::byte>(vt::params::SetupModule().recordSize);
    IStorageSysMgr* storageManager = nullptr;  // linked with the manager when set
    IMemory* storedMemory = nullptr;           // stored in the manager when set

    GraphicPartsTest() {
        CDispBasicWindow::ResetClassData();
        users.userTable = &userTable;
        measurementManager.LinkItsIMeasurement(&measurement);
    }
    // The reset here is needed although the base class repeats it: by then the clock, the users
    // and the measurement are gone. The links in the main manager are cleared since that fake
    // belongs to the base class and lives longer than they do.
    ~GraphicPartsTest() override {
        manager.reset();
        measurementManager.LinkItsIMeasurement(nullptr);
        main.LinkItsIClock(nullptr);
        main.StoreItsIUserManagement(nullptr);
        CDispBasicWindow::ResetClassData();
    }
    // A list value of the applied setup record.
    void SetSetup(std::string_view name, std::uint16_t value) {
        const vt::params::Record* r = vt::params::SetupModule().FindByName(name);
        ASSERT_NE(r, nullptr) << name;
        // Four bytes is all that the widened value holds; a wider record would make the copy read
        // past it.
        ASSERT_LE(r->width, 4u);
        const std::uint32_t wide = value;
        // Copies the low bytes, relying on a little-endian machine: for the value 7 in a record
        // one byte wide, the byte 07 is written at the record's offset.
        std::memcpy(setup.data() + r->offset, &wide, r->width);
    }
    // The manager with its partners, through CreateScreens to WaitingForStart.
    void MakeWithParts(bool withMain = true) {
        // Linked to the main manager before the start, because the screens take their clock from
        // it when they are created.
        main.LinkItsIClock(&clock);
        main.StoreItsIUserManagement(&users);
        Make(withMain);
        manager->SetPVar(setup.data());
        manager->LinkItsIUserManagement(&users);
        manager->LinkItsIMeasurementSysMgr(&measurementManager);
        if (storageManager != nullptr) manager->LinkItsIStorageSysMgr(storageManager);
        if (storedMemory != nullptr) manager->StoreItsIMemory(storedMemory);
        Start();
        RegisterGuiRoot(tk.pm);
        Step();
        Step();
        PumpParts();
    }
    // Pumps the message list, which has a queue of its own; before the screens are created there
    // is none, and the call does nothing.
    void PumpParts() {
        if (CMessages* list = manager->GetMessages()) Pump(list);
    }
    // On to Running.
    void RunFirmware() {
        // Needs the state that MakeWithParts ends in. The first event leads to StartingUp, the
        // second to Running.
        SendManager(new evGraphicStart());
        SendManager(new evSystemStarted());
        PumpParts();
    }
    // Groups with one analog channel each, the others inactive.
    static void ActiveGroups(std::initializer_list<std::uint16_t> groups) {
        // The initialiser sets the first of eight places to 1 and the other seven to 0, so each
        // group has a single channel.
        const std::uint16_t channels[8] = {1};
        const std::int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        // The channel is defined before the groups that refer to it. Groups not in the list keep
        // the state that the constructor's ResetClassData gave them.
        ASSERT_TRUE(CDispBasicWindow::SetChannel(0, 0, true, 0, true, false, u"T", u"C", u"", 1, u"", u"", 0, 100, 0,
                                                 100, false, false, false, 0, 0));
        for (std::uint16_t g : groups)
            ASSERT_TRUE(CDispBasicWindow::SetGroup(g, u"G", 1, 0, 7, 0, 0, 0, 0, channels, 0, 0, 0, 0, 0, modes));
    }
    std::vector<CDispBasicWindow*> Displays() const {
        return {manager->GetDispDigital(), manager->GetDispBargraph(), manager->GetDispInstrument()};
    }
    static TDisplayMsg Message(const char16_t* text) {
        TDisplayMsg m{};
        m.time = 1000.0;
        m.msgClass = 3;
        m.secondClass = 1;
        m.seconds = 0;
        // At most one unit less than the array is copied into a zeroed structure, so a longer text
        // is cut and still ends with a zero.
        std::u16string(text).copy(m.text, std::size(m.text) - 1);
        m.limit = -1;
        return m;
    }
    // Goes straight to the message list and not through the manager, so the parts must have been
    // made first.
    void Post(const char16_t* text) {
        Send(manager->GetMessages(), new evAddDisplayMsg(Message(text)));
        tk.Drain();
    }
};
