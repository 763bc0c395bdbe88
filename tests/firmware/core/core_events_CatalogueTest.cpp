// Every generated event class against the event data file: id rule, unique
// ids, IsTypeOf only for its own id, constructor field order, copied fields.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "firmware/core/EventsCatalogue.hpp"

namespace {

// Holds one data line of the event file. ReadEventFile fills it by brace initialisation, so the
// order of the fields here must stay the order used there.
struct Row {
    int package;
    std::string name;
    int id;
    int fieldCount;
};

// Splits the tab-separated file under VT_SOURCE_DIR, or under the working directory when the
// variable is unset. A file that cannot be opened gives no rows, which the row count check in the
// test reports. std::stoi throws on a package or id that does not start with a number.
std::vector<Row> ReadEventFile() {
    const char* source = std::getenv("VT_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/firmware/core/events.tsv");
    std::vector<Row> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // Skipped before the header is looked for, so blank lines and # lines may stand above the
        // column titles.
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::istringstream cols(line);
        std::string package, name, id, fields;
        std::getline(cols, package, '\t');
        std::getline(cols, name, '\t');
        std::getline(cols, id, '\t');
        std::getline(cols, fields, '\t');
        int count = 0;
        std::istringstream list(fields);
        // Pieces that are empty or only spaces do not count: "scope; ;text" gives 2, and an empty
        // column gives 0.
        std::string field;
        while (std::getline(list, field, ';'))
            if (field.find_first_not_of(' ') != std::string::npos) ++count;
        rows.push_back({std::stoi(package), name, std::stoi(id), count});
    }
    return rows;
}

TEST(CoreEventsCatalogue, DataFileAndGeneratedClassesAgree) {
    const auto rows = ReadEventFile();
    ASSERT_EQ(rows.size(), 195u);
    // These are ASSERTs because the loop below uses one index for both lists; with unequal sizes
    // it could read past the end of kEntries.
    ASSERT_EQ(std::size(events_catalogue::kEntries), rows.size());
    ASSERT_EQ(kEventClassCount, 195);

    const std::set<int> packages = {4,   26,  30,  54,  66,  68,  76,  78,  94,  112,
                                    144, 164, 184, 212, 214, 218, 222, 236, 276, 298};
    std::set<int> ids;
    int largest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const auto& entry = events_catalogue::kEntries[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry.name, row.name);
        EXPECT_EQ(entry.package, row.package);
        EXPECT_EQ(entry.id, row.id);
        EXPECT_EQ(entry.fieldCount, row.fieldCount);
        EXPECT_TRUE(packages.count(row.package));
        // An id is its package times 100 plus a number from 1 to 99, so 29822 in package 298
        // leaves n = 22.
        const int n = row.id - row.package * 100;
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 99);
        // insert() reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(row.id).second) << "duplicate id " << row.id;
        largest = std::max(largest, row.id);
    }
    EXPECT_EQ(largest, 29822);
    // These ids would pass the id rule (5402 is package 54, number 2), so only this line notices
    // when one of them is used.
    for (int reserved : {29801, 29813, 29815, 5402}) EXPECT_FALSE(ids.count(reserved)) << reserved;
}

TEST(CoreEventsCatalogue, IsTypeOfOnlyForItsOwnId) {
    std::set<std::int16_t> all;
    for (const auto& entry : events_catalogue::kEntries) all.insert(entry.id);
    for (const auto& entry : events_catalogue::kEntries) {
        const auto event = entry.make();
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(event->GetId(), entry.id);
        EXPECT_TRUE(event->IsTypeOf(entry.id));
        // Zero and the ids from -1 to -10 lie outside the range the id rule allows, so a generated
        // class must not answer to them.
        EXPECT_FALSE(event->IsTypeOf(0));
        for (std::int16_t framework = -1; framework >= -10; --framework) EXPECT_FALSE(event->IsTypeOf(framework));
        for (std::int16_t other : all) {
            if (other != entry.id) {
                // An ASSERT, so the first wrong match ends the test instead of filling the log
                // with pairs.
                ASSERT_FALSE(event->IsTypeOf(other)) << other;
            }
        }
    }
}

TEST(CoreEventsCatalogue, ConstructorsStoreEveryArgumentInFieldOrder) {
    // EXPECT lets the loop go on, so one run names each class whose check fails.
    for (const auto& entry : events_catalogue::kEntries) EXPECT_TRUE(entry.fieldsInOrder()) << entry.name;
}

TEST(CoreEventsCatalogue, CopiedFieldsAndTheConstructorWithoutArgument) {
    EXPECT_EQ(evMessageConfirmed().scope, 0);
    EXPECT_EQ(evMessageConfirmed(1).scope, 1);

    // The 101-unit text keeps at most 100 units and always ends with a terminator.
    std::u16string longText(150, u'x');
    const evTMAddTxt cut(longText.c_str());
    EXPECT_EQ(std::u16string(cut.text), std::u16string(100, u'x'));
    const evTMAddTxt empty(nullptr);
    // A null text gives an empty one.
    EXPECT_EQ(empty.text[0], 0);

    // Records are copies, not references to the sender's memory.
    TDisplayMsg msg{};
    msg.limit = 17;
    msg.text[0] = u'A';
    const evAddDisplayMsg carried(msg);
    msg.text[0] = u'B';
    EXPECT_EQ(carried.msg.text[0], u'A');
    EXPECT_EQ(carried.msg.limit, 17);

    std::uint32_t words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const evAddAnalysisHeader header(42, words);
    // Changing the last word shows both that the array is copied and that the copy reaches the
    // tenth word.
    words[9] = 0;
    EXPECT_EQ(header.time, 42u);
    EXPECT_EQ(header.header[9], 10u);
    const evAddAnalysisHeader noHeader(42, nullptr);
    EXPECT_EQ(noHeader.header[0], 0u);

    // Addresses are pointer-sized.
    static_assert(sizeof(evSearchEventNext::requester) == sizeof(void*));
    // Checked at compile time: a field narrower than a pointer stops the build instead of cutting
    // an address at run time.
    static_assert(sizeof(evMenuStart::menuNode) == sizeof(void*));
}

}  // namespace
