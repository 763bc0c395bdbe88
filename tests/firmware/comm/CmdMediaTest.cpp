// The internal medium's data files one by one under the remote lock, and the
// media's state, over the service interpreter against file systems whose
// files and figures a test sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "support/FakeFileSystem.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

using commtest::Case;

// Byte i is first + i % 50, so a wrong start inside a portion shows in the comparison. The pattern
// repeats after 50 bytes; blocks a multiple of 50 apart look alike and are told apart by their
// length and head.
std::string Text(std::size_t n, char first) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(first + i % 50);
    return text;
}

class FileCommandTest : public ::testing::Test {
protected:
    // The order of adding gives the media their numbers in the requests: internal 0, sd 1, usb 2.
    // A usedPercent of 0 or more stands for a medium that is present; the tests set -1 to take it
    // away. The file sizes are chosen against the 200 byte portion: 200 fills exactly one, 450
    // needs three of 200, 200 and 50.
    void SetUp() override {
        for (FakeFileSystem* medium : {&internal, &sd, &usb}) interpreter.AddItsIFileSystem(medium);
        internal.usedPercent = 10;
        internal.dataFiles = {{"A0001.dat", Text(200, 'a')}, {"A0002.dat", Text(450, 'A')}};
    }
    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    void Expect(const std::vector<Case>& cases) { commtest::ExpectAnswers(interpreter, cases); }
    // Adds one for each event with this id that the internal medium has received, so a test can
    // tell one lock event from two.
    std::size_t Count(std::int16_t id) const {
        std::size_t n = 0;
        for (std::int16_t received : internal.ReceivedIds()) n += received == id;
        return n;
    }

    // The media are declared before the interpreter that keeps links to them, so they are
    // destroyed after it.
    FakeFileSystem internal, sd, usb;
    CCmdInterpreter interpreter{nullptr};
};

// Walks the whole sequence of a remote copy: refused without the lock, lock, list, open, read,
// close, unlock, refused again.
TEST_F(FileCommandTest, CopiesEveryFileUnderTheLock) {
    // Without the lock the reading commands answer 4, while the version and the deletion answer
    // without it.
    Expect({{"FILEREAD1", "4"},
            {"FILENAMEF", "4"},
            {"FILEOPENA0001.dat", "4"},
            {"FILECLOSE", "4"},
            {"FILEVERSION", "02"},
            {"FILEDELETEA0001.dat", "0"}});
    EXPECT_EQ(internal.ReceivedCount(), 0u);
    // Both requests answer 0, but the events differ: the first sends evLock, the second finds the
    // lock held and sends evLockReset.
    Expect({{"FILELOCK", "0"}, {"FILELOCK", "0"}});
    EXPECT_EQ(Count(evLock::kId), 1u);
    EXPECT_EQ(Count(evLockReset::kId), 1u) << "the second refreshes";
    ASSERT_TRUE(internal.IsLocked());

    std::vector<std::string> copied;
    std::string answer = Ask("FILENAMEF");
    // The number runs on over both files and does not start anew at a FILEOPEN. The first file
    // takes number 1, the second 2, 3 and 4. The answer 5 to FILENAMEN ends the list.
    for (unsigned seq = 0; answer != "5"; answer = Ask("FILENAMEN")) {
        ASSERT_EQ(answer[0], '0') << answer;
        // The answer is a 0, the name, a semicolon and the size. In "0A0001.dat;200" the semicolon
        // is at index 10, so nine characters from index 1 give the name.
        const std::string name = answer.substr(1, answer.find(';') - 1);
        ASSERT_EQ(Ask("FILEOPEN" + name), "0");
        std::string bytes;
        for (;;) {
            ++seq;
            const std::string portion = Ask("FILEREAD" + std::to_string(seq) + ";200");
            // An end without bytes is the single character 0 and carries no digit, so it must be
            // caught before the two head characters are looked at.
            if (portion == "0") break;
            ASSERT_GE(portion.size(), 2u);
            EXPECT_EQ(portion[1], static_cast<char>('0' + seq % 256));
            bytes += portion.substr(2);
            // A lost answer: the same digit repeats the portion.
            EXPECT_EQ(Ask("FILEREAD" + std::to_string(seq) + ";200"), portion);
            // A leading 0 with bytes behind it marks the last portion; a leading 1 means that more
            // follow.
            if (portion[0] == '0') break;
        }
        // The size announced in the list must match the number of bytes that were really read.
        EXPECT_EQ(answer.substr(answer.find(';') + 1), std::to_string(bytes.size()));
        EXPECT_EQ(Ask("FILECLOSE"), "0");
        copied.push_back(bytes);
    }
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0], internal.dataFiles[0].second);
    EXPECT_EQ(copied[1], internal.dataFiles[1].second);
    EXPECT_EQ(Ask("FILEUNLOCK"), "0");
    EXPECT_EQ(Count(evUnlock::kId), 1u);
    EXPECT_EQ(Ask("FILENAMEF"), "4");
}

TEST_F(FileCommandTest, PortionsOfOneFile) {
    // Setting the flag takes the place of FILELOCK here. While one file is open, opening a second
    // answers 4 although the lock is held.
    internal.locked = true;
    // 200 bytes read with max 200: a full portion with more bytes reported,
    // then the end as one character.
    Expect({{"FILEOPENA0001.dat", "0"}, {"FILEOPENA0002.dat", "4"}});
    // A copy, because the file itself grows by one byte further down and the expected portion must
    // stay at 200 bytes.
    const std::string first = internal.dataFiles[0].second;
    EXPECT_EQ(Ask("FILEREAD0;200"), "00" + first) << "the reader reports the end with the bytes";
    EXPECT_EQ(Ask("FILEREAD1;200"), "0");
    EXPECT_EQ(Ask("FILECLOSE"), "0");
    // The reader that reports more bytes at the boundary.
    internal.dataFiles[0].second += "!";
    ASSERT_EQ(Ask("FILEOPENA0001.dat"), "0");
    // Of 201 bytes the first 200 leave one over, so the head starts with 1 and the last byte comes
    // alone in the next portion. The digit follows the number given, which need not start at 0 or
    // 1.
    EXPECT_EQ(Ask("FILEREAD7;200"), "17" + first);
    EXPECT_EQ(Ask("FILEREAD8"), "08!") << "max defaults to 200";
    EXPECT_EQ(Ask("FILEREAD9;9999"), "0");
    // A position inside the file goes on from there.
    EXPECT_EQ(Ask("FILESEEK195"), "0");
    // Digit 10 is the character '0' + 10, a colon. The bytes 195 to 197 are read and 198 to 200
    // remain, hence the leading 1.
    EXPECT_EQ(Ask("FILEREAD10;3"), "1:" + first.substr(195, 3));
    // The file has 201 bytes, so 202 lies behind its end. Such a position answers 5, as text and a
    // negative number do.
    Expect({{"FILESEEK202", "5"}, {"FILESEEKx", "5"}, {"FILESEEK-1", "5"}});
    EXPECT_EQ(Ask("FILECLOSE"), "0");
    EXPECT_FALSE(internal.IsReadoutActive());
    // Names outside the family's list do not open.
    for (const char* name : {"FILEOPEN../A0001.dat", "FILEOPEN/tmp/A0001.dat", "FILEOPENX.dat", "FILEOPEN"})
        EXPECT_EQ(Ask(name), "5") << name;
}

// The first 100 bytes lie before the failing position and arrive as usual; the next read starts at
// it and answers 6. The error also sends evUnlock, so a client has to lock again before it goes
// on.
TEST_F(FileCommandTest, AReadErrorReleasesTheLock) {
    internal.locked = true;
    internal.failAt = 100;
    ASSERT_EQ(Ask("FILEOPENA0002.dat"), "0");
    EXPECT_EQ(Ask("FILEREAD1;100"), "11" + internal.dataFiles[1].second.substr(0, 100));
    EXPECT_EQ(Ask("FILEREAD2;100"), "6");
    EXPECT_FALSE(internal.IsLocked());
    EXPECT_EQ(Count(evUnlock::kId), 1u);
    EXPECT_EQ(Ask("FILEREAD2;100"), "4") << "the lock is gone";
}

TEST_F(FileCommandTest, RefusalsBeforeTheSubCommand) {
    internal.locked = true;
    // An unknown sub-command answers 9, and so does a known one in small letters or with a letter
    // too many. A known sub-command with bad parameters answers 3. FILEDELETE answers 0 whatever
    // follows it here.
    Expect({{"FILE", "9"},          {"FILEFOO", "9"},
            {"FILElock", "9"},      {"FILELOCKX", "9"},
            {"FILELOCK;1", "3"},    {"FILEVERSION;1", "3"},
            {"FILENAMEF;1", "3"},   {"FILENAMEX", "3"},
            {"FILENAME", "3"},      {"FILEOPENA0001.dat;x", "3"},
            {"FILEREAD1;2;3", "3"}, {"FILEREAD", "3"},
            {"FILEREADx", "3"},     {"FILEREAD-1", "3"},
            {"FILEREAD65535", "3"}, {"FILEREAD1;0", "3"},
            {"FILEREAD1;-5", "3"},  {"FILEREAD1;99999999999", "3"},
            {"FILECLOSE;1", "3"},   {"FILEDELETE;a;b", "0"}});
    // The bare FILE now answers 6 where it answered 9 before, so the state of the medium is looked
    // at ahead of the sub-command.
    internal.usedPercent = -1;
    Expect({{"FILEVERSION", "6"}, {"FILELOCK", "6"}, {"FILE", "6"}});
    interpreter.itsIFileSystem.CleanUp();
    EXPECT_EQ(Ask("FILEVERSION"), "9");
}

TEST_F(FileCommandTest, MediaFiguresForTheThreeMedia) {
    for (FakeFileSystem* medium : {&internal, &sd, &usb}) {
        // Base and kind together make each figure unique: 2004 can come from the SD card's kind 4
        // and from nowhere else. An answer from the wrong medium or of the wrong kind therefore
        // fails.
        const std::uint32_t base = medium == &internal ? 1000 : medium == &sd ? 2000 : 3000;
        for (std::uint32_t kind = 0; kind <= 10; ++kind)
            medium->info[{kind, kind == 6 || kind == 8 || kind == 10 ? 1u : 0u}] = base + kind;
        // The range is stored as seconds and answered as fourteen digits of date and time behind
        // the leading 0.
        medium->timeRange[0] = static_cast<std::uint64_t>(EncodeDateTimeSec({2026, 1, 2}, {3, 4, 5}));
        medium->timeRange[1] = static_cast<std::uint64_t>(EncodeDateTimeSec({2026, 12, 31}, {23, 59, 59}));
    }
    // The three figures belong together: 26000000 and 214400 add up to 26214400. MEDIAREALSIZE
    // takes no medium number, so a parameter is refused with 9.
    internal.spaceKnown = true;
    internal.space[0] = 26214400;
    internal.space[1] = 26000000;
    internal.space[2] = 214400;
    Expect({{"MEDIASIZE", "01000"},
            {"MEDIAUSED;0", "01001"},
            {"MEDIAFREE;1", "02002"},
            {"MEDIABAD;2", "03003"},
            {"MEDIACOUNTDAT;1", "02004"},
            {"MEDIACOUNTEVENT;2", "03005"},
            {"MEDIACOUNTANALYSIS;0;1", "01006"},
            {"MEDIACONFIGID", "01007"},
            {"MEDIACOUNTCSVGROUP;1;1", "02008"},
            {"MEDIACOUNTCSVEVENT;2", "03009"},
            {"MEDIACOUNTCSVANALYSIS;2;1", "03010"},
            {"MEDIASTARTTIME", "020260102030405"},
            {"MEDIAENDTIME;1", "020261231235959"},
            {"MEDIAREALSIZE", "026214400, 26000000, 214400, 0"},
            {"MEDIAREALSIZE;1", "9"}});
    // An n outside its family counts 0; without n the sub-command refuses.
    Expect({{"MEDIACOUNTANALYSIS;0;4", "00"},
            {"MEDIACOUNTCSVGROUP;0;4294967295", "00"},
            {"MEDIACOUNTANALYSIS", "3"},
            {"MEDIACOUNTANALYSIS;0", "3"},
            {"MEDIACOUNTCSVGROUP;0", "3"},
            {"MEDIACOUNTCSVANALYSIS;0", "3"},
            {"MEDIACOUNTANALYSIS;0;x", "3"},
            {"MEDIACOUNTANALYSIS;0;-1", "3"}});
    // Medium numbers end at 2. The last value does not fit 32 bits and must be refused, not cut to
    // some number that might be valid.
    Expect({{"MEDIA", "9"},
            {"MEDIASIZE;3", "9"},
            {"MEDIASIZE;-1", "9"},
            {"MEDIASIZE;x", "9"},
            {"MEDIAsize", "9"},
            {"MEDIASIZES", "9"},
            {"MEDIASIZE;99999999999", "9"}});
    // The SD card without its file system, and the internal medium missing.
    interpreter.itsIFileSystem.CleanUp();
    // With the internal medium alone the number 1 has no file system behind it and answers 9,
    // while 0 goes on working.
    interpreter.AddItsIFileSystem(&internal);
    EXPECT_EQ(Ask("MEDIASIZE;1"), "9");
    EXPECT_EQ(Ask("MEDIASIZE;0"), "01000");
    // A medium that is linked but reports -1 answers 6; no linked medium at all answers 9.
    internal.usedPercent = -1;
    EXPECT_EQ(Ask("MEDIASIZE"), "6");
    interpreter.itsIFileSystem.CleanUp();
    EXPECT_EQ(Ask("MEDIASIZE"), "9");
}

}  // namespace
