// Writers on several firmware threads and readers on others never tear an
// entry or lose a number.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/CLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/MemoryImage.hpp"

namespace {

// Seven entries come first, then four threads add 100 each, so numbers 0 to 406 are given out and
// the 100 slots end up holding 307 to 406.
TEST(LogConcurrency, FourWritersAndAReaderKeepTheRingWhole) {
    std::vector<std::uint8_t> bytes(64 * 1024, 0);
    CSRAMMgr store(ImageOf(bytes));
    CLog log(1, &store);
    for (int i = 0; i < 7; ++i) log.Write("before");

    std::atomic<bool> writing{true};
    // Reads through cursor 0 while the writers run; the checks afterwards use cursor 1, which this
    // thread never moved.
    std::thread reader([&] {
        char line[ILog::kLineCapacity];
        std::uint8_t more = 0;
        while (writing.load()) {
            if (log.ReadFirstLine(0, line, &more))
                while (more && log.ReadNextLine(0, line, &more)) {
                }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            // Forty equal letters fill the text to its limit, so an entry mixed from two writers
            // would show two letters.
            const std::string text(40, static_cast<char>('A' + t));
            for (int i = 0; i < 100; ++i) log.Write(text.c_str());
        });
    for (std::thread& writer : writers) writer.join();
    // The flag drops only after the writers have joined, so reading overlaps their whole run.
    writing.store(false);
    reader.join();

    std::vector<std::string> lines;
    char line[ILog::kLineCapacity];
    std::uint8_t more = 0;
    ASSERT_TRUE(log.ReadFirstLine(1, line, &more));
    lines.push_back(line);
    while (more && log.ReadNextLine(1, line, &more)) lines.push_back(line);

    ASSERT_EQ(lines.size(), 100u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& entry = lines[i];
        // Four hex digits and a semicolon, four dashes and a semicolon, then 40 letters: 50
        // characters.
        ASSERT_EQ(entry.size(), 5u + 5u + 40u) << entry;
        // Consecutive numbers from 307 prove that no two writers shared a number and none was
        // skipped.
        EXPECT_EQ(std::strtoul(entry.substr(0, 4).c_str(), nullptr, 16), 7u + 300u + i) << entry;
        EXPECT_EQ(entry.substr(4, 6), ";----;") << entry;
        EXPECT_EQ(entry.substr(10), std::string(40, entry[10])) << entry;
        EXPECT_GE(entry[10], 'A');
        EXPECT_LE(entry[10], 'D');
    }
    log.Write("next");
    ASSERT_TRUE(log.ReadFirstLine(1, line, &more));
    EXPECT_EQ(std::string(line).substr(0, 5), "0134;");  // 7 + 400 + 1 entries later, oldest is 308
}

}  // namespace
