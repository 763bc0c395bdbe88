/*
 * Sets up and takes down the surroundings of one configuration data object and gives the tests
 * helpers to prepare and read setup blocks. Flash and file systems come first and reach the object
 * through the fake storage manager; they are released only after it. The setup helpers lay a
 * short-lived record view over a vector, so reads and writes go straight to its bytes.
 * CountChanged looks at the live setup record instead, and the scan texts pass through one pointer
 * shared by the whole process.
 */
#include "ConfigDataFixture.hpp"

#include <cstring>
#include <filesystem>

#include "firmware/core/Events.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "support/CallRecorder.hpp"

namespace fstest {

namespace {

// Global because the poster is a plain function without a place for a target. The vector belongs
// to the test and must live until LoggedChanges is called with null.
std::vector<std::string>* gLogged = nullptr;

void RecordScanEntry(double, std::uint8_t, std::uint32_t, const char16_t* text, const char16_t*, const char16_t*,
                     std::uint8_t, const char16_t*, std::uint32_t) {
    if (gLogged != nullptr) gLogged->push_back(Narrow(text));
}

// A view of setup bytes as a value record; its changed bytes are thrown away.
struct SetupView {
    // Must stay declared before record: members are initialised in this order, and record is built
    // on these bytes.
    std::vector<std::uint8_t> changed = std::vector<std::uint8_t>(vt::params::SetupModule().changedSize);
    vt::params::ValueRecord record;
    explicit SetupView(std::vector<std::uint8_t>& setup)
        : record(vt::params::SetupModule(), std::as_writable_bytes(std::span(setup)), changed) {}
    // Only for reading, as ChannelUnit and Ip do; a write through this view would change the
    // caller's const vector.
    explicit SetupView(const std::vector<std::uint8_t>& setup)
        : SetupView(const_cast<std::vector<std::uint8_t>&>(setup)) {}
    const vt::params::Record& Param(const char* name) { return *vt::params::SetupModule().FindByName(name); }
};

}  // namespace

std::size_t MainWithSetup::ReceivedOf(std::int16_t id) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < ReceivedCount(); ++i) count += Received(i)->IsTypeOf(id) ? 1 : 0;
    return count;
}

ConfigDataTest::ConfigDataTest() {
    flash = std::make_unique<CFlash>(Root(0) + "../flash-image.dat");
    flash->Init();
    internal = MakeInternalReady();
    sd = MakeSDReady();
    // The order gives the indexes: the internal medium is 0 and the SD card 1. Rebuild empties the
    // list and adds both again to keep it so.
    storage.itsIFileSystem.Add(internal);
    storage.itsIFileSystem.Add(sd);
    storage.StoreItsIMainSysMgr(&main);
    config = std::make_unique<CConfigData>(&format, &options, store.get());
    config->StoreItsIStorageSysMgr(&storage);
    config->StoreItsFlash(flash.get());
    config->ReserveFlashAreas();
}

ConfigDataTest::~ConfigDataTest() {
    // The configuration data goes first because it points to all the others. The list is emptied
    // before its file systems are dropped, and the flash is closed before its image is removed.
    config.reset();
    storage.itsIFileSystem.CleanUp();
    Drop(internal);
    Drop(sd);
    flash.reset();
    std::filesystem::remove(Root(0) + "../flash-image.dat");
}

void ConfigDataTest::Rebuild(std::int64_t writeLimit) {
    storage.itsIFileSystem.CleanUp();
    Drop(internal);
    FakeMedia* media = nullptr;
    // Zero is a real limit that lets no byte through; only a negative value leaves media null and
    // the writes whole.
    if (writeLimit >= 0) {
        media = new FakeMedia(0);
        media->writeLimit = writeLimit;
    }
    internal = MakeInternalReady(nullptr, media);
    storage.itsIFileSystem.Add(internal);
    storage.itsIFileSystem.Add(sd);
}

std::vector<std::uint8_t> ConfigDataTest::Defaults() {
    std::vector<std::uint8_t> setup(IConfigData::kSetupSize);
    SetupView view(setup);
    vt::params::LoadFactorySetup(view.record, vt::params::kEnglish, false);
    return setup;
}

std::vector<std::uint8_t> ConfigDataTest::WithChannelUnit(const char16_t* text) {
    std::vector<std::uint8_t> setup = Defaults();
    SetupView view(setup);
    view.record.WriteText(view.Param("A_DIM"), 0, text);
    return setup;
}

std::u16string ConfigDataTest::ChannelUnit(const std::vector<std::uint8_t>& setup) {
    SetupView view(setup);
    return std::u16string(view.record.ReadText(view.Param("A_DIM"), 0));
}

void ConfigDataTest::SetIp(std::vector<std::uint8_t>& setup, std::array<std::uint8_t, 4> address) {
    SetupView view(setup);
    view.record.Write(view.Param("IP"), 0, std::as_bytes(std::span(address)));
}

void ConfigDataTest::SetSeparator(std::vector<std::uint8_t>& setup, std::uint16_t value) {
    SetupView view(setup);
    view.record.WriteUnsigned(view.Param("SEPARATR"), 0, value);
}

std::array<std::uint8_t, 4> ConfigDataTest::Ip(const std::vector<std::uint8_t>& setup) {
    SetupView view(setup);
    std::array<std::uint8_t, 4> address{};
    const auto bytes = view.record.Read(view.Param("IP"), 0);
    std::memcpy(address.data(), bytes.data(), 4);
    return address;
}

std::size_t ConfigDataTest::CountChanged() {
    // The live record is shared, so the lock is held for the whole count. Records that are no
    // parameters are passed over by the loop condition.
    auto guard = vt::params::LockSetup();
    const vt::params::ValueRecord& record = vt::params::StateOf(vt::params::SetupModule())->record;
    std::size_t count = 0;
    for (const vt::params::Record& r : vt::params::SetupModule().records)
        for (std::uint32_t i = 0; r.IsParameter() && i < r.instances; ++i) count += record.Changed(r, i);
    return count;
}

std::vector<std::string> ConfigDataTest::DisplayCodes() const {
    std::vector<std::string> codes;
    // Other kinds of event may stand in the same receiver; the cast skips them.
    for (std::size_t i = 0; i < messages.ReceivedCount(); ++i)
        if (const auto* m = dynamic_cast<const evAddDisplayMsg*>(messages.Received(i)))
            codes.push_back(Narrow(m->msg.code));
    return codes;
}

void ConfigDataTest::LoggedChanges(std::vector<std::string>* into) {
    gLogged = into;
    vt::params::SetScanPoster(into != nullptr ? &RecordScanEntry : nullptr);
}

}  // namespace fstest
