// The link object: the interpreters and links it creates, the settings it
// passes down, and the DHCP address watch with its persistent block.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/EventRecords.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/I_HAL_Ethernet.hpp"
#include "firmware/core/I_HAL_Serial.hpp"
#include "firmware/core/I_HAL_USB.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeLog.hpp"
#include "support/FakeMessageList.hpp"
#include "tests/firmware/comm/CommTestSupport.hpp"

namespace {

// An Ethernet link whose address configuration the test sets.
class FakeEthernet final : public I_HAL_Ethernet {
public:
    std::uint8_t address[4] = {};
    std::uint8_t mask[4] = {255, 255, 255, 0};
    std::uint8_t gateway[4] = {};
    // False at first, so a test that turns DHCP on sees the link object poll until it sets this to
    // true.
    bool configured = false;
    // Counts the calls of GetIpConfiguration; the tests read the timing of the address watch from
    // it.
    int polls = 0;
    int configures = 0;

    std::uint32_t Op1() override { return 0; }
    // Copies the three fields out even while configured is false; the return value alone says
    // whether there is a configuration.
    std::uint32_t GetIpConfiguration(std::uint8_t a[4], std::uint8_t m[4], std::uint8_t g[4]) override {
        ++polls;
        std::memcpy(a, address, 4);
        std::memcpy(m, mask, 4);
        std::memcpy(g, gateway, 4);
        return configured ? 1 : 0;
    }
    std::uint32_t Configure(std::uint8_t, const TEthernetSettings&) override {
        ++configures;
        return 0;
    }
    bool IsLinkUp() override { return true; }
    void Op5() override {}
};

// Builds the link object directly, without the communication manager. Make needs the store from
// SetUp; settings go in through Dhcp, time moves through commtest::Advance, and results are read
// from the state, the poll counter and the event, message and boot log fakes.
class CommunicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBootLog(&bootLog);
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
    }
    // The links go first because they work on the store; the pump then runs what their deletion
    // left in the queue. The boot log is unregistered last, since the fake dies with the fixture.
    void TearDown() override {
        delete links;
        fwtest::PumpMainThread();
        RegisterBootLog(nullptr);
    }
    // With a fake Ethernet link (null: the simulated one).
    CCommunication* Make(FakeEthernet* fake) {
        CommunicationLinks given;
        given.ethernet = fake;
        links = new CCommunication(&format, 0, nullptr, store.get(), given);
        links->StartBehaviour();
        return links;
    }
    // Simulates a program restart: the image stays and a second memory manager is opened on it, so
    // blocks stored by the first run can be found again. The links must be gone before their store
    // is replaced.
    void Restart() {
        delete links;
        links = nullptr;
        fwtest::PumpMainThread();
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
    }
    // The state change is made on the main thread's queue, so the pump has to run before a test
    // looks at GetState.
    void Dhcp(std::uint8_t on) {
        TEthernetSettings settings;
        settings.dhcp = on;
        links->SetEthernetSettings(0, settings);
        fwtest::PumpMainThread();
    }
    // Collects the texts of the add-event entries in the order received, skipping other events,
    // and checks on the way that each carries event class 6.
    std::vector<std::u16string> EventTexts() const {
        std::vector<std::u16string> texts;
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i)
            if (const auto* e = dynamic_cast<const evAddEvent*>(events.Received(i))) {
                EXPECT_EQ(e->entry.eventClass, 6u);
                texts.emplace_back(e->entry.text);
            }
        return texts;
    }
    // Returns the polls made during this span alone, so the calls of one test can follow each
    // other without resetting the counter.
    std::uint32_t Polls(FakeEthernet& link, std::uint32_t seconds) {
        const int before = link.polls;
        commtest::Advance(seconds * 1000);
        return static_cast<std::uint32_t>(link.polls - before);
    }

    // Declared before the store so that it is destroyed after it; the store works on this memory.
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256 * 1024);
    std::unique_ptr<CSRAMMgr> store;
    vt::params::ModuleFormat format;
    FakeLog bootLog;
    FakeEventList events;
    FakeMessageList messages;
    CCommunication* links = nullptr;
};

TEST_F(CommunicationTest, SettingsWithoutDhcpStopTheWatchAndAreIgnoredWhileIdle) {
    auto* link = new FakeEthernet;
    Make(link);
    Dhcp(0);
    EXPECT_EQ(links->GetState(), CCommunication::kIdle);
    EXPECT_EQ(link->configures, 1);
    Dhcp(1);
    EXPECT_EQ(links->GetState(), CCommunication::kWaitingForAddress);
    // The watch polls once a second: 50 ticks of 100 ms give 5 polls.
    EXPECT_EQ(Polls(*link, 5), 5u);
    Dhcp(0);
    EXPECT_EQ(links->GetState(), CCommunication::kIdle);
    EXPECT_EQ(Polls(*link, 5), 0u);
    TEthernetSettings settings;
    settings.dhcp = 1;
    EXPECT_FALSE(links->SetEthernetSettings(1, settings));  // only link 0 exists
    // Pumped although the call was refused, so that a wrongly queued event would show up in the
    // state.
    fwtest::PumpMainThread();
    EXPECT_EQ(links->GetState(), CCommunication::kIdle);
}

TEST_F(CommunicationTest, NoAddressIsReportedOnceAfterTenMinutesAndPollingResumesAfterAnHour) {
    auto* link = new FakeEthernet;
    Make(link);
    Dhcp(1);
    EXPECT_EQ(Polls(*link, 599), 599u);
    EXPECT_TRUE(EventTexts().empty());
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    commtest::Advance(1000);  // the 600th timeout
    EXPECT_EQ(links->GetState(), CCommunication::kNoAddress);
    // The 600th timeout gives up instead of polling, so ten minutes hold 599 polls.
    EXPECT_EQ(link->polls, 599);
    ASSERT_EQ(EventTexts().size(), 1u);
    // The event entry is expected to hold just the first 40 characters of the text, while the
    // display message below carries its sentence in full.
    EXPECT_EQ(EventTexts()[0], std::u16string(vt::params::GuiText(vt::params::kEnglish, 364)).substr(0, 40));
    ASSERT_EQ(messages.ReceivedCount(), 1u);
    const auto* message = dynamic_cast<const evAddDisplayMsg*>(messages.Received(0));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->msg.msgClass, 2u);
    EXPECT_EQ(message->msg.secondClass, 1u);
    EXPECT_EQ(message->msg.seconds, 10u);
    EXPECT_EQ(std::u16string(message->msg.text), u"No IP address could be obtained from the DHCP server!");

    // An hour later it polls again, and never reports twice.
    EXPECT_EQ(Polls(*link, 3599), 0u);
    commtest::Advance(1000);
    EXPECT_EQ(links->GetState(), CCommunication::kWaitingForAddress);
    // The second round gives up after 600 s like the first; the other 100 s fall into the next
    // hour of waiting and add no polls.
    EXPECT_EQ(Polls(*link, 700), 599u);
    EXPECT_EQ(EventTexts().size(), 1u);
    EXPECT_EQ(messages.ReceivedCount(), 1u);
}

TEST_F(CommunicationTest, TheSimulatedLinkNeverGivesAnAddress) {
    Make(nullptr);
    Dhcp(1);
    commtest::Advance(600 * 1000);
    EXPECT_EQ(links->GetState(), CCommunication::kNoAddress);
    EXPECT_EQ(EventTexts().size(), 1u);
    EXPECT_TRUE(links->IsEthernetLinkUp());
    std::uint8_t ip[4], mask[4], gateway[4];
    EXPECT_FALSE(links->GetIPConfig(ip, mask, gateway));
    // The mask is filled in although the call returns false, so callers have to look at the result
    // and not at the bytes.
    EXPECT_EQ(mask[0], 255);
}

TEST_F(CommunicationTest, NewAddressesAreLoggedAndKeptAcrossARestart) {
    auto* link = new FakeEthernet;
    Make(link);
    Dhcp(1);
    // Three polls without an address come first; the fourth, a second after the link is
    // configured, finds it.
    commtest::Advance(3000);
    const std::uint8_t address[4] = {192, 168, 1, 20};
    std::memcpy(link->address, address, 4);
    link->configured = true;
    commtest::Advance(1000);
    EXPECT_EQ(links->GetState(), CCommunication::kAddressAssigned);
    EXPECT_EQ(bootLog.calls.Count("DHCP: IP address assigned"), 1u);
    EXPECT_EQ(EventTexts(), std::vector<std::u16string>{u"DHCP: new IP address: 192.168.1.20"});
    // The persistent block begins with the four address bytes.
    EXPECT_EQ(0, std::memcmp(links->GetVar(), address, 4));

    // Checks every ten seconds: nothing new, nothing logged.
    commtest::Advance(30000);
    EXPECT_EQ(EventTexts().size(), 1u);
    // Only the gateway moves: logged with the unchanged address.
    link->gateway[3] = 254;
    // One check interval. The comparison covers the gateway as well, but the event text names just
    // the address, so the same line appears twice.
    commtest::Advance(10000);
    EXPECT_EQ(EventTexts().size(), 2u);
    EXPECT_EQ(EventTexts().back(), u"DHCP: new IP address: 192.168.1.20");
    // The configuration is lost: back to polling.
    link->configured = false;
    commtest::Advance(10000);
    EXPECT_EQ(links->GetState(), CCommunication::kWaitingForAddress);

    // A program restart: the same first address is not logged again.
    Restart();
    // The list outlives the restart; without this the two events of the first run would fail the
    // last check.
    events.ClearReceived();
    link = new FakeEthernet;
    std::memcpy(link->address, address, 4);
    link->configured = true;
    Make(link);
    // The address is back from the memory before DHCP is even switched on, although the first run
    // ended with its configuration lost.
    EXPECT_EQ(0, std::memcmp(links->GetVar(), address, 4));
    Dhcp(1);
    commtest::Advance(1000);
    EXPECT_EQ(links->GetState(), CCommunication::kAddressAssigned);
    EXPECT_EQ(bootLog.calls.Count("DHCP: IP address assigned"), 2u);
    EXPECT_TRUE(EventTexts().empty());
}

TEST_F(CommunicationTest, ABlockOfAnotherSizeIsReplacedByAClearedOne) {
    std::uint8_t* old = nullptr;
    // Takes the link object's own key with 16 bytes before the object exists, as if an earlier run
    // had stored a shorter block.
    ASSERT_GE(store->AllocSRAMVar(CCommunication::kVarKey, 16, &old), 0);
    // A pattern other than zero, so that bytes carried over from the old block would be noticed.
    std::memset(old, 0xAB, 16);
    Make(nullptr);
    const std::uint8_t* var = links->GetVar();
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(var, var + 24), std::vector<std::uint8_t>(24, 0));
}

TEST_F(CommunicationTest, WithoutRoomInTheMemoryTheBlockIsAClearedHeapBlock) {
    // Fill the memory with one block that leaves no room for 24 bytes more.
    std::uint8_t* filler = nullptr;
    // Starts at the full 262144 bytes and goes down in steps of 4 until the allocation succeeds,
    // so the block is the largest that fits at that step.
    std::uint32_t size = static_cast<std::uint32_t>(image.size());
    while (size > 0 && store->AllocSRAMVar(0x00300001, size, &filler) < 0) size -= 4;
    ASSERT_NE(filler, nullptr);
    Make(nullptr);
    const std::uint8_t* var = links->GetVar();
    ASSERT_NE(var, nullptr);
    // The pointer must lie outside the image, which shows that the block did not come from the
    // memory manager.
    EXPECT_TRUE(var < image.data() || var >= image.data() + image.size());
    EXPECT_EQ(std::vector<std::uint8_t>(var, var + 24), std::vector<std::uint8_t>(24, 0));
}

TEST_F(CommunicationTest, LinksGetTheirInterpretersAndSettings) {
    Make(nullptr);
    for (std::uint8_t i = 0; i < 3; ++i) ASSERT_NE(links->GetCCmdInterpreter(i), nullptr);
    I_HAL_Ethernet* ethernet = links->GetEthernetLink(0);
    ASSERT_NE(ethernet, nullptr);
    // Interpreters are handed out by link type: 0 to Ethernet, 1 to serial, 2 to USB.
    EXPECT_EQ(ethernet->GetItsICmdInterpreter(), links->GetCCmdInterpreter(0));
    EXPECT_EQ(ethernet->GetItsCCommunication(), links);
    EXPECT_EQ(links->itsI_HAL_Serial.Get()->GetItsICmdInterpreter(), links->GetCCmdInterpreter(1));
    EXPECT_EQ(links->itsI_HAL_USB.Get(0)->GetItsICmdInterpreter(), links->GetCCmdInterpreter(2));
    EXPECT_EQ(links->GetEthernetLink(1), nullptr);
    EXPECT_FALSE(links->SetUSBSettings(1, TUsbLinkSettings{}));
    links->SetSerialMode(2);  // the simulated port takes it
}

}  // namespace
