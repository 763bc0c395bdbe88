// The media's common part: file names, configuration marks, capacity
// figures and the recognition delay, on a medium whose space figures the
// test gives.

#include <gtest/gtest.h>

#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/storage/CMediaBaseFkts.hpp"
#include "support/FakeMedia.hpp"

namespace {

// Drives CMediaBaseFkts through a fake medium, with a new object for each test or table row so
// that no state carries over. Identifier and configuration number feed the file names, while a
// changed number or text also sets marks per family that stay until cleared. Space figures count
// only once UpdateCapacity has read them; fill level, fullness and writability follow from that
// reading. The recognition delay is a separate tick count, started by ResetRecognitionDelay and
// made active again when the space cannot be read.
std::uint64_t Seconds(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                      std::uint16_t s) {
    return static_cast<std::uint64_t>(EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, s}));
}

// The buffer is not initialised, so BuildFileName must leave a terminated string even for a family
// it has no name for; such a family gives an empty string.
std::string Name(CMediaBaseFkts& medium, std::uint64_t time, bool join, std::uint32_t family) {
    char name[CMediaBaseFkts::kMaxName];
    medium.BuildFileName(name, time, join, family);
    return name;
}

TEST(MediaBaseNames, FamilyNamesCarryIdentifierConfigurationAndTime) {
    FakeMedia medium(CMedia::kSDCard);
    medium.SetDeviceId("ABC");
    medium.SetConfiguration(7, "", 0, 0);
    const std::uint64_t t = Seconds(2007, 7, 13, 14, 55, 7);
    // The configuration number is padded to four digits, and `join` only changes the character
    // between date and time from a space to an underscore.
    EXPECT_EQ(Name(medium, t, false, 2), "rec_events ABC 0007 2007-07-13 14-55-07.csv");
    EXPECT_EQ(Name(medium, t, true, 2), "rec_events ABC 0007 2007-07-13_14-55-07.csv");
    EXPECT_STREQ(medium.GetFamilyTag(2), "eve");
    // The prefix length includes the space after it: "rec_events" has 10 characters, plus one. The
    // full length of 43 is 11 + 4 for "ABC ", 5 for "0007 ", 11 for the date and its separator, 8
    // for the time and 4 for the extension.
    EXPECT_EQ(medium.GetPrefixLength(2), 11u);
    EXPECT_EQ(medium.GetNameLength(2), 43u);
    EXPECT_EQ(Name(medium, t, false, 7), "");
    EXPECT_EQ(Name(medium, t, false, 0), "rec_data ABC 0007 2007-07-13 14-55-07.dat");
    EXPECT_EQ(Name(medium, t, false, 6), "rec_year ABC 0007 2007-07-13 14-55-07.csv");

    char parameterFile[CMediaBaseFkts::kMaxName];
    CMediaBaseFkts::BuildParameterFileName(parameterFile);
    EXPECT_STREQ(parameterFile, "QTX00xA.rpd");
}

TEST(MediaBaseNames, IdentityBuildsEveryNameAndReportsAChangedWord) {
    FakeMedia medium(CMedia::kInternal);
    EXPECT_TRUE(medium.ApplyIdentity(TMediumIdentity{5, "0123456789ABCDEF", 0}));
    EXPECT_STREQ(medium.GetDeviceId(), "0123456789AB");  // at most 12 characters
    // Families 0 and 1 share a tag, so the tag alone does not identify a family.
    const char* tags[] = {"dat", "dat", "eve", "int", "day", "mon", "yea"};
    for (std::uint32_t family = 0; family < 7; ++family) {
        EXPECT_STREQ(medium.GetFamilyTag(family), tags[family]) << family;
        EXPECT_NE(medium.GetNameLength(family), 0u) << family;
    }
    EXPECT_EQ(medium.GetNameLength(7), 11u);  // "QTX00xA.rpd"
    // The result tells whether the identity word changed, not whether the call worked: 5 after 5
    // gives false, and going back to 0 counts as a change.
    EXPECT_FALSE(medium.ApplyIdentity(TMediumIdentity{5, "0123456789AB", 0}));
    EXPECT_TRUE(medium.ApplyIdentity(TMediumIdentity{0, "0123456789AB", 0}));
    EXPECT_EQ(medium.GetIdentityWord(), 0u);
}

TEST(MediaBaseConfiguration, OnlyANewNumberOrTextMarksFamilies) {
    FakeMedia medium(CMedia::kInternal);
    EXPECT_EQ(medium.GetConfigNumber(), -1);
    const std::uint8_t block[6] = {0xFE, 0x01, 0, 7, 0, 6};
    medium.SetConfiguration(7, block, sizeof block, 0);
    EXPECT_EQ(medium.GetConfigNumber(), 7);
    // A new number marks all families but 4. That one is marked further down by a new text given
    // with its own index.
    const bool marked[7] = {true, true, true, true, false, true, true};
    for (std::uint32_t f = 0; f < 7; ++f) {
        EXPECT_EQ(medium.IsFamilyChanged(f), marked[f]) << f;
        // Marks stay set until cleared, so each is removed here to let the next call show its own
        // effect.
        medium.ClearFamilyChanged(f);
    }
    medium.SetConfiguration(7, nullptr, 0, 0);  // same number: nothing changes
    for (std::uint32_t f = 0; f < 7; ++f) EXPECT_FALSE(medium.IsFamilyChanged(f)) << f;
    medium.SetConfiguration(8, block, sizeof block, 0);
    EXPECT_EQ(medium.GetConfigNumber(), 8);
    EXPECT_TRUE(medium.IsFamilyChanged(0));
    EXPECT_FALSE(medium.IsFamilyChanged(4));

    // The last argument names the family whose text is compared. The first "Batch 1" marks it, the
    // same text again does not, and "Batch 2" does.
    medium.SetConfiguration(0, "Batch 1", 0, 4);
    EXPECT_TRUE(medium.IsFamilyChanged(4));
    medium.ClearFamilyChanged(4);
    medium.SetConfiguration(0, "Batch 1", 0, 4);
    EXPECT_FALSE(medium.IsFamilyChanged(4));
    medium.SetConfiguration(0, "Batch 2", 0, 4);
    EXPECT_TRUE(medium.IsFamilyChanged(4));
    // An index past the last family must be ignored when setting and read as unchanged when asked.
    medium.SetConfiguration(0, "x", 0, 7);  // no such family
    EXPECT_FALSE(medium.IsFamilyChanged(7));
}

TEST(MediaBaseCapacity, FiguresFillAndFullAsATable) {
    EXPECT_EQ(FakeMedia(CMedia::kInternal).GetFillPercent(), -1) << "no capacity known yet";
    // 1,000,000 bytes are held back from both free and total space, and `reserved` is taken from
    // the total only. In the fourth row 13,607,200 free leaves 12,607,200 of 25,214,400, which is
    // 50 %. Differences below zero become 0 instead of wrapping round. The medium is full when no
    // usable free byte is left and the identity word is 0; a usable total of 0 gives a fill of -1.
    // The last row has the largest 32-bit figures, where multiplying by 100 in 32 bits would
    // overflow.
    const struct {
        std::uint32_t total, freeBytes, reserved, identity;
        std::uint32_t usableFree, usableTotal;
        std::int32_t fill;  // GetFillPercent
        bool full;
    } cases[] = {
        {26214400, 26214400, 0, 0, 25214400, 25214400, 0, false},
        {26214400, 500000, 0, 0, 0, 25214400, 100, true},
        {26214400, 500000, 0, 3, 0, 25214400, 100, false},  // an identity keeps it writable
        {26214400, 13607200, 0, 0, 12607200, 25214400, 50, false},
        {1000500, 1000500, 0, 0, 500, 500, 100, false},          // usable total below 1,000 bytes
        {999999, 999999, 0, 0, 0, 0, -1, true},                  // nothing usable
        {2000000, 1500000, 1500000, 0, 500000, 0, -1, false},    // reserved beyond the total
        {2000000, 30000000, 0, 0, 29000000, 1000000, 0, false},  // more free than total: 0 %, not below
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF - 1000000, 0xFFFFFFFF - 1000000, 0, false},
    };
    for (const auto& c : cases) {
        FakeMedia medium(CMedia::kInternal);
        medium.ApplyIdentity(TMediumIdentity{c.identity, "", 0});
        medium.space = FakeMedia::Space{c.total, c.freeBytes, 0, c.reserved};
        EXPECT_TRUE(medium.UpdateCapacity()) << c.total << " " << c.freeBytes;
        EXPECT_EQ(medium.GetUsableFreeBytes(), c.usableFree) << c.total << " " << c.freeBytes;
        EXPECT_EQ(medium.GetUsableCapacity(), c.usableTotal) << c.total << " " << c.freeBytes;
        EXPECT_EQ(medium.GetFillPercent(), c.fill) << c.total << " " << c.freeBytes;
        EXPECT_EQ(medium.IsMediumFull(), c.full) << c.total << " " << c.freeBytes;
        EXPECT_EQ(medium.GetTotalBytes(), c.total);
    }
}

TEST(MediaBaseCapacity, UnreadableSpaceClearsTheFiguresAndRestartsTheDelay) {
    FakeMedia medium(CMedia::kUSBStick);
    medium.space = FakeMedia::Space{26214400, 26214400, 0, 0};
    ASSERT_TRUE(medium.UpdateCapacity());
    // The stick has no waiting time, so this ends the delay at once. Only from that state can the
    // check at the end show that the failed reading made it active again.
    medium.ResetRecognitionDelay();
    ASSERT_FALSE(medium.IsRecognitionDelayActive());
    medium.spaceFails = true;
    EXPECT_FALSE(medium.UpdateCapacity());
    std::uint32_t figures[4];
    medium.GetCapacityFigures(figures);
    EXPECT_EQ(figures[0] + figures[1] + figures[2] + figures[3], 0u);
    EXPECT_EQ(medium.GetUsableCapacity(), 0u);
    EXPECT_EQ(medium.GetFillPercent(), -1);
    EXPECT_TRUE(medium.IsRecognitionDelayActive());
}

TEST(MediaBaseDelay, OnlyTheSDCardWaitsAndSuspensionHaltsIt) {
    const struct {
        std::uint32_t type;
        // Number of the tick that returns true: for the card, ticks 1 to 300 return false and the
        // 301st ends the delay.
        int ticksUntilEnd;  // 0: no delay
    } cases[] = {{CMedia::kInternal, 0}, {CMedia::kSDCard, 301}, {CMedia::kUSBStick, 0}};
    for (const auto& c : cases) {
        FakeMedia medium(c.type);
        // This holds for all three types; the type matters only once ResetRecognitionDelay has
        // been called.
        EXPECT_TRUE(medium.IsRecognitionDelayActive()) << "a new medium waits";
        medium.ResetRecognitionDelay();
        if (c.ticksUntilEnd == 0) {
            EXPECT_FALSE(medium.IsRecognitionDelayActive()) << c.type;
            EXPECT_FALSE(medium.TickRecognitionDelay()) << c.type;
            continue;
        }
        for (int tick = 1; tick < c.ticksUntilEnd; ++tick) {
            // This tick comes on top of the loop's own. Were it counted while suspended, the delay
            // would end one tick early and the loop's assertion would fail.
            if (tick == 100) {
                medium.SetSuspended(true);
                EXPECT_FALSE(medium.TickRecognitionDelay()) << "suspended: the count stands";
                medium.SetSuspended(false);
            }
            ASSERT_FALSE(medium.TickRecognitionDelay()) << tick;
        }
        // The end is reported by exactly one tick; the next returns false again, so a caller can
        // act on true without remembering that it did.
        EXPECT_TRUE(medium.TickRecognitionDelay());
        EXPECT_FALSE(medium.IsRecognitionDelayActive());
        EXPECT_FALSE(medium.TickRecognitionDelay());
    }
}

// Each condition is broken alone and then restored, so a refusal can be put down to that one
// condition.
TEST(MediaBaseState, WritableOnlyWhenPresentRoomyRecognisedAndFree) {
    FakeMedia medium(CMedia::kInternal);
    medium.space = FakeMedia::Space{26214400, 26214400, 0, 0};
    EXPECT_FALSE(medium.IsWritable()) << "not mounted";
    ASSERT_EQ(medium.Mount(), 0u);
    EXPECT_FALSE(medium.IsWritable()) << "full until the capacity is known";
    ASSERT_TRUE(medium.UpdateCapacity());
    EXPECT_TRUE(medium.IsWritable());
    medium.SetBusy(true);
    EXPECT_FALSE(medium.IsWritable());
    medium.SetBusy(false);
    medium.SetSuspended(true);
    EXPECT_FALSE(medium.IsWritable());
    medium.SetSuspended(false);
    // Ten free bytes are less than the 1,000,000 held back, so the usable space is 0 and the
    // medium counts as full. The new figures take effect only through the UpdateCapacity that
    // follows.
    medium.space = FakeMedia::Space{26214400, 10, 0, 0};
    ASSERT_TRUE(medium.UpdateCapacity());
    EXPECT_FALSE(medium.IsWritable());
    EXPECT_EQ(medium.GetSpareValue(), 0);
    EXPECT_FALSE(medium.GetSpareFlagA());
    EXPECT_FALSE(medium.GetSpareFlagB());
    // The medium is full at this point, so the result of InitMedium says nothing about whether it
    // can be written.
    EXPECT_TRUE(medium.InitMedium());
    EXPECT_EQ(medium.ReservedMediumOp(), 0u);
    EXPECT_EQ(medium.ReservedPathOpA("x", 1, ""), 0u);
    EXPECT_EQ(medium.ReservedPathOpB("x", 1, ""), 0u);
}

}  // namespace
