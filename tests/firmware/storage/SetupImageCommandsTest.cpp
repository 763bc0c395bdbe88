// The setup image moved by the service commands "SRF", "SRN", "SWF", "SWN"
// and "SWL" through the real configuration data: read whole, written back
// and loaded without a change; a damaged image is refused and changes
// nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ConfigDataFixture.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "support/FakeCommSysMgr.hpp"

namespace fstest {
namespace {

class SetupImageCommandsTest : public ConfigDataTest {
protected:
    SetupImageCommandsTest() {
        main.setupBlock = WithChannelUnit(u"Ohm");
        comm.SetPVar(main.setupBlock.data());
        interpreter.StoreItsICommSysMgr(&comm);
        interpreter.StoreItsIConfigData(config.get());
    }
    std::string Ask(const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    }
    // The whole image by "SRF" and "SRN" with portions of `max` bytes.
    // `between` runs after the first portion.
    std::vector<std::uint8_t> ReadImage(int max, const std::function<void()>& between = {}) {
        std::vector<std::uint8_t> image;
        std::string answer = Ask("SRF");
        if (between) between();
        for (int seq = 1; answer.size() >= 2 && (answer[0] == '0' || answer[0] == '1'); ++seq) {
            image.insert(image.end(), answer.begin() + 2, answer.end());
            if (answer[0] == '0') break;
            answer = Ask("SRN" + std::to_string(seq % 10) + ";" + std::to_string(max));
        }
        return image;
    }
    // Sends the image in portions of 700 bytes; the last answer. `between`
    // runs after the first portion.
    std::string WriteImage(const std::vector<std::uint8_t>& image, const std::function<void()>& between = {}) {
        std::size_t sent = 0;
        for (int seq = 0;; ++seq) {
            if (seq == 1 && between) between();
            const std::size_t n = std::min<std::size_t>(700, image.size() - sent);
            const bool last = sent + n == image.size();
            const std::string name = seq == 0 ? "SWF" : last ? "SWL" : "SWN";
            const std::string answer = Ask(name + std::to_string(seq % 10) + ";" + std::to_string(n) + ";" +
                                           std::string(image.begin() + sent, image.begin() + sent + n));
            sent += n;
            if (last || answer != "0") return answer;
        }
    }
    std::vector<std::uint8_t> LiveSetup() {
        auto guard = vt::params::LockSetup();
        const auto bytes = vt::params::StateOf(vt::params::SetupModule())->record.Bytes();
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()),
                reinterpret_cast<const std::uint8_t*>(bytes.data()) + IConfigData::kSetupSize};
    }

    FakeCommSysMgr comm;
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(SetupImageCommandsTest, ImageReadBackLoadsTheSameSetup) {
    std::uint8_t* built = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(config->BuildSetupImage(main.setupBlock.data(), &built, &length));
    const std::vector<std::uint8_t> expected(built, built + length);
    ASSERT_GT(expected.size(), 200u);

    const std::vector<std::uint8_t> image = ReadImage(750);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(ReadImage(1000), expected);  // portions stay within 750 bytes

    {
        // The edited setup holds what the image was built from.
        auto guard = vt::params::LockSetup();
        vt::params::ValueRecord& record = vt::params::StateOf(vt::params::SetupModule())->record;
        std::memcpy(record.Bytes().data(), main.setupBlock.data(), main.setupBlock.size());
        record.ClearChanged();
    }
    EXPECT_EQ(WriteImage(image), "0");
    EXPECT_EQ(LiveSetup(), main.setupBlock);
    EXPECT_EQ(CountChanged(), 0u);
}

// The device's setup menu (or another interface) saves a setup while PC
// software moves the image in portions: the save rebuilds the configuration
// data's buffer, and neither transfer sees it.
TEST_F(SetupImageCommandsTest, ASetupSavedDuringATransferChangesNeitherTransfer) {
    const std::vector<std::uint8_t> undisturbed = ReadImage(750);
    ASSERT_GT(undisturbed.size(), 1000u);
    const std::vector<std::uint8_t> other = WithChannelUnit(u"V");
    const auto save = [&] { ASSERT_TRUE(config->SaveSetup(other.data(), 0)); };
    EXPECT_EQ(ReadImage(750, save), undisturbed) << "the image as it was at \"SRF\"";

    {
        auto guard = vt::params::LockSetup();
        vt::params::ValueRecord& record = vt::params::StateOf(vt::params::SetupModule())->record;
        std::memcpy(record.Bytes().data(), main.setupBlock.data(), main.setupBlock.size());
        record.ClearChanged();
    }
    EXPECT_EQ(WriteImage(undisturbed, save), "0") << "the image as it was sent";
    EXPECT_EQ(LiveSetup(), main.setupBlock);
}

TEST_F(SetupImageCommandsTest, DamagedImageIsRefusedAndChangesNothing) {
    std::vector<std::uint8_t> image = ReadImage(750);
    ASSERT_GT(image.size(), 1000u);
    image[image.size() / 2] ^= 0x5A;
    const std::vector<std::uint8_t> before = LiveSetup();
    const std::string answer = WriteImage(image);
    EXPECT_EQ(answer, "8");
    const std::size_t tail = image.size() % 700 == 0 ? 700 : image.size() % 700;
    const int lastSeq = static_cast<int>((image.size() - 1) / 700) % 10;
    EXPECT_EQ(Ask("SWL" + std::to_string(lastSeq) + ";" + std::to_string(tail) + ";" +
                  std::string(image.end() - static_cast<std::ptrdiff_t>(tail), image.end())),
              "8");
    EXPECT_EQ(LiveSetup(), before);
}

}  // namespace
}  // namespace fstest
