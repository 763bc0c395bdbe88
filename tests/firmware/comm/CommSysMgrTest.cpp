// The communication manager: the settings records it builds from the setup,
// the links it hands the interpreters, and its start, stop, restart and
// power-down chart with the main control manager.

#include <cstring>
#include <string>
#include <vector>

#include "firmware/comm/CWebServer.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/hal-pc/C_HAL_Webserver.hpp"
#include "support/FakeMeasurementSysMgr.hpp"
#include "tests/firmware/comm/CommTestSupport.hpp"

namespace {

using commtest::CommFixture;

class CommSysMgrTest : public CommFixture {
protected:
    // Hands a new event to the manager and lets the main thread work through it before returning,
    // so a test can check the state right after. A failed ASSERT leaves this function alone; the
    // calling test runs on.
    template <class Event>
    void Post() {
        ASSERT_TRUE(manager->GenerateDefaultEvent(new Event()));
        fwtest::PumpMainThread();
    }
    // Counts the reports of one kind that reached the main control manager, so a report sent twice
    // is noticed.
    std::size_t MainCount(std::int16_t id) const {
        std::size_t n = 0;
        for (std::int16_t received : main.ReceivedIds()) n += received == id ? 1 : 0;
        return n;
    }
};

TEST_F(CommSysMgrTest, SerialSettingsFollowTheSetup) {
    // The setup holds a code, not the speed: 0 stands for 1200, 3 for 9600 and 7 for 115200. Codes
    // from 8 on are outside the table and fall back to 1200. The address becomes two characters
    // with a leading zero, so 7 gives "07".
    const struct {
        std::uint32_t baud;
        std::uint32_t address;
        std::uint32_t bitsPerSecond;
        std::string chars;
    } rows[] = {
        {0, 0, 1200, "00"}, {3, 7, 9600, "07"}, {7, 42, 115200, "42"}, {8, 99, 1200, "99"}, {65535, 5, 1200, "05"}};
    Make();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.baud);
        Set("BAUDRATE", 0, row.baud);
        Set("UADRESS", 0, row.address);
        Set("RS_TYP", 0, 1);
        Set("PARITY", 0, 2);
        // The records are built when Init runs, so it has to follow the changes of each row.
        manager->Init(1);
        const TSerialLinkSettings& serial = manager->GetSerialSettings();
        EXPECT_EQ(serial.baudRate, row.bitsPerSecond);
        // The two characters are taken by length, so the check does not rely on a closing zero
        // behind them.
        EXPECT_EQ(std::string(serial.address, 2), row.chars);
        // The USB and Ethernet records must carry the same address as the serial one.
        EXPECT_EQ(std::string(manager->GetUsbSettings().address, 2), row.chars);
        EXPECT_EQ(std::string(manager->GetEthernetSettings().address, 2), row.chars);
        EXPECT_EQ(serial.interfaceType, 1u);
        EXPECT_EQ(serial.parity, 2u);
    }
}

TEST_F(CommSysMgrTest, EthernetSettingsTakeTheMacAddressOfTheIdentity) {
    const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // The identity holds the six bytes of the MAC address from offset 13 on.
    std::memcpy(options.unitData + 13, mac, 6);
    const std::uint8_t ip[4] = {192, 168, 1, 20}, mask[4] = {255, 255, 0, 0}, gateway[4] = {192, 168, 1, 1};
    ASSERT_TRUE(setup.SetBytes("IP", 0, ip, 4));
    ASSERT_TRUE(setup.SetBytes("SUBNET", 0, mask, 4));
    ASSERT_TRUE(setup.SetBytes("GATEWAY", 0, gateway, 4));
    // A different address in the setup. If this text were used, the comparison with the identity's
    // bytes would fail.
    SetText("MAC", 0, u"11-22-33-44-55-66");
    Set("PORT", 0, 8123);
    Set("DHCP", 0, 1);
    Make();
    manager->Init(1);
    const TEthernetSettings& ethernet = manager->GetEthernetSettings();
    EXPECT_EQ(0, std::memcmp(ethernet.mac, mac, 6));
    EXPECT_EQ(0, std::memcmp(ethernet.ip, ip, 4));
    EXPECT_EQ(0, std::memcmp(ethernet.subnet, mask, 4));
    EXPECT_EQ(0, std::memcmp(ethernet.gateway, gateway, 4));
    EXPECT_EQ(ethernet.port, 8123);
    EXPECT_EQ(ethernet.dhcp, 1);
    // Switched back to 0 to show that a second Init overwrites the old value in the record.
    Set("DHCP", 0, 0);
    manager->Init(1);
    EXPECT_EQ(manager->GetEthernetSettings().dhcp, 0);
}

TEST_F(CommSysMgrTest, WebServerSettingsAreCutAndTerminated) {
    Set("WEB_ON", 0, 1);
    Set("WEB_ACC", 0, 2);
    SetText("WEB_USER", 0, u"operator01");
    SetText("WEB_PASS", 0, u"secret123456");
    SetText("U_NAME", 0, u"Boiler house north 004");
    // A serial number that runs into the MAC address is cut at 12 characters.
    std::memcpy(options.unitData, "ABCDEFGHIJKLM", 13);
    Make();
    manager->Init(1);
    // The texts are compared as C strings, so each one must end with a zero inside its own field.
    const TWebServerSettings& web = manager->GetWebServerSettings();
    EXPECT_EQ(web.active, 1);
    EXPECT_EQ(web.accessProtection, 2u);
    EXPECT_STREQ(web.userName, "operator01");
    EXPECT_STREQ(web.password, "secret123456");
    EXPECT_STREQ(web.deviceTag, "Boiler house north 004");
    EXPECT_STREQ(web.serialNumber, "ABCDEFGHIJKL");
    // The record points to the options themselves.
    EXPECT_EQ(web.options, &options);
    // The front hands the record on with the instant values.
    const TWebServerSettings& given = manager->GetWebServer()->GetSettings();
    EXPECT_EQ(given.instantValues, manager->GetItsIInstantValue());
    EXPECT_STREQ(given.userName, "operator01");
    // The web server must have been given the PC's implementation of its hardware layer.
    EXPECT_NE(dynamic_cast<C_HAL_Webserver*>(manager->GetWebServer()->GetItsI_HAL_Webserver()), nullptr);
    // The value 2 counts as switched off, so the field is not simply taken over as true or false.
    Set("WEB_ON", 0, 2);
    manager->Init(1);
    EXPECT_EQ(manager->GetWebServerSettings().active, 0);
}

TEST_F(CommSysMgrTest, EachInterpreterKnowsItsLinkIndexAndNeighbours) {
    Make();
    FakeMeasurementSysMgr measurementManager;
    // The interpreters get the measurement by way of its manager, so it has to be stored there
    // before InitRelations runs.
    measurementManager.StoreItsIMeasurement(&measurement);
    manager->StoreItsIMeasurementSysMgr(&measurementManager);
    manager->InitRelations();
    manager->InitRelations();  // again, as a start-up run again does: nothing changes
    CCommunication* links = manager->GetCommunication();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(manager->GetItsICommunication(), links);
    // Link types by interpreter index: the first has type 1, the second 2 and the third 0.
    const std::uint32_t types[3] = {1, 2, 0};
    for (std::uint8_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CCmdInterpreter* interpreter = links->GetCCmdInterpreter(i);
        ASSERT_NE(interpreter, nullptr);
        EXPECT_EQ(interpreter->GetLinkType(), types[i]);
        EXPECT_EQ(interpreter->GetItsICommunication(), links);
        EXPECT_EQ(interpreter->GetItsICommSysMgr(), manager);
        EXPECT_EQ(interpreter->GetItsIMainSysMgr(), &main);
        EXPECT_EQ(interpreter->GetItsIClock(), &clock);
        EXPECT_EQ(interpreter->GetItsIOptions(), &options);
        EXPECT_EQ(interpreter->GetInterfaceIndex(), i);
        EXPECT_EQ(interpreter->GetItsIMeasurement(), &measurement);
        EXPECT_EQ(interpreter->GetItsIInstantValue(), manager->GetItsIInstantValue());
    }
    EXPECT_EQ(manager->GetInstantValue()->GetItsIMeasurement(), &measurement);
    // There are three interpreters; the index behind the last gives null and not an error.
    EXPECT_EQ(links->GetCCmdInterpreter(3), nullptr);
    EXPECT_EQ(manager->GetInstantValue()->GetItsIClock(), &clock);
    EXPECT_EQ(manager->GetInstantValue()->GetItsCCommSysMgr(), manager);
    EXPECT_EQ(links->GetEthernetCode(), 1);
    // The measurement manager is local to this test and ends before the fixture's manager, so the
    // link is removed first.
    manager->StoreItsIMeasurementSysMgr(nullptr);
}

TEST_F(CommSysMgrTest, StartStopRestartAndStrayEvents) {
    Set("ANALYSE1", 0, 2);
    // One analog channel is on at the start. A second is added later, so the item count tells
    // whether the restart read the setup again.
    AnalogOn(0);
    Make();
    // The start ends in waiting and reports ready once; running begins with evCommStart.
    ASSERT_TRUE(manager->StartBehaviour());
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kWaitingForStart);
    EXPECT_EQ(main.ReceivedIds(), std::vector<std::int16_t>{evCommReadyForStart::kId});
    Post<evCommRestart>();  // not listed while waiting: ignored
    Post<evCommStart>();
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kRunning);
    // Running alone does not refresh the instant values; they begin when the measurement reports
    // that it runs.
    Post<evMeasurementRunning>();
    EXPECT_EQ(manager->GetInstantValue()->GetState(), CInstantValue::kRefreshing);
    // Stray reports while running change nothing.
    Post<evIVValuesStopped>();
    Post<evCommStopped>();
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kRunning);
    // Still the one report from the start, so the stray events caused none.
    EXPECT_EQ(main.ReceivedCount(), 1u);

    // A setup change: stop, the service stops, one report, back to running.
    Post<evCommStop>();
    EXPECT_EQ(manager->GetInstantValue()->GetState(), CInstantValue::kIdle);
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kRunning);
    EXPECT_EQ(MainCount(evCommStopped::kId), 1u);
    AnalogOn(1);
    // The restart takes over the changed setup, now with two items, but does not report ready
    // again. Refreshing waits for the next evMeasurementRunning.
    Post<evCommRestart>();
    EXPECT_EQ(manager->GetInstantValue()->GetItemCount(), 2);
    EXPECT_EQ(MainCount(evCommReadyForStart::kId), 1u);
    Post<evMeasurementRunning>();
    EXPECT_EQ(manager->GetInstantValue()->GetState(), CInstantValue::kRefreshing);
}

// The manager waits for the instant values while stopping. If they were idle all along, the stop
// must still come to its end, or the main control manager would wait for the report forever.
TEST_F(CommSysMgrTest, AStopWithoutRefreshingInstantValuesStillCompletes) {
    Make();
    ASSERT_TRUE(manager->StartBehaviour());
    Post<evCommStart>();
    Post<evCommStop>();  // measurement never ran: nothing refreshes
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kRunning);
    EXPECT_EQ(MainCount(evCommStopped::kId), 1u);
}

TEST_F(CommSysMgrTest, ARepeatedStartAppliesTheSetupAgainAndReportsReady) {
    Make();
    ASSERT_TRUE(manager->StartBehaviour());
    Post<evCommStart>();
    Post<evCommStop>();
    // Changed between the two starts; the one item counted below shows that the second start
    // builds the list again.
    AnalogOn(3);
    // The start-up is run again after a failed restart.
    ASSERT_TRUE(manager->StartBehaviour());
    fwtest::PumpMainThread();
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kWaitingForStart);
    // Unlike a restart by event, a repeated start does report ready, which makes two, and it waits
    // for evCommStart again.
    EXPECT_EQ(MainCount(evCommReadyForStart::kId), 2u);
    EXPECT_EQ(manager->GetInstantValue()->GetItemCount(), 1);
    Post<evCommStart>();
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kRunning);
}

// The shutdown target is a plain function, so its counter lives outside the test and is set back
// to 0 before use.
int shutdowns = 0;
void CountShutdown(void*) { ++shutdowns; }

TEST_F(CommSysMgrTest, PowerDownRunsTheShutdownOnceAndStays) {
    Make();
    ASSERT_TRUE(manager->StartBehaviour());
    Post<evCommStart>();
    shutdowns = 0;
    RegisterShutdownTarget(&CountShutdown, nullptr);
    Post<evPowerDown>();
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kPowerDown);
    // The state changes at once but the shutdown itself comes later: nothing right after the
    // event, one call once the time has moved on by 200.
    EXPECT_EQ(shutdowns, 0);
    commtest::Advance(200);
    EXPECT_EQ(shutdowns, 1);
    // Much more time passes without a second call, so the shutdown is not repeated.
    commtest::Advance(1000);
    EXPECT_EQ(shutdowns, 1);
    // Power-down is a final state: stop and start events no longer lead out of it.
    Post<evCommStop>();
    Post<evCommStart>();
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kPowerDown);
    // The target is registered globally and must not stay in place for the tests that follow.
    RegisterShutdownTarget(nullptr, nullptr);
    SetShutdownPending();
}

TEST_F(CommSysMgrTest, WithoutAMainControlManagerNothingIsReported) {
    // The manager is made without its link to the main control manager.
    Make(false);
    ASSERT_TRUE(manager->StartBehaviour());
    Post<evCommStart>();
    Post<evCommStop>();
    // With a main control manager the same events end in running; without one the stop does not
    // get past kStopping.
    EXPECT_EQ(manager->GetState(), CCommSysMgr::kStopping);
    EXPECT_EQ(main.ReceivedCount(), 0u);
}

}  // namespace
