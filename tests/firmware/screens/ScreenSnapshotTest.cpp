// The screen snapshot: the medium it goes to, the file's name and bytes, the
// used bytes of the medium, the messages, and what a failing medium leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/ScreenshotRequest.hpp"
#include "firmware/screens/CScreenSnapshot.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/screens/SnapshotTestSupport.hpp"
#include "support/CallRecorder.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

// The 1078 bytes before the pixels plus 800 * 480 pixels of one byte each: 1078 + 384000 = 385078.
constexpr std::uint32_t kFileSize = 385078;
// The name that the clock time set in the fixture's constructor leads to; a test that changes the
// clock expects another one.
constexpr const char* kName = "Snapshot_20240131_235959.bmp";

// Wires a main control manager to a fake clock and to three fake media, so that a snapshot finds
// both through it. Tests steer a medium by its fields and read the result from its files and
// counters.
class ScreenSnapshotTest : public ScreenTest {
protected:
    FakeMainSysMgr main;
    FakeStorageSysMgr storage;
    FakeClock clock;
    FakeMessageList messages;
    MediumFiles internal, sd, usb;
    ScreenGraphic graphic;

    ScreenSnapshotTest() {
        // The order sets the medium numbers the tests expect: internal 0, SD card 1, USB stick 2.
        storage.itsIFileSystem.Add(&internal);
        storage.itsIFileSystem.Add(&sd);
        storage.itsIFileSystem.Add(&usb);
        main.StoreItsIStorageSysMgr(&storage);
        main.StoreItsIClock(&clock);
        // Time is in days with the time of day as a fraction: 23:59:59 is 86399 of 86400 seconds,
        // the last second before the date changes.
        clock.now = EncodeDateDays(2024, 1, 31) + (23 * 3600 + 59 * 60 + 59) / 86400.0;
        // The request flag is shared by the whole process, so it is cleared here and again in the
        // destructor; otherwise a request left by one test would show up in the next.
        ScreenshotRequest().store(0);
    }
    ~ScreenSnapshotTest() override {
        // Members are destroyed in reverse order, so the clock and the storage manager go before
        // main. Unlinking them first keeps main from holding pointers to dead objects.
        main.StoreItsIStorageSysMgr(nullptr);
        main.StoreItsIClock(nullptr);
        ScreenshotRequest().store(0);
    }
    // Each call uses a new snapshot object, so nothing carries over between two calls but the
    // media, the messages and the request flag. Tests that read the medium or the file name
    // afterwards create their own object.
    bool Save(bool withMessages = true) {
        CScreenSnapshot snapshot(&graphic, &main, &format);
        return snapshot.Save(withMessages);
    }
    // The messages posted, as "kind|text|code".
    std::vector<std::string> Posted() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < messages.ReceivedCount(); ++i) {
            // The cast is unchecked: it relies on the list receiving no event other than
            // evAddDisplayMsg in these tests.
            const auto* add = static_cast<const evAddDisplayMsg*>(messages.Received(i));
            const TDisplayMsg& m = add->msg;
            out.push_back(std::to_string(m.msgClass) + "|" + Narrow(m.text) + "|" + Narrow(m.code) + "|" +
                          std::to_string(m.seconds));
        }
        return out;
    }
};

// Class 0, the text, the code F313 and 10 seconds, joined as Posted() does it. A success message
// has class 3 and an empty code, hence the two bars in a row before its 10.
const std::string kFailed = "0|Screenshot could not be saved!|F313|10";

}  // namespace

TEST_F(ScreenSnapshotTest, TheFileHoldsTheScreenAsAnEightBitBitmap) {
    // Fills all 480 rows with colour 3; the single pixels set next mark three corners, so a
    // flipped or shifted image cannot pass.
    tk.screen->HorizontalLine(0, 799, 0, 3, 480);
    tk.screen->HorizontalLine(0, 0, 479, 5, 1);  // the bottom row comes first in the file
    tk.screen->HorizontalLine(799, 799, 479, 6, 1);
    tk.screen->HorizontalLine(0, 0, 0, 9, 1);
    ASSERT_EQ(Pixel(0, 479), 5);
    ASSERT_EQ(Pixel(1, 479), 3);

    ASSERT_TRUE(Save());
    // Must come before the lookup below, because operator[] would create an empty file for a
    // missing name.
    ASSERT_EQ(usb.files.count(kName), 1u);
    const std::vector<std::uint8_t>& file = usb.files[kName];
    ASSERT_EQ(file.size(), kFileSize);
    const std::vector<std::uint8_t> header = {
        0x42, 0x4D, 0x36, 0xE0, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x04, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
        0x20, 0x03, 0x00, 0x00, 0xE0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDC,
        0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 54), header);
    EXPECT_EQ(file[1078], 5);
    EXPECT_EQ(file[1078 + 799], 6);
    // The first pixel of the second row in the file, screen row 478, which still has the fill
    // colour. It shows that rows follow each other without padding.
    EXPECT_EQ(file[1078 + 800], 3);
    EXPECT_EQ(file[kFileSize - 800], 9);  // screen row 0 comes last
    // The colour table is the palette with red and blue exchanged.
    int count = 0;
    const std::uint8_t* palette = tk.screen->GetPalette(count);
    // Entry 4 is read below, up to palette byte 4 * 3 + 2 = 14, so at least five colours are
    // needed.
    ASSERT_GT(count, 4);
    // A file entry has four bytes and a palette entry three: entry 4 starts at 54 + 16 = 70 in the
    // file and at 12 in the palette.
    EXPECT_EQ(file[54 + 4 * 4 + 0], palette[4 * 3 + 2]);
    EXPECT_EQ(file[54 + 4 * 4 + 1], palette[4 * 3 + 1]);
    EXPECT_EQ(file[54 + 4 * 4 + 2], palette[4 * 3 + 0]);
    EXPECT_EQ(file[54 + 4 * 4 + 3], 0);
    EXPECT_EQ(usb.usedBytes, kFileSize);
    EXPECT_EQ(usb.openHandles, 0);
}

TEST_F(ScreenSnapshotTest, TheUsbStickGoesFirstAndTheMessageNamesTheMedium) {
    // With both media present the stick wins; the SD card is the fallback. With neither, the
    // medium is 0, Save fails and the failure message is posted, as the internal medium is no
    // substitute.
    const struct {
        bool sdPresent, usbPresent;
        std::uint32_t medium;
        std::string message;
    } cases[] = {
        {true, true, 2, "3|Screenshot saved to USB stick under the file name Snapshot_20240131_235959.bmp!||10"},
        {false, true, 2, "3|Screenshot saved to USB stick under the file name Snapshot_20240131_235959.bmp!||10"},
        {true, false, 1, "3|Screenshot saved to SD card under the file name Snapshot_20240131_235959.bmp!||10"},
        {false, false, 0, kFailed},
    };
    for (const auto& c : cases) {
        sd.files.clear();
        usb.files.clear();
        // A used percentage of -1 stands for a medium that is not there.
        sd.usedPercent = c.sdPresent ? 5 : -1;
        usb.usedPercent = c.usbPresent ? 5 : -1;
        messages.ClearReceived();
        CScreenSnapshot snapshot(&graphic, &main, &format);
        EXPECT_EQ(snapshot.Save(true), c.medium != 0) << c.message;
        EXPECT_EQ(snapshot.Medium(), c.medium);
        EXPECT_EQ(sd.files.count(kName), c.medium == 1 ? 1u : 0u);
        EXPECT_EQ(usb.files.count(kName), c.medium == 2 ? 1u : 0u);
        EXPECT_EQ(Posted(), std::vector<std::string>{c.message});
    }
}

TEST_F(ScreenSnapshotTest, TheNameFollowsTheDeviceClock) {
    CScreenSnapshot snapshot(&graphic, &main, &format);
    ASSERT_TRUE(snapshot.Save(false));
    EXPECT_STREQ(snapshot.FileName(), kName);
    // Without a clock the picture is still saved, under a name with a fixed date. The same object
    // is used again, so this also shows that the name is made anew at each Save.
    main.StoreItsIClock(nullptr);
    ASSERT_TRUE(snapshot.Save(false));
    EXPECT_STREQ(snapshot.FileName(), "Snapshot_20050101_000000.bmp");
    EXPECT_EQ(usb.files.count("Snapshot_20050101_000000.bmp"), 1u);
    // Without messages nothing is posted, and the result still tells.
    EXPECT_TRUE(messages.ReceivedIds().empty());
}

// A second picture in the same second takes the first one's place, even
// though opening for writing does not shorten a file.
TEST_F(ScreenSnapshotTest, ASecondPictureInTheSameSecondReplacesTheFirst) {
    // The older file is 1000 bytes longer than a picture. Merely overwriting it would leave 1000
    // bytes of 0xEE at the end and a wrong size.
    usb.files[kName] = std::vector<std::uint8_t>(kFileSize + 1000, 0xEE);
    // The file was put in directly, past the fake's own counting, so its bytes are entered by
    // hand. Saving has to give them back before the new ones count.
    usb.usedBytes = kFileSize + 1000;
    ASSERT_TRUE(Save());
    ASSERT_EQ(usb.files[kName].size(), kFileSize);
    EXPECT_EQ(usb.files[kName][0], 'B');
    EXPECT_EQ(usb.usedBytes, kFileSize);
    ASSERT_TRUE(Save());
    // Unchanged after another picture: the bytes replaced are taken off, not added up to 2 *
    // 385078.
    EXPECT_EQ(usb.usedBytes, kFileSize);
    EXPECT_EQ(usb.openHandles, 0);
}

TEST_F(ScreenSnapshotTest, AFailureLeavesNoTruncatedFileAndSaysSo) {
    const std::vector<std::uint8_t> older(kFileSize, 0x11);
    // A write limit of -1 means no limit. A failed open must leave an older picture untouched,
    // while a file cut off at 1000 bytes is removed again. If that removal fails too, the 1000
    // bytes stay on the medium and must stay counted.
    const struct {
        const char* what;
        bool nullCapture, failOpen, failDelete, olderFile;
        long writeLimit;
        bool fileLeft;
        std::int64_t usedGrowth;
    } cases[] = {
        {"null capture", true, false, false, false, -1, false, 0},
        {"open fails", false, true, false, false, -1, false, 0},
        {"open fails, older picture", false, true, false, true, -1, true, 0},
        {"short write", false, false, false, false, 1000, false, 0},
        {"short write, removal fails", false, false, true, false, 1000, true, 1000},
        {"nothing written", false, false, false, false, 0, false, 0},
    };
    for (const auto& c : cases) {
        usb.files.clear();
        if (c.olderFile) usb.files[kName] = older;
        // Zero even where an older picture exists, so the value after the failure is the growth
        // itself.
        usb.usedBytes = 0;
        graphic.fails = c.nullCapture;
        usb.failOpen = c.failOpen;
        usb.failDelete = c.failDelete;
        usb.writeLimit = c.writeLimit;
        messages.ClearReceived();
        EXPECT_FALSE(Save()) << c.what;
        EXPECT_EQ(Posted(), std::vector<std::string>{kFailed}) << c.what;
        EXPECT_EQ(usb.files.count(kName) == 1, c.fileLeft) << c.what;
        if (c.olderFile) {
            EXPECT_EQ(usb.files[kName], older) << c.what;
        }
        EXPECT_EQ(usb.usedBytes, c.usedGrowth) << c.what;
        EXPECT_EQ(usb.openHandles, 0) << c.what;
        // Without messages the same failure is silent.
        messages.ClearReceived();
        // Clears away an older picture or a remnant, so the silent attempt starts without a file.
        // The failure settings stay in force.
        usb.files.erase(kName);
        EXPECT_FALSE(Save(false)) << c.what;
        EXPECT_TRUE(messages.ReceivedIds().empty()) << c.what;
    }
}

TEST_F(ScreenSnapshotTest, NoMainControlManagerWritesNothingAndSaysNothing) {
    // Without a manager there is neither a medium nor a message, even though messages are asked
    // for; this differs from a missing medium, which is reported.
    CScreenSnapshot snapshot(&graphic, nullptr, &format);
    EXPECT_FALSE(snapshot.Save(true));
    EXPECT_TRUE(usb.files.empty());
    EXPECT_TRUE(messages.ReceivedIds().empty());
}

// The operating menu's request is taken once, and any picture clears it.
TEST_F(ScreenSnapshotTest, TheMenuRequestIsTakenOnce) {
    CScreenSnapshot snapshot(&graphic, &main, &format);
    EXPECT_FALSE(snapshot.SaveIfRequested());
    EXPECT_TRUE(usb.files.empty());
    ScreenshotRequest().store(1);
    EXPECT_TRUE(snapshot.SaveIfRequested());
    EXPECT_EQ(ScreenshotRequest().load(), 0);
    EXPECT_EQ(usb.files.count(kName), 1u);
    // A plain Save clears a pending request even when it fails for want of a medium, so the menu's
    // request does not cause a late picture once a medium is back.
    ScreenshotRequest().store(1);
    usb.usedPercent = -1;
    sd.usedPercent = -1;
    EXPECT_FALSE(snapshot.Save(false));
    EXPECT_EQ(ScreenshotRequest().load(), 0);
}
