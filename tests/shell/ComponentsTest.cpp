#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/Led.hpp"
#include "shell/Settings.hpp"
#include "shell/SpinEdit.hpp"

namespace fs = std::filesystem;
using shell::TExtSpinEdit;

TEST(SpinEdit, PortFieldRules) {
    TExtSpinEdit port(1000, 9999, 8000, 4);
    port.DoEnter();
    port.Clear();
    for (char c : std::string("65535")) EXPECT_TRUE(port.Type(c));
    EXPECT_EQ(port.Text(), "6553") << "cut to four characters";
    EXPECT_FALSE(port.Type('a')) << "a letter is refused";
    EXPECT_EQ(port.Text(), "6553");
    port.Clear();
    port.Exit();
    EXPECT_EQ(port.GetValue(), 8000) << "an empty field gets back its value on entry";
    port.DoEnter();
    port.Clear();
    for (char c : std::string("500")) port.Type(c);
    port.Exit();
    EXPECT_EQ(port.Text(), "1000");
    port.SetValue(9999);
    port.UpClick();
    EXPECT_EQ(port.GetValue(), 9999);
}

TEST(SpinEdit, ValueRules) {
    TExtSpinEdit free(0, 0, 0);
    free.SetValue(-123456);
    EXPECT_EQ(free.GetValue(), -123456) << "no range when min equals max";
    TExtSpinEdit field(50, 10000, 250, 0, 50);
    field.Clear();
    for (char c : std::string("12x")) field.Type(c);
    EXPECT_EQ(field.Text(), "12") << "x refused";
    struct Case {
        char key;
        bool valid;
    } keys[] = {{'+', true},  {'-', true},   {'7', true},  {'.', true},
                {'\b', true}, {'\r', false}, {'a', false}, {' ', false}};
    for (auto k : keys) EXPECT_EQ(field.IsValidChar(k.key), k.valid) << int(k.key);
    field.editorEnabled = false;
    EXPECT_FALSE(field.IsValidChar('5'));
    EXPECT_FALSE(field.IsValidChar('\b'));
    field.SetValue(250);
    field.DownClick();
    EXPECT_EQ(field.GetValue(), 200);
}

TEST(SpinEdit, NonNumberTextReadsAsMinimum) {
    TExtSpinEdit field(1000, 9999, 8000, 4);
    field.Clear();
    field.Type('1');
    field.Type('2');
    field.Type('-');
    EXPECT_EQ(field.GetValue(), 1000);
}

// The rule's table, which the page's copy of the rule runs too.
TEST(SpinEdit, TheSharedRuleTable) {
    const char* source = std::getenv("VT_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(fs::path(source) / "tests/shell/spinedit-cases.tsv");
    ASSERT_TRUE(in) << "no rule table";
    auto decode = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
                i += 3;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cell;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cell.push_back(line.substr(from, tab - from));
        cell.push_back(line.substr(from));
        ASSERT_EQ(cell.size(), 8u) << line;
        TExtSpinEdit field(std::stoi(cell[0]), std::stoi(cell[1]), 0, std::stoi(cell[2]), std::stoi(cell[3]));
        const std::string& op = cell[4];
        const std::string text = decode(cell[5]);
        auto typeText = [&] {
            field.Clear();
            for (char c : text) field.Type(c);
        };
        if (op == "value") {
            typeText();
            EXPECT_EQ(std::to_string(field.GetValue()), cell[7]) << line;
        } else if (op == "char") {
            ASSERT_EQ(text.size(), 1u) << line;
            EXPECT_EQ(field.IsValidChar(text[0]) ? "1" : "0", cell[7]) << line;
        } else if (op == "exit") {
            field.SetValue(std::stoi(cell[6]));
            field.DoEnter();
            typeText();
            field.Exit();
            EXPECT_EQ(field.Text(), cell[7]) << line;
        } else if (op == "step") {
            typeText();
            if (cell[6] == "up")
                field.UpClick();
            else
                field.DownClick();
            EXPECT_EQ(field.Text(), cell[7]) << line;
        } else {
            ADD_FAILURE() << "unknown operation: " << line;
        }
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

TEST(Led, Pictures) {
    using shell::TLed;
    using shell::TLedEinAusTyp;
    using shell::TLedFarbeTyp;
    EXPECT_EQ(shell::LedPicture(TLed{}), "LED2_ROT_DUNKEL") << "a new lamp is red and dark";
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Weiss, TLedEinAusTyp::Aus}), "LED2_GRAU_DUNKEL");
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Weiss, TLedEinAusTyp::Ein}), "LED2_WEISS");
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Gelb, TLedEinAusTyp::Ein}), "LED2_GELB");
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Cyan, TLedEinAusTyp::Ein, false}), "LED2_DISABLED");
    EXPECT_EQ(shell::LedPicture(TLed{TLedFarbeTyp::Cyan, TLedEinAusTyp::Ein, false, false}), "LED2_NOTVISIBLE");
}

TEST(ScaleValue, AtBothScales) {
    struct Case {
        int value, at08, at10;
    } cases[] = {{6, 5, 6},    {37, 30, 37}, {150, 120, 150}, {8, 6, 8},
                 {19, 15, 19}, {10, 8, 10},  {-6, -5, -6},    {0, 0, 0}};
    for (auto c : cases) {
        EXPECT_EQ(shell::ScaleValue(c.value, shell::DpiScaleFor(96)), c.at08) << c.value;
        EXPECT_EQ(shell::ScaleValue(c.value, shell::DpiScaleFor(120)), c.at10) << c.value;
    }
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vt-placement-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Registry() {
        std::ifstream in(dir / shell::kRegistryFileName);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path dir;
    shell::VirtualScreen screen;
};

TEST_F(PlacementTest, SaveRules) {
    shell::Settings settings(dir);
    shell::FormPlacement maximised{shell::WindowState::Maximized, 5, 6, 7, 8};
    settings.SaveFormPlacement(&maximised, "dlg_Options");
    EXPECT_EQ(Registry(), "[dlg_Options\\Form]\nState=2\n");
    shell::FormPlacement minimised{shell::WindowState::Minimized, 5, 6, 7, 8};
    settings.SaveFormPlacement(&minimised, "dlg_Main");
    settings.SaveFormPlacement(nullptr, "dlg_Main");
    EXPECT_EQ(Registry(), "[dlg_Options\\Form]\nState=2\n") << "a minimised form writes nothing";
}

TEST_F(PlacementTest, LoadRules) {
    struct Case {
        const char* stored;
        int top, left, height, width;
    } cases[] = {
        {"Top=100\nLeft=200\nHeight=50\nWidth=60", 100, 200, 779, 910},  // a dialog border keeps its size
        {"Top=100\nLeft=-5", 10, 10, 779, 910},
        {"Top=100\nLeft=1920", 10, 10, 779, 910},
        {"Top=1080\nLeft=5", 10, 10, 779, 910},
        {"Top=1\nLeft=1\nWidth=0", 10, 10, 779, 910},
        {"State=2\nTop=1\nLeft=1", 10, 10, 779, 910},
    };
    for (auto c : cases) {
        std::ofstream(dir / shell::kRegistryFileName) << "[dlg_Main\\Form]\n" << c.stored << "\n";
        shell::Settings settings(dir);
        shell::FormPlacement form{shell::WindowState::Normal, 10, 10, 779, 910};
        settings.LoadFormPlacement(&form, "dlg_Main", screen);
        EXPECT_EQ(form.top, c.top) << c.stored;
        EXPECT_EQ(form.left, c.left) << c.stored;
        EXPECT_EQ(form.height, c.height) << c.stored;
        EXPECT_EQ(form.width, c.width) << c.stored;
    }
    std::ofstream(dir / shell::kRegistryFileName) << "[dlg_TestFkts\\Form]\nTop=20\nLeft=30\nHeight=500\nWidth=700\n";
    shell::Settings settings(dir);
    shell::FormPlacement sizeable{shell::WindowState::Normal, 0, 0, 658, 951, true};
    settings.LoadFormPlacement(&sizeable, "dlg_TestFkts", screen);
    EXPECT_EQ(sizeable.height, 500);
    EXPECT_EQ(sizeable.width, 700);
}
