// The configuration data on a temporary working folder: loads with their
// fallbacks to the mirrors, saves, exchange files, the setup image, the run
// times and the unit data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigDataFixture.hpp"
#include "firmware/core/Crc16.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupWorkingCopy.hpp"
#include "firmware/storage/CConfigData.hpp"
#include "support/FakeProgressDlg.hpp"

namespace fstest {
namespace {

namespace fs = std::filesystem;
using vt::params::Record;

TEST_F(ConfigDataTest, FirstStartLoadsDefaultsAndWritesFilesAndMirrors) {
    // The filler makes any byte that the load leaves unwritten show up in the comparison with the
    // defaults.
    std::vector<std::uint8_t> setup(IConfigData::kSetupSize, 0xAA);
    // False means that no stored setup was found, not that the buffer is unusable: it holds the
    // defaults, which have also been written to the file and the mirror.
    EXPECT_FALSE(config->LoadSetup(setup.data()));
    EXPECT_EQ(fs::file_size(Root(0) + "configdata.dat"), 53496u);
    // The size passed is that of the whole mirror region, 65,536 bytes, though the file takes only
    // 53,496 of them. The check has to accept the unused rest.
    EXPECT_TRUE(
        CConfigData::CheckParameterFile(config->GetPersistentBlock() + CConfigData::kSetupMirror, 65536, nullptr));
    EXPECT_EQ(setup, Defaults());
    auto table = std::make_unique<TUserTable>();
    EXPECT_FALSE(config->LoadUsers(table.get()));
    EXPECT_EQ(fs::file_size(Root(0) + "userdata.dat"), 9716u);
    EXPECT_TRUE(CConfigData::CheckUserFile(config->GetPersistentBlock() + CConfigData::kUserMirror, 16384, nullptr));
    // The next start finds both files.
    EXPECT_TRUE(config->LoadSetup(setup.data()));
    EXPECT_TRUE(config->LoadUsers(table.get()));
}

TEST_F(ConfigDataTest, AMissingOrDamagedCopyIsRepairedFromTheOther) {
    // A null target is allowed: the load still creates the file and the mirror that the following
    // steps rely on.
    config->LoadSetup(nullptr);
    std::vector<std::uint8_t> changed = WithChannelUnit(u"bar");
    ASSERT_TRUE(config->SaveSetup(changed.data(), 0));
    const std::vector<std::uint8_t> saved = ReadFile(Root(0) + "configdata.dat");

    // First case: the file is gone. The load takes the mirror, reports success and writes the file
    // back byte for byte.
    fs::remove(Root(0) + "configdata.dat");
    std::vector<std::uint8_t> setup(IConfigData::kSetupSize);
    EXPECT_TRUE(config->LoadSetup(setup.data()));
    EXPECT_EQ(ReadFile(Root(0) + "configdata.dat"), saved);
    EXPECT_EQ(setup, changed);

    std::vector<std::uint8_t> damaged = saved;
    // Second case: the file has its full length but one flipped bit, so only a check of its
    // content can refuse it.
    damaged[1000] ^= 0x40;
    WriteFile(Root(0) + "configdata.dat", damaged);
    EXPECT_TRUE(config->LoadSetup(setup.data()));
    EXPECT_EQ(setup, changed);
    EXPECT_EQ(ReadFile(Root(0) + "configdata.dat"), saved);

    // Third case, the other way round: the file is good and the mirror has the flipped bit. The
    // mirror starts with the same bytes as the file, so it can be compared directly after the
    // repair.
    std::uint8_t* mirror = config->GetPersistentBlock() + CConfigData::kSetupMirror;
    mirror[1000] ^= 0x40;
    EXPECT_TRUE(config->LoadSetup(setup.data()));
    EXPECT_EQ(setup, changed);
    EXPECT_EQ(std::vector<std::uint8_t>(mirror, mirror + saved.size()), saved);
}

TEST_F(ConfigDataTest, ModeOneTrustsOnlyTheMirrorAndWritesNothing) {
    config->LoadSetup(nullptr);
    fs::remove(Root(0) + "configdata.dat");
    // With the file removed and this bit flipped, neither copy is usable. In the normal mode such
    // a load would write the defaults to the file; here the file has to stay absent.
    config->GetPersistentBlock()[CConfigData::kSetupMirror + 10] ^= 0x01;
    config->SetMode(1);
    std::vector<std::uint8_t> setup(IConfigData::kSetupSize);
    EXPECT_FALSE(config->LoadSetup(setup.data()));
    EXPECT_EQ(setup, Defaults());
    EXPECT_FALSE(fs::exists(Root(0) + "configdata.dat"));
    config->SetMode(2);
    // Mode 2 reports success for the same call, and it does not create the file either.
    EXPECT_TRUE(config->LoadSetup(setup.data()));
    EXPECT_FALSE(fs::exists(Root(0) + "configdata.dat"));
}

TEST_F(ConfigDataTest, ASetupSavedToTheCardLoadsBackExceptTheCommandParameters) {
    config->LoadSetup(nullptr);
    std::vector<std::uint8_t> exported = WithChannelUnit(u"mA");
    // The address differs from the one given to the local setup below, so it is clear afterwards
    // whose address the import kept.
    SetIp(exported, {1, 2, 3, 4});
    ASSERT_TRUE(config->SaveSetupToMedium(1, exported.data()));
    EXPECT_EQ(fs::file_size(Root(1) + "QTX00xA.rpd"), 53260u);
    // The image of the same setup is the file's bytes.
    std::uint8_t* image = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(config->BuildSetupImage(exported.data(), &image, &length));
    // The bytes are copied into a vector at once, because the image lies in a buffer that belongs
    // to the configuration data and is used again.
    EXPECT_EQ(std::vector<std::uint8_t>(image, image + length), ReadFile(Root(1) + "QTX00xA.rpd"));

    std::vector<std::uint8_t> local = Defaults();
    SetIp(local, {10, 0, 0, 5});
    ASSERT_TRUE(config->SaveSetup(local.data(), 0));
    // A reference, not a copy: the checks below see what the import writes into the main block.
    std::vector<std::uint8_t>& block = main.setupBlock;
    ASSERT_TRUE(config->LoadSetupFromMediumToMain(1));
    EXPECT_EQ(ChannelUnit(block), u"mA");
    EXPECT_EQ(Ip(block), (std::array<std::uint8_t, 4>{10, 0, 0, 5}));
    EXPECT_EQ(main.ReceivedOf(evSetupChanged::kId), 1u);
    // Every value the file carries arrived.
    std::vector<std::uint8_t> expected = exported;
    // The exported setup with the local address is the whole expectation, so a lost parameter or
    // an overwritten address fails the comparison.
    SetIp(expected, {10, 0, 0, 5});
    EXPECT_EQ(block, expected);
    // And the saved setup is the imported one.
    std::vector<std::uint8_t> setup(IConfigData::kSetupSize);
    EXPECT_TRUE(config->LoadSetup(setup.data()));
    EXPECT_EQ(setup, expected);
}

TEST_F(ConfigDataTest, TheImportLogsExactlyTheParametersItChanged) {
    config->LoadSetup(nullptr);
    std::vector<std::uint8_t> exported = WithChannelUnit(u"kPa");
    SetSeparator(exported, 2);
    ASSERT_TRUE(config->SaveSetupToMedium(1, exported.data()));
    // What the audit enters for that one change made by hand.
    std::vector<std::string> expected;
    {
        // The scope holds the lock while the test works on the shared record directly, and
        // releases it before the import runs.
        auto guard = vt::params::LockSetup();
        vt::params::ValueRecord& record = vt::params::StateOf(vt::params::SetupModule())->record;
        std::memcpy(record.Bytes().data(), Defaults().data(), IConfigData::kSetupSize);
        vt::params::ClearModuleRecordSetup(record);
        // The flags are cleared after the defaults are copied in and before the two writes, so the
        // scan finds just those two parameters.
        vt::params::ClearSetupScanFlags();
        record.WriteText(*vt::params::SetupModule().FindByName("A_DIM"), 0, u"kPa");
        record.WriteUnsigned(*vt::params::SetupModule().FindByName("SEPARATR"), 0, 2);
        // From here on log entries are collected in the given list; the call with null ends that.
        LoggedChanges(&expected);
        vt::params::LogSetupChanges();
        LoggedChanges(nullptr);
    }
    // Without this check two empty lists would compare equal and the test would pass with nothing
    // logged.
    ASSERT_FALSE(expected.empty());
    // Puts the defaults in force, so the import differs from them in the unit and the separator
    // only, as in the change made by hand.
    config->SaveSetup(Defaults().data(), 0);
    std::vector<std::string> logged;
    LoggedChanges(&logged);
    ASSERT_TRUE(config->LoadSetupFromMedium(1, nullptr));
    LoggedChanges(nullptr);
    EXPECT_EQ(logged, expected);
}

TEST_F(ConfigDataTest, RefusedImportsChangeNothing) {
    config->LoadSetup(nullptr);
    ASSERT_TRUE(config->SaveSetupToMedium(1, WithChannelUnit(u"V").data()));
    // The setup on the card has the unit V, so a refused import that still copied something would
    // show against these defaults.
    main.setupBlock = Defaults();
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"another product family", [&] { std::strcpy(options.firmwareId, "QTY003A"); }},
        {"a changed byte",
         [&] {
             // The length stays the same and one bit in the middle changes, which only the content
             // check can notice.
             std::vector<std::uint8_t> file = ReadFile(Root(1) + "QTX00xA.rpd");
             file[5000] ^= 0x10;
             WriteFile(Root(1) + "QTX00xA.rpd", file);
         }},
    };
    for (const Case& c : cases) {
        c.damage();
        // Each refusal has to show exactly one code, so the count is taken before the attempt.
        const std::size_t before = DisplayCodes().size();
        EXPECT_FALSE(config->LoadSetupFromMediumToMain(1)) << c.what;
        EXPECT_EQ(main.setupBlock, Defaults()) << c.what;
        EXPECT_EQ(main.ReceivedOf(evSetupChanged::kId), 0u) << c.what;
        ASSERT_EQ(DisplayCodes().size(), before + 1) << c.what;
        EXPECT_EQ(DisplayCodes().back(), "F307") << c.what;
        // Restores the product id. Otherwise the next case would be refused for its family and not
        // for the changed byte.
        std::strcpy(options.firmwareId, "QTX003A");
    }
    // A card without the file keeps none.
    fs::remove(Root(1) + "QTX00xA.rpd");
    // Unlike the load from the internal folder, a load from the card does not create a missing
    // file with defaults.
    EXPECT_FALSE(config->LoadSetupFromMedium(1, nullptr));
    EXPECT_FALSE(fs::exists(Root(1) + "QTX00xA.rpd"));
    auto table = std::make_unique<TUserTable>();
    EXPECT_FALSE(config->LoadUsersFromMedium(1, table.get()));
    EXPECT_FALSE(fs::exists(Root(1) + "QTX00xA.ids"));
    EXPECT_EQ(DisplayCodes().back(), "F306");
}

TEST_F(ConfigDataTest, UserFilesNeverTouchTheStagingTable) {
    auto guard = vt::params::LockSetup();
    vt::params::ValueRecord& staging = vt::params::StateOf(vt::params::UserManagementModule())->record;
    vt::params::LoadUserManagementDefaults(staging);
    // One parameter is marked as changed, so the flags are not uniformly clear and a user load or
    // save that reset them would show.
    staging.MarkChanged(*vt::params::UserManagementModule().FindByName("UM_ADM_PW"), 0);
    // Both the values and the change marks are copied now, since the staging record itself is what
    // the operations below must leave alone.
    const std::vector<std::byte> values(staging.Bytes().begin(), staging.Bytes().end());
    const std::vector<std::uint8_t> changed(vt::params::StagingChangedBytes().begin(),
                                            vt::params::StagingChangedBytes().end());
    auto table = std::make_unique<TUserTable>();
    config->LoadUsers(table.get());
    // A recognizable first letter proves that the table read back is the one written and not the
    // defaults.
    table->id[0][0] = u'Q';
    ASSERT_TRUE(config->SaveUsers(table.get(), 1));
    ASSERT_TRUE(config->SaveUsersToMedium(1, table.get()));
    // The card file is 9733 bytes, 17 more than the internal user file with its 9716.
    EXPECT_EQ(fs::file_size(Root(1) + "QTX00xA.ids"), 9733u);
    auto loaded = std::make_unique<TUserTable>();
    ASSERT_TRUE(config->LoadUsersFromMedium(1, loaded.get()));
    EXPECT_EQ(loaded->id[0][0], u'Q');
    // Only the load from the card informs the main object; the load and the two saves before it
    // send no such event.
    EXPECT_EQ(main.ReceivedOf(evUsersChanged::kId), 1u);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), staging.Bytes().begin()));
    EXPECT_TRUE(std::equal(changed.begin(), changed.end(), vt::params::StagingChangedBytes().begin()));
}

TEST_F(ConfigDataTest, AFailedWriteReportsFalseAndTheMirrorRepairsTheFile) {
    config->LoadSetup(nullptr);
    const std::vector<std::uint8_t> good = ReadFile(Root(0) + "configdata.dat");
    std::uint32_t used = internal->GetInfo(1, 0);
    // The same length again: the used bytes come back to their count.
    ASSERT_TRUE(config->SaveSetup(Defaults().data(), 0));
    // Replacing the file with one of equal length must release the old space, otherwise the count
    // would grow with each save.
    EXPECT_EQ(internal->GetInfo(1, 0), used);

    // Rebuilds the objects with a limit on writing, so that the next save stops partway and leaves
    // a file shorter than 53,496 bytes.
    Rebuild(/*writeLimit=*/100);
    std::vector<std::uint8_t> changed = WithChannelUnit(u"mV");
    // False refers to the file. The mirror has already taken the new setup, as the load further
    // down proves.
    EXPECT_FALSE(config->SaveSetup(changed.data(), 1));
    EXPECT_EQ(DisplayCodes().back(), "F316");
    EXPECT_LT(fs::file_size(Root(0) + "configdata.dat"), 53496u);
    Rebuild(-1);
    std::vector<std::uint8_t> setup(IConfigData::kSetupSize);
    EXPECT_TRUE(config->LoadSetup(setup.data()));
    // The result is the new setup and not the previous one: the cut file is refused and the mirror
    // supplies the data and restores the full length.
    EXPECT_EQ(setup, changed);
    EXPECT_EQ(fs::file_size(Root(0) + "configdata.dat"), 53496u);
}

TEST_F(ConfigDataTest, ASaveWithProgressShowsTheSavingDialogInTheDeviceLanguage) {
    FakeProgressDlg progress;
    config->StoreItsIProgressDlg(&progress);
    config->LoadSetup(nullptr);
    format.language = vt::params::kGerman;

    ASSERT_TRUE(config->SaveSetup(WithChannelUnit(u"mV").data(), 0));
    // The second argument of SaveSetup chooses the dialog: 0 saves without it, 1 with it.
    EXPECT_EQ(progress.ReceivedCount(), 0u) << "a quiet save shows nothing";

    ASSERT_TRUE(config->SaveSetup(WithChannelUnit(u"V").data(), 1));
    // The init event has to come before the show event, as it carries the text and the range the
    // dialog needs.
    ASSERT_EQ(progress.ReceivedIds(), (std::vector<std::int16_t>{evProgressDlgInit::kId, evProgressDlgShow::kId}));
    const auto* init = progress.Last<evProgressDlgInit>();
    EXPECT_EQ(std::u16string_view(init->text1), vt::params::GuiText(vt::params::kGerman, 120));
    // Guards the comparison above, which would also hold if both texts were empty.
    EXPECT_FALSE(std::u16string_view(init->text1).empty());
    EXPECT_EQ(init->showSecondLine, 0);
    EXPECT_EQ(init->maximum, 5u);
    EXPECT_EQ(init->autoStep, 1);
    // The dialog is a local object, so its pointer is taken back before it goes out of scope.
    config->StoreItsIProgressDlg(nullptr);
}

TEST_F(ConfigDataTest, AnAppliedImageOfTheSetupChangesNothing) {
    for (bool edited : {false, true}) {
        std::vector<std::uint8_t> setup = edited ? WithChannelUnit(u"Ohm") : Defaults();
        std::uint8_t* image = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(config->BuildSetupImage(setup.data(), &image, &length));
        // Applying works from this copy, so the source does not depend on the buffer the image was
        // built in.
        const std::vector<std::uint8_t> copy(image, image + length);
        auto guard = vt::params::LockSetup();
        vt::params::ValueRecord& record = vt::params::StateOf(vt::params::SetupModule())->record;
        // The edited setup holds what the image was built from.
        std::memcpy(record.Bytes().data(), setup.data(), setup.size());
        // Copying bytes into the record bypasses its change marks. Clearing them here means that a
        // mark counted below was set by the apply.
        record.ClearChanged();
        ASSERT_TRUE(config->ApplySetupImage(copy.data(), length));
        EXPECT_EQ(std::memcmp(record.Bytes().data(), setup.data(), setup.size()), 0);
        EXPECT_EQ(CountChanged(), 0u) << edited;
    }
    // An empty image is refused and does not count as an image without changes.
    EXPECT_FALSE(config->ApplySetupImage(nullptr, 0));
}

// The setup in force changes outside the edited working copy and is saved (a
// set point under "Extras", the language from the main menu or "ALW", a setup
// loaded from the card) while the working copy holds an edit, PC software's
// written unit: the file holds the setup in force, and the working copy keeps
// the edit's write and takes the change. A setup written to the card or built
// as an image leaves the working copy as it is.
TEST_F(ConfigDataTest, ChangesOfTheSetupInForceKeepTheEditOfTheWorkingCopy) {
    std::vector<std::uint8_t> changed = Defaults();
    SetSeparator(changed, 2);
    struct Row {
        // One operation per row. The first three alter the setup in force and must reach the
        // working copy; the last two only read the setup they are given.
        const char* what;
        std::function<bool()> act;
        bool inForce;  // the setup in force is `changed` afterwards (else the defaults)
    };
    const Row rows[] = {
        {"saved", [&] { return config->SaveSetup((main.setupBlock = changed).data(), 0); }, true},
        {"saved with progress", [&] { return config->SaveSetup((main.setupBlock = changed).data(), 1); }, true},
        {"loaded from the card", [&] { return config->LoadSetupFromMediumToMain(1); }, true},
        {"written to the card", [&] { return config->SaveSetupToMedium(1, changed.data()); }, false},
        {"built as an image",
         [&] {
             std::uint8_t* image = nullptr;
             std::uint32_t length = 0;
             return config->BuildSetupImage(changed.data(), &image, &length);
         },
         false},
    };
    const vt::params::Record& unit = *vt::params::SetupModule().FindByName("A_DIM");
    const vt::params::Record& separator = *vt::params::SetupModule().FindByName("SEPARATR");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        config->LoadSetup(nullptr);
        // Gives the card row a file to load. It is written in the other rows too, so each starts
        // from the same state.
        ASSERT_TRUE(config->SaveSetupToMedium(1, changed.data()));
        main.setupBlock = Defaults();
        ASSERT_TRUE(config->SaveSetup(main.setupBlock.data(), 0));
        {
            auto guard = vt::params::LockSetup();
            // The working copy starts equal to the setup in force, so the unit written next is its
            // only difference.
            vt::params::LoadWorkingCopy(main.setupBlock.data());
            vt::params::ValueRecord& working = vt::params::StateOf(vt::params::SetupModule())->record;
            ASSERT_EQ(working.WriteText(unit, 0, u"Pump"), vt::params::ParamStatus::Ok);
            // If the separator already were 2, the check for the incoming change could not fail.
            ASSERT_NE(working.ReadUnsigned(separator, 0), 2u);
        }
        ASSERT_TRUE(row.act());
        EXPECT_EQ(main.setupBlock, row.inForce ? changed : Defaults());
        {
            auto guard = vt::params::LockSetup();
            const vt::params::ValueRecord& working = vt::params::StateOf(vt::params::SetupModule())->record;
            EXPECT_EQ(working.ReadText(unit, 0), u"Pump") << "the edit's write stays";
            // Compares two truths: the separator has become 2 exactly in the rows that change the
            // setup in force. The edited unit beside it survives, so the change is merged and does
            // not replace the whole working copy.
            EXPECT_EQ(working.ReadUnsigned(separator, 0) == 2u, row.inForce) << "the change of the setup in force";
        }
        std::vector<std::uint8_t> saved(IConfigData::kSetupSize);
        ASSERT_TRUE(config->LoadSetup(saved.data()));
        EXPECT_EQ(saved, main.setupBlock) << "the file holds the setup in force";
    }
}

TEST_F(ConfigDataTest, RunTimesComeFromTheNewestValidSlot) {
    std::vector<std::uint8_t> area(8192, 0xFF);
    // A slot is 122 bytes, 120 of data and 2 of CRC, so the three records start at 0, 122 and 244.
    // They are filled with 1, 2 and 3 to tell which one is read.
    for (std::uint8_t slot = 0; slot < 3; ++slot) {
        std::uint8_t* record = area.data() + slot * 122;
        std::memset(record, slot + 1, 120);
        const std::uint16_t crc = CalcCrc16(record, 120, 0xFFFF);
        std::memcpy(record + 120, &crc, 2);
    }
    flash->EraseAt(config->GetRunTimeArea());
    flash->Program(config->GetRunTimeArea(), 8192, area.data());
    std::uint8_t found[122]{};
    EXPECT_TRUE(config->LoadRunTimes(found));
    // All three records are valid; the one furthest along in the area counts as the newest.
    EXPECT_EQ(found[0], 3);
    EXPECT_EQ(found[119], 3);

    EXPECT_FALSE(config->SaveCounters(nullptr));
    EXPECT_EQ(DisplayCodes().back(), "F315");
    // Saved counters land in slot 0 with their CRC, and in the mirror.
    std::uint8_t counters[120];
    std::memset(counters, 7, sizeof counters);
    ASSERT_TRUE(config->SaveCounters(counters));
    const std::uint8_t* slot0 = flash->Image() + config->GetRunTimeArea();
    // The area held three records, yet the new one is in slot 0 and the next slot reads 0xFF. The
    // old ones have to go, because a valid record in a later slot would win over this one.
    EXPECT_EQ(slot0[0], 7);
    EXPECT_EQ(slot0[120] | slot0[121] << 8, CalcCrc16(counters, 120, 0xFFFF));
    EXPECT_EQ(slot0[122], 0xFF);
    // An erased area falls back to the mirror and writes it back.
    flash->EraseAt(config->GetRunTimeArea());
    // The flash has no valid record now, so the 7 can only come from the mirror. The load also
    // puts it back into slot 0.
    EXPECT_TRUE(config->LoadRunTimes(found));
    EXPECT_EQ(found[0], 7);
    EXPECT_EQ(flash->Image()[config->GetRunTimeArea()], 7);
}

TEST_F(ConfigDataTest, UnitDataNeedsItsLengthWordAndCrc) {
    std::vector<std::uint8_t> unit(82, 0), screen(16036, 0);
    // Without stored data the load reports false and fills in eleven zero digits as the serial
    // number.
    EXPECT_FALSE(config->LoadUnitData(unit.data(), screen.data()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(unit.data()), 11), "00000000000");
    std::memcpy(unit.data(), "12345678901", 11);
    // Marks the last byte of the screen data, so a copy that ends too early is noticed.
    screen[16035] = 9;
    ASSERT_TRUE(config->SaveUnitData(unit.data(), screen.data()));
    std::vector<std::uint8_t> readUnit(82), readScreen(16036);
    EXPECT_TRUE(config->LoadUnitData(readUnit.data(), readScreen.data()));
    EXPECT_EQ(readUnit, unit);
    EXPECT_EQ(readScreen, screen);
    // A CRC that fits a wrong length word is refused, in the flash and the mirror.
    std::vector<std::uint8_t> area(flash->Image() + config->GetUnitDataArea(),
                                   flash->Image() + config->GetUnitDataArea() + 16384);
    area[0] = 0x00;
    area[1] = 0x10;  // 4096
    // The CRC is computed after the length word is altered and so matches the data. Only the
    // length, 0x1000 instead of the stored one, is left as a reason to refuse.
    const std::uint16_t crc = CalcCrc16(area.data(), 16122, 0xFFFF);
    std::memcpy(&area[16122], &crc, 2);
    flash->EraseAt(config->GetUnitDataArea());
    flash->Program(config->GetUnitDataArea(), 16384, area.data());
    // The mirror gets the same bytes; a good mirror would otherwise rescue the load.
    std::memcpy(config->GetPersistentBlock() + CConfigData::kUnitMirror, area.data(), 16384);
    EXPECT_FALSE(config->LoadUnitData(readUnit.data(), readScreen.data()));
    EXPECT_FALSE(config->SaveUnitData(nullptr, screen.data()));
    EXPECT_EQ(DisplayCodes().back(), "F317");
}

}  // namespace
}  // namespace fstest
