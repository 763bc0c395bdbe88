// Runs the user management's fuzz entry over a corpus of random and
// structured inputs, so the fuzz target's properties hold in every ordinary
// test run: unterminated texts, levels above 3, history depth 9, counts of
// 65535, negative and far-future lock times, a mode byte of 7.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "firmware/core/SRAMField.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/users/TVarUserManagement.hpp"
#include "firmware/users/UserManagementFuzz.hpp"

namespace {

// A table and a block with plausible accounts bent at the edges, then random
// operation bytes.
std::vector<std::uint8_t> StructuredInput(std::mt19937& random) {
    // After the table and block come one byte for the way of loading, four for clock and format,
    // and 600 for operations.
    std::vector<std::uint8_t> input(kFuzzTableBytes + kFuzzBlockBytes + 1 + 4 + 600, 0);
    TUserTable t{};
    // Gives 0 to 51, and the loop stops at MAX_USER, so 50 and 51 both ask for as many accounts as
    // there are positions.
    const int accounts = static_cast<int>(random() % 52);
    for (int i = 0; i < accounts && i < MAX_USER; ++i) {
        // One account in six lands anywhere, which can leave gaps or overwrite another account.
        const std::uint16_t p =
            random() % 6 == 0 ? static_cast<std::uint16_t>(random() % MAX_USER) : static_cast<std::uint16_t>(i);
        // Four letters only, so equal IDs and common beginnings turn up often.
        for (std::size_t k = 0; k < kUserIdUnits - 1; ++k) t.id[p][k] = static_cast<char16_t>(u'a' + random() % 4);
        // The terminator goes to unit 1 to 7 and never to 0, so an account placed here has a
        // non-empty ID.
        if (random() % 5 != 0) t.id[p][1 + random() % 7] = 0;  // else unterminated up to the field's end
        if (random() % 7 == 0) t.id[p][kUserIdUnits - 1] = u'!';
        for (auto& unit : t.password[p]) unit = static_cast<char16_t>(u'A' + random() % 3);
        // Unit 0 is among the choices, which gives an empty password; one password in three keeps
        // no terminator at all.
        if (random() % 3 != 0) t.password[p][random() % 10] = 0;
        for (auto& unit : t.name[p]) unit = u'n';
        t.level[p] = static_cast<std::uint16_t>(random() % 3 == 0 ? random() % 9 : random() % 4);
        t.locked[p] = static_cast<std::uint16_t>(random() % 4 == 0);
        t.mustChange[p] = static_cast<std::uint16_t>(random() % 5 == 0);
        t.expiry[p] =
            random() % 3 == 0 ? static_cast<std::uint32_t>(random()) : static_cast<std::uint32_t>(random() % 3);
        for (auto& previous : t.previous[p])
            for (auto& unit : previous) unit = static_cast<char16_t>(u'A' + random() % 3);
    }
    // Depths up to 9 exceed the four previous passwords kept for each account.
    t.historyDepth = static_cast<std::uint16_t>(random() % 10);
    t.adminLockLimit = static_cast<std::uint16_t>(random() % 4);
    t.userLockLimit = static_cast<std::uint16_t>(random() % 4);
    t.autoLogout = static_cast<std::uint16_t>(random() % 9);
    t.messageLogin = static_cast<std::uint16_t>(random() % 4);
    t.adminMinLength = static_cast<std::uint16_t>(random() % 14);
    t.userMinLength = static_cast<std::uint16_t>(random() % 14);
    for (auto& right : t.rights)
        for (auto& level : right) level = static_cast<std::uint16_t>(random() % 2);
    // The fuzz entry takes sizeof(TUserTable) bytes from the start, so kFuzzTableBytes must equal
    // that size or the block would be read from the wrong place.
    std::memcpy(input.data(), &t, sizeof t);

    std::uint8_t* block = input.data() + kFuzzTableBytes;
    TVarUserManagement var(block);
    // Nine units fill the current ID at offset 0 without a terminator. In half the inputs the next
    // line cuts it to one letter, which can match an account's ID.
    for (std::size_t k = 0; k < 9; ++k)
        SRAMField::StoreU16(block + 2 * k, static_cast<std::uint16_t>(u'a' + random() % 4));
    if (random() % 2) SRAMField::StoreU16(block + 2, 0);
    for (std::uint16_t i = 0; i < MAX_USER; ++i) {
        static const std::int64_t times[] = {0, -1, -9000000000LL, 1, 4000000000LL, INT64_MAX, INT64_MIN};
        // 65535 is the top of the 16-bit count, where one more would wrap to 0.
        var.SetFailures(i, random() % 3 == 0 ? 65535 : static_cast<std::uint16_t>(random() % 6));
        var.SetLockUntil(i, times[random() % std::size(times)]);
    }
    var.SetByte(TVarUserManagement::kMode, static_cast<std::uint8_t>(random() % 3 == 0 ? 7 : random() % 2));
    var.SetByte(TVarUserManagement::kExternalValid, static_cast<std::uint8_t>(random() % 3));
    for (std::size_t i = kFuzzTableBytes + kFuzzBlockBytes; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(random());
    return input;
}

// There are no expectations: a run passes if the process survives, since a broken rule traps. The
// fixed seed repeats the same sequence, and a later input depends on all draws made before it.
TEST(UserManagementFuzzCorpus, StructuredInputsNeverCrash) {
    std::mt19937 random(20261214);
    for (int run = 0; run < 150; ++run) {
        const std::vector<std::uint8_t> input = StructuredInput(random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

TEST(UserManagementFuzzCorpus, RandomInputsNeverCrash) {
    std::mt19937 random(4242);
    for (int run = 0; run < 60; ++run) {
        std::vector<std::uint8_t> input(kFuzzTableBytes + kFuzzBlockBytes + 400);
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

// With no bytes at all the table and block are zero, the clock is attached, the table is replaced
// and no operation follows. Three bytes only change the start of the table.
TEST(UserManagementFuzzCorpus, ShortAndEmptyInputs) {
    const std::uint8_t few[] = {1, 2, 3};
    LLVMFuzzerTestOneInput(nullptr, 0);
    LLVMFuzzerTestOneInput(few, sizeof few);
}

}  // namespace
