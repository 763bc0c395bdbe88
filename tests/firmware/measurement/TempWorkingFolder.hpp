#pragma once
// Runs a test program in a fresh temporary working folder, chosen before any
// parser asks for the working folder: the compile dump "formulastack.txt"
// grows there and is removed with the folder at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "firmware/core/WorkingFolder.hpp"

class TempWorkingFolder : public ::testing::Environment {
public:
    TempWorkingFolder() {
        original = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "vt-formula-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::filesystem::current_path(folder);
    }
    // The working folder is chosen here, in main, once every static object of
    // the program exists.
    void SetUp() override { FindWorkingDirectory(); }
    ~TempWorkingFolder() override {
        std::error_code ignored;
        std::filesystem::current_path(original, ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    static std::string DumpFile() { return std::string(GetWorkingDirectory()) + "formulastack.txt"; }

private:
    std::filesystem::path original;
    std::filesystem::path folder;
};

// One per test program, before main runs.
inline ::testing::Environment* const kTempWorkingFolder = ::testing::AddGlobalTestEnvironment(new TempWorkingFolder);
