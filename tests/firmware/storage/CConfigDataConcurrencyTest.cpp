// The configuration data's callers on their own threads: the setup saved on
// one, the setup image built on another, the run times saved on a third and
// the users on a fourth while the service readout reads the flash. Run
// under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ConfigDataFixture.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace fstest {
namespace {

TEST_F(ConfigDataTest, SetupImageRunTimesAndFlashReadsRunTogether) {
    config->LoadSetup(nullptr);
    const std::vector<std::uint8_t> setup = Defaults();
    constexpr int kRounds = 4;
    std::vector<std::uint8_t> expectedImage;
    {
        std::uint8_t* image = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(config->BuildSetupImage(setup.data(), &image, &length));
        expectedImage.assign(image, image + length);
    }
    auto table = std::make_unique<TUserTable>();
    config->LoadUsers(table.get());
    std::atomic<int> saved{0}, imagesEqual{0}, countersSaved{0}, usersSaved{0};
    std::thread users([&] {
        for (int i = 0; i < kRounds; ++i) usersSaved += config->SaveUsers(table.get(), 0) ? 1 : 0;
    });
    std::thread saver([&] {
        for (int i = 0; i < kRounds; ++i) saved += config->SaveSetup(setup.data(), 0) ? 1 : 0;
    });
    std::thread builder([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The image is the shared buffer: it is copied under the setup lock,
            // which every setup operation takes first.
            auto guard = vt::params::LockSetup();
            std::uint8_t* image = nullptr;
            std::uint32_t length = 0;
            if (config->BuildSetupImage(setup.data(), &image, &length) &&
                std::vector<std::uint8_t>(image, image + length) == expectedImage)
                ++imagesEqual;
        }
    });
    std::thread counters([&] {
        std::uint8_t record[120];
        for (int i = 0; i < kRounds * 4; ++i) {
            std::memset(record, i, sizeof record);
            countersSaved += config->SaveCounters(record) ? 1 : 0;
        }
    });
    std::thread service([&] {
        std::vector<std::uint8_t> bytes(122);
        for (int i = 0; i < kRounds * 4; ++i) flash->Read(config->GetRunTimeArea(), 122, bytes.data());
    });
    saver.join();
    builder.join();
    counters.join();
    service.join();
    users.join();
    EXPECT_EQ(usersSaved.load(), kRounds);
    EXPECT_EQ(saved.load(), kRounds);
    EXPECT_EQ(imagesEqual.load(), kRounds);
    EXPECT_EQ(countersSaved.load(), kRounds * 4);
    std::uint8_t found[122]{};
    EXPECT_TRUE(config->LoadRunTimes(found));
    EXPECT_EQ(found[0], kRounds * 4 - 1);
}

}  // namespace
}  // namespace fstest
