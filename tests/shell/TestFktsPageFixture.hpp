#pragma once
// The test-functions window on its own for page tests of the shell side: a
// fresh settings folder, the modal requests the window makes kept in
// `shown`, the firmware as the main control the test gives (or none), and
// the page's commands as one-line calls. On another fixture as its base
// where a test needs that fixture's parts too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"

template <class Base = ::testing::Test>
class TestFktsPageOn : public Base {
protected:
    // Shows the window at the page of the index.
    void Open(
        std::int64_t pageIndex, std::function<shell::MainControl*()> mainControl = [] { return nullptr; }) {
        dir =
            std::filesystem::temp_directory_path() / ("vt-testfkts-page-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        modals.SetPresenter({[this](const platform::ModalRequest& request) {
                                 shown.push_back(request);
                                 return true;
                             },
                             [](std::uint64_t) {}});
        settings = std::make_unique<shell::Settings>(dir);
        window = std::make_unique<shell::Tdlg_TestFkts>(std::move(mainControl), *settings, modals);
        window->FormCreate();
        window->Show();
        EXPECT_TRUE(Number("pctrl_Main", pageIndex));
    }
    ~TestFktsPageOn() override {
        window.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    bool Click(const std::string& name) { return window->OnPageCommand(shell::PageCommand{"click", name, {}, {}}); }
    bool Number(const std::string& name, std::int64_t value) {
        return window->OnPageCommand(shell::PageCommand{"change", name, value, {}});
    }
    bool Flag(const std::string& name, bool value) {
        return window->OnPageCommand(shell::PageCommand{"change", name, {}, value});
    }
    bool Text(const std::string& name, const std::string& value) {
        return window->OnPageCommand(shell::PageCommand{"change", name, {}, {}, value});
    }
    std::string TextOf(const std::string& control, const std::string& prop) {
        return window->Model().GetText(control, prop);
    }

    std::filesystem::path dir;
    platform::ModalBroker modals;
    std::vector<platform::ModalRequest> shown;
    std::unique_ptr<shell::Settings> settings;
    std::unique_ptr<shell::Tdlg_TestFkts> window;
};

using TestFktsPageFixture = TestFktsPageOn<>;
