// The built-in access codes from the settings file: defaults, the accepted
// range 1 to 9999, and a refused setting named on stderr without its value.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "firmware/core/ServiceCodes.hpp"

namespace fs = std::filesystem;
using vt::core::LoadServiceCodes;
using vt::core::ServiceCodes;

namespace {

class ServiceCodesTest : public ::testing::Test {
protected:
    // Each test gets its own folder, so a settings file written by one test cannot reach another.
    fs::path folder;

    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer; afterwards
        // the string holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vt-service-codes-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The error_code overload reports failure through its argument, so a deletion problem does
        // not throw out of the teardown.
        std::error_code error;
        fs::remove_all(folder, error);
    }
    void WriteIni(const std::string& codesSection) {
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the next load. Opening truncates, so a later call replaces the earlier settings.
        std::ofstream(folder / "VarentideM.ini") << "[Socket]\nPort=8000\n[Codes]\n" << codesSection;
    }
};

TEST_F(ServiceCodesTest, MissingFileOrKeysGiveTheDefaultsSilently) {
    testing::internal::CaptureStderr();
    ServiceCodes codes = LoadServiceCodes(folder);
    EXPECT_EQ(codes.service1, "0739");
    EXPECT_EQ(codes.service2, "0587");
    EXPECT_EQ(codes.highService, "0962");
    // Here the file and its section exist but none of the three keys do, which must be as silent
    // as a missing file.
    WriteIni("Other=1\n");
    codes = LoadServiceCodes(folder);
    EXPECT_EQ(codes.service1, "0739");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ServiceCodesTest, SettingsFromOneTo9999AreTakenAsFourDigits) {
    WriteIni("Service1=1234\nService2=5\nHighService=9999\n");
    const ServiceCodes codes = LoadServiceCodes(folder);
    EXPECT_EQ(codes.service1, "1234");
    // A short number is padded with zeros on the left, so 5 becomes "0005", and ServiceCodeValue
    // turns that back into 5.
    EXPECT_EQ(codes.service2, "0005");
    EXPECT_EQ(codes.highService, "9999");
    EXPECT_EQ(vt::core::ServiceCodeValue(codes.service2), 5);
}

TEST_F(ServiceCodesTest, UnusableSettingsFallBackAndNameOnlyTheKey) {
    const struct { const char* setting; } cases[] = {{"0"}, {"12345"}, {"abc"}, {"-739"}, {""}, {"0x10000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        WriteIni(std::string("Service1=") + c.setting + "\nService2=" + c.setting + "\nHighService=" + c.setting +
                 "\n");
        testing::internal::CaptureStderr();
        const ServiceCodes codes = LoadServiceCodes(folder);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(codes.service1, "0739");
        EXPECT_EQ(codes.service2, "0587");
        EXPECT_EQ(codes.highService, "0962");
        for (const char* key : {"Service1", "Service2", "HighService"})
            EXPECT_NE(err.find(key), std::string::npos) << err;
        // An empty string is found at position 0 of any text, so its absence cannot be checked.
        // For "0" the check is strict: no zero may appear in the message at all, which also rules
        // out printing a default such as "0739".
        if (*c.setting) {
            EXPECT_EQ(err.find(c.setting), std::string::npos) << err;
        }
    }
}

// Text that is not exactly four digits gives 0, which lies outside the accepted range and so
// cannot be mistaken for a configured code.
TEST(ServiceCodeValue, ReadsFourDigitCodesOnly) {
    EXPECT_EQ(vt::core::ServiceCodeValue("0739"), 739);
    EXPECT_EQ(vt::core::ServiceCodeValue("9999"), 9999);
    EXPECT_EQ(vt::core::ServiceCodeValue(""), 0);
    EXPECT_EQ(vt::core::ServiceCodeValue("12345"), 0);
    EXPECT_EQ(vt::core::ServiceCodeValue("07a9"), 0);
}

}  // namespace
