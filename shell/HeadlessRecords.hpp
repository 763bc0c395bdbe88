#pragma once
// What a headless run adds to watch the measurement: a receiver of the
// measurement's records that turns every group record into a printed line
// and passes every record on to the measured-data memory, and a wrapper
// around the build's parts that puts it between the measurement and the
// memory once the managers have linked themselves. A storage manager without
// a memory of its own gets the printer as its memory (nothing is passed on).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/core/IMainControlParts.hpp"
#include "firmware/core/IMemory.hpp"

namespace shell {

// Events arrive on the sender's thread (the measurement's) and go on to the
// memory it forwards to; lines wait for the runner to print them. One line per record, a fast (100 ms) record one
// line per sample:
//   record: 2024.03.04 10:00:01;group 1;status 0x00;50/0x00;0/0x07;...
// with the time (a fast record's sample adds ".t" tenths), the group 1 to 10,
// the record's status byte and the eight slots' value (a second value
// follows as "|v" when there is one) and status byte.
class GroupRecordPrinter final : public IMemory {
public:
    GroupRecordPrinter() : RtReactive(nullptr) {}
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams&) override { return Take(event); }
    bool GenerateDefaultEvent(RtEvent* event) override { return Take(event); }

    // Nothing is stored, so nothing is deleted; kinds 0 to 5 answer as done.
    std::uint8_t DeleteData(std::uint16_t kind) override { return kind <= 5 ? 1 : 0; }
    void StartStorage() override {}
    void StopStorage() override {}
    void ResumePendingBlocks() override {}
    IFileSystem* GetCFileSystem(std::uint32_t) override { return nullptr; }

    std::vector<std::string> TakeLines();
    // The memory that receives every event after it is printed; null: none.
    void SetForward(RtReactive* memory) { forward.store(memory); }
    RtReactive* GetForward() const { return forward.load(); }

private:
    bool Take(RtEvent* event);

    std::mutex lock;
    std::vector<std::string> lines;
    std::atomic<RtReactive*> forward{nullptr};
};

// The parts of the build, unchanged except that the measurement's records
// pass through the printer (the storage manager's memory is the printer when
// it has none). It forwards every operation of
// IMainControlParts: one added there must be forwarded here too.
class RecordPrintingParts final : public IMainControlParts {
public:
    RecordPrintingParts(IMainControlParts& parts, GroupRecordPrinter& printer) : inner(parts), printer(printer) {}

    // Every operation goes to the build's parts; only the links change.
    IOptions* NewOptions(const std::uint8_t* format, std::uint8_t allocFlag) override {
        return inner.NewOptions(format, allocFlag);
    }
    IClock* NewClock(const std::uint8_t* format, std::uint8_t allocFlag) override {
        return inner.NewClock(format, allocFlag);
    }
    IKeyboard* NewKeyboard(std::uint8_t allocFlag) override { return inner.NewKeyboard(allocFlag); }
    IBootLoader* NewBootLoader(std::uint8_t allocFlag) override { return inner.NewBootLoader(allocFlag); }
    IUserManagement* NewUserManagement(const std::uint8_t* format, std::uint8_t allocFlag) override {
        return inner.NewUserManagement(format, allocFlag);
    }
    ISupervisor* NewSupervisor() override { return inner.NewSupervisor(); }
    IGraphicSysMgr* NewGraphicSysMgr(std::uint32_t number, std::uint8_t sramCleared, std::uint8_t allocFlag) override {
        return inner.NewGraphicSysMgr(number, sramCleared, allocFlag);
    }
    IStorageSysMgr* NewStorageSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override {
        return inner.NewStorageSysMgr(sramCleared, allocFlag);
    }
    ICommSysMgr* NewCommSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override {
        return inner.NewCommSysMgr(sramCleared, allocFlag);
    }
    IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override {
        return inner.NewMeasurementSysMgr(sramCleared, allocFlag);
    }
    void ReleaseDevices() override { inner.ReleaseDevices(); }
    void LinkSubsystemObjects(const MainControlPartSet& parts) override;
    void WireBaseObjects(const MainControlPartSet& parts) override { inner.WireBaseObjects(parts); }
    void LoadIdentity(IOptions* options, const char16_t* unitName) override { inner.LoadIdentity(options, unitName); }
    void SetUnitName(IOptions* options, const char16_t* unitName) override { inner.SetUnitName(options, unitName); }
    std::uint8_t HardwareDigit(IOptions* options, std::uint8_t position) override {
        return inner.HardwareDigit(options, position);
    }
    std::uint16_t ApplicationCode(IOptions* options) override { return inner.ApplicationCode(options); }
    void UpdateCardConfiguration(IOptions* options) override { inner.UpdateCardConfiguration(options); }
    void CheckSlotMode(std::uint8_t* setup, std::uint16_t channel, std::uint16_t* mode) override {
        inner.CheckSlotMode(setup, channel, mode);
    }
    bool ReadRealTimeClock(I_SPI* spi, std::uint16_t date[3], std::uint16_t time[3]) override {
        return inner.ReadRealTimeClock(spi, date, time);
    }
    void StartClock(I_SPI* spi, IClock* clock) override { inner.StartClock(spi, clock); }
    void SetSummerTimeRules(IClock* clock, const TSummerTimeSettings& settings) override {
        inner.SetSummerTimeRules(clock, settings);
    }
    void UpdateSummerTimeInstants(IClock* clock, double time) override { inner.UpdateSummerTimeInstants(clock, time); }
    void StartKeyboard(IKeyboard* keyboard) override { inner.StartKeyboard(keyboard); }
    void SetKeyboardLed(IKeyboard* keyboard, std::uint8_t on) override { inner.SetKeyboardLed(keyboard, on); }
    void ApplyUserSettings(IUserManagement* users, const TUserSettings& settings) override {
        inner.ApplyUserSettings(users, settings);
    }
    void RevalidateUsers(IUserManagement* users) override { inner.RevalidateUsers(users); }
    void* GetUserTable(IUserManagement* users) override { return inner.GetUserTable(users); }
    void GraphicOnSecond(IGraphicSysMgr* graphic) override { inner.GraphicOnSecond(graphic); }
    std::uint8_t GraphicActivityFlag(IGraphicSysMgr* graphic) override { return inner.GraphicActivityFlag(graphic); }
    void MarkSetupChanged(IGraphicSysMgr* graphic) override { inner.MarkSetupChanged(graphic); }
    void UpdateDebugMode(IGraphicSysMgr* graphic) override { inner.UpdateDebugMode(graphic); }
    void HandOverProgressDialog(IGraphicSysMgr* graphic, IStorageSysMgr* storage) override {
        inner.HandOverProgressDialog(graphic, storage);
    }
    void SetDisplayBrightness(IMeasurement* measurement, std::uint8_t percent) override {
        inner.SetDisplayBrightness(measurement, percent);
    }
    bool AnyMeasurementFlag(IMeasurement* measurement) override { return inner.AnyMeasurementFlag(measurement); }
    bool DigitalInputActive(IMeasurement* measurement, std::uint8_t input) override {
        return inner.DigitalInputActive(measurement, input);
    }
    void ReportCardFaults(const MainControlPartSet& parts) override { inner.ReportCardFaults(parts); }
    void SaveSetup(IConfigData* configData, const std::uint8_t* setupData) override {
        inner.SaveSetup(configData, setupData);
    }
    void SaveCounters(IConfigData* configData, const std::uint8_t* counters) override {
        inner.SaveCounters(configData, counters);
    }
    void StartSupervisor(ISupervisor* supervisor, IClock* clock, IStorageSysMgr* storage) override {
        inner.StartSupervisor(supervisor, clock, storage);
    }
    void HandOverToBootLoader(IBootLoader* bootLoader) override { inner.HandOverToBootLoader(bootLoader); }
    void LinkParts(const MainControlPartSet& parts) override;

private:
    IMainControlParts& inner;
    GroupRecordPrinter& printer;
};

}  // namespace shell
